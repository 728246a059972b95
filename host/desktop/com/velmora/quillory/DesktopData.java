// The desktop host's files: the device identifier and the log of traced events.
package com.velmora.quillory;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.util.UUID;

/** Files kept in the folder named by the system property "quillory.data". */
final class DesktopData {
    static final String FOLDER_PROPERTY = "quillory.data";
    private static final DateTimeFormatter STAMP = DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm:ss.SSS");

    // The identifier in use and the folder it belongs to: a new folder means a new look-up.
    private static String id;
    private static String idFolder;

    private DesktopData() {}

    /** The folder, or null when the property is not set. */
    static Path folder() {
        String name = System.getProperty(FOLDER_PROPERTY);
        return name == null || name.isEmpty() ? null : Paths.get(name);
    }

    /**
     * The identifier stored in "device-id", made and stored on first use. When the file cannot be
     * read or written, or holds something else, a fresh identifier is used for this run only and
     * the file is left as it is.
     */
    static synchronized String deviceId() {
        Path dir = folder();
        String key = dir == null ? "" : dir.toString();
        if (id != null && key.equals(idFolder)) return id;
        idFolder = key;
        id = dir == null ? fresh() : readOrCreate(dir.resolve("device-id"));
        return id;
    }

    private static String fresh() {
        return UUID.randomUUID().toString();
    }

    private static String readOrCreate(Path file) {
        try {
            if (Files.exists(file)) {
                String stored = new String(Files.readAllBytes(file), StandardCharsets.UTF_8).trim();
                try {
                    return UUID.fromString(stored).toString();
                } catch (IllegalArgumentException e) {
                    AppActivity.say("[host] " + file + " holds no device identifier; using a fresh one");
                    return fresh();
                }
            }
            String made = fresh();
            Files.createDirectories(file.getParent());
            // Written beside and moved in whole, so a crash never leaves half an identifier.
            Path part = file.resolveSibling("device-id.part");
            Files.write(part, (made + "\n").getBytes(StandardCharsets.UTF_8));
            try {
                Files.move(part, file, StandardCopyOption.ATOMIC_MOVE);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(part, file, StandardCopyOption.REPLACE_EXISTING);
            }
            return made;
        } catch (IOException | SecurityException e) {
            AppActivity.say("[host] cannot keep the device identifier: " + e);
            return fresh();
        }
    }

    /** Appends "<time stamp> <kind> <text>" to events.log, or prints it when there is no folder. */
    static synchronized void appendEvent(String kind, String text) {
        // One event, one line, whatever the text holds.
        String line = LocalDateTime.now().format(STAMP) + " " + kind + " " + text.replaceAll("[\\r\\n]", " ");
        Path dir = folder();
        if (dir == null) {
            AppActivity.say("[event] " + line);
            return;
        }
        try {
            Files.createDirectories(dir);
            Files.write(dir.resolve("events.log"), (line + "\n").getBytes(StandardCharsets.UTF_8),
                    StandardOpenOption.CREATE, StandardOpenOption.APPEND, StandardOpenOption.WRITE);
        } catch (IOException | SecurityException e) {
            AppActivity.say("[event] " + line + " (not logged: " + e + ")");
        }
    }
}
