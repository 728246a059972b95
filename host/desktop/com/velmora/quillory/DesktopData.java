// The desktop host's files: the device identifier and the log of traced events.
package com.velmora.quillory;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.SeekableByteChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.EnumSet;
import java.util.Set;
import java.util.UUID;

/**
 * Files kept in the folder named by the system property "quillory.data", for the player's eyes
 * alone: the folder (and any missing parent) is made 0700 when the host makes it, the host's
 * files 0600, and a file of the host's found open to others is narrowed to the player.
 */
final class DesktopData {
    static final String FOLDER_PROPERTY = "quillory.data";
    static final String ID_FILE = "device-id";
    static final String LOG_FILE = "events.log";
    /** Before the log would grow past this size it becomes "events.log.1", replacing the older one. */
    static final long LOG_LIMIT = 1L << 20;

    // An identifier with its line end takes 37 bytes; a bigger file is not read through.
    private static final int ID_FILE_MOST = 4096;
    private static final boolean POSIX = FileSystems.getDefault().supportedFileAttributeViews().contains("posix");
    private static final Set<PosixFilePermission> OTHERS = EnumSet.of(PosixFilePermission.GROUP_READ,
            PosixFilePermission.GROUP_WRITE, PosixFilePermission.GROUP_EXECUTE, PosixFilePermission.OTHERS_READ,
            PosixFilePermission.OTHERS_WRITE, PosixFilePermission.OTHERS_EXECUTE);

    // The identifier in use and the folder it belongs to: a new folder means a new look-up.
    private static String id;
    private static String idFolder;
    // The folder whose log has been narrowed to the player in this run.
    private static String logFolder;
    // The folder whose log could not be written last, while it cannot: told once, not per event.
    private static String refusedFolder;

    private DesktopData() {}

    /** The folder, or null when the property is not set. */
    static Path folder() {
        String name = System.getProperty(FOLDER_PROPERTY);
        return name == null || name.isEmpty() ? null : Paths.get(name);
    }

    /** The identifier stored in "device-id", made and stored on first use. */
    static synchronized String deviceId() {
        Path dir = folder();
        String key = dir == null ? "" : dir.toString();
        if (id != null && key.equals(idFolder)) return id;
        idFolder = key;
        id = dir == null ? fresh() : readOrCreate(dir);
        return id;
    }

    private static String fresh() {
        return UUID.randomUUID().toString();
    }

    /**
     * The identifier stored in the folder, else a fresh one, stored. Two first starts at once end
     * with one identifier: each writes its own to a file of its own and links it in as "device-id",
     * which only one of them can do; the other reads the winner's back. A file holding anything but
     * an identifier (an empty one too) is kept as "device-id.bad" and replaced. When nothing can
     * be stored, a fresh identifier serves for this run only.
     */
    private static String readOrCreate(Path dir) {
        Path file = dir.resolve(ID_FILE);
        try {
            for (int attempt = 0; attempt < 4; ++attempt) {
                String stored = readId(file);
                if (stored == null) {
                    String made = fresh();
                    if (linkIn(dir, file, made)) return made;
                } else if (!stored.isEmpty()) {
                    narrow(file);
                    return stored;
                } else {
                    String replaced = setAsideBad(dir, file);
                    if (replaced != null) return replaced;
                }
            }
            AppActivity.say("[host] " + file + " keeps changing; using a fresh device identifier for this run");
        } catch (IOException | RuntimeException e) {
            AppActivity.say("[host] cannot keep the device identifier: " + e);
        }
        return fresh();
    }

    /** The identifier in the file (lower case), "" when it holds anything else, null when there is no file. */
    private static String readId(Path file) throws IOException {
        byte[] bytes;
        try (InputStream in = Files.newInputStream(file)) {
            bytes = in.readNBytes(ID_FILE_MOST + 1);
        } catch (NoSuchFileException e) {
            return null;
        }
        if (bytes.length > ID_FILE_MOST) return "";
        String stored = new String(bytes, StandardCharsets.UTF_8).trim();
        return isId(stored) ? UUID.fromString(stored).toString() : "";
    }

    /**
     * Whether the text is an identifier as UUID writes it, in either case. Checked by hand: a
     * regex would load its classes into the host's VM at start for this one check.
     */
    private static boolean isId(String text) {
        if (text.length() != 36) return false;
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            boolean ok = i == 8 || i == 13 || i == 18 || i == 23
                    ? c == '-'
                    : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!ok) return false;
        }
        return true;
    }

    /** Stores the identifier as the file unless one is there by then; true when this one went in. */
    private static boolean linkIn(Path dir, Path file, String made) throws IOException {
        Files.createDirectories(dir, privateFolder());
        // Written whole under a name of its own first: "device-id" never holds half an identifier.
        Path part = Files.createTempFile(dir, ID_FILE + ".", ".part", privateFile());
        try {
            try (FileChannel out = FileChannel.open(part, StandardOpenOption.WRITE)) {
                ByteBuffer bytes = ByteBuffer.wrap((made + "\n").getBytes(StandardCharsets.UTF_8));
                while (bytes.hasRemaining()) out.write(bytes);
                out.force(true);
            }
            return placeIfAbsent(part, file);
        } finally {
            Files.deleteIfExists(part);
        }
    }

    /**
     * Gives the source's content the target's name unless that name is taken: a hard link, made or
     * refused in one step. (A move refuses to replace only after a separate check, and an atomic
     * move replaces.) On a file system without hard links the checked move is the best there is.
     */
    private static boolean placeIfAbsent(Path source, Path target) throws IOException {
        try {
            Files.createLink(target, source);
            return true;
        } catch (FileAlreadyExistsException e) {
            return false;
        } catch (UnsupportedOperationException | FileSystemException e) {
            try {
                Files.move(source, target);
                return true;
            } catch (FileAlreadyExistsException taken) {
                return false;
            }
        }
    }

    /**
     * Moves a file holding no identifier to "device-id.bad", so that a fresh one can take its name.
     * Under a lock, and after reading the file again under it: another start may have replaced it
     * since it was read, and its identifier must stay. Returns the identifier the file holds by
     * then, or null when it is gone (moved aside here or by another start).
     */
    private static String setAsideBad(Path dir, Path file) throws IOException {
        try (FileChannel lockFile = FileChannel.open(dir.resolve(ID_FILE + ".lock"),
                EnumSet.of(StandardOpenOption.CREATE, StandardOpenOption.WRITE), privateFile())) {
            lockFile.lock(); // released as the file is closed
            String stored = readId(file);
            if (stored == null || !stored.isEmpty()) return stored;
            Files.move(file, dir.resolve(ID_FILE + ".bad"), StandardCopyOption.REPLACE_EXISTING);
            AppActivity.say("[host] " + file + " held no device identifier; it is kept as " + ID_FILE + ".bad");
            return null;
        }
    }

    /**
     * Loads what the first event needs (the time zone, the file system's classes)
     * and writes nothing: run on the VM's own thread at start, it spares the game's first event,
     * made on the game's thread as a level opens, some 30 ms.
     */
    static void prepare() throws IOException {
        String line = TimeStamp.now() + " " + OneLine.of("prepare");
        Path dir = folder();
        if (dir == null) return;
        Path log = dir.resolve(LOG_FILE);
        if (Files.isRegularFile(log)) Files.size(log);
        privateFolder();
        if (POSIX && Files.isDirectory(dir)) Files.getPosixFilePermissions(dir).removeAll(OTHERS);
        // The event's own append, file permissions and all, into a file that keeps nothing.
        Path nowhere = Paths.get("/dev/null");
        if (!Files.isWritable(nowhere)) return;
        append(nowhere, (line + "\n").getBytes(StandardCharsets.UTF_8),
                EnumSet.of(StandardOpenOption.APPEND, StandardOpenOption.WRITE), privateFile());
    }

    /** Appends "<time stamp> <kind> <text>" to events.log, or prints it when there is no folder. */
    static synchronized void appendEvent(String kind, String text) {
        // One event, one short line, whatever the text holds.
        String line = TimeStamp.now() + " " + kind + " " + OneLine.of(text);
        Path dir = folder();
        if (dir == null) {
            AppActivity.say("[event] " + line);
            return;
        }
        try {
            byte[] bytes = (line + "\n").getBytes(StandardCharsets.UTF_8);
            Path log = dir.resolve(LOG_FILE);
            Files.createDirectories(dir, privateFolder());
            makeRoom(log, bytes.length);
            append(log, bytes, EnumSet.of(StandardOpenOption.CREATE, StandardOpenOption.APPEND, StandardOpenOption.WRITE),
                    privateFile());
            if (!dir.toString().equals(logFolder)) {
                narrow(log);
                logFolder = dir.toString();
            }
            refusedFolder = null;
        } catch (IOException | RuntimeException e) {
            // A read-only or full folder refuses every event alike: say so once, until a write works.
            if (!dir.toString().equals(refusedFolder)) {
                refusedFolder = dir.toString();
                AppActivity.say("[host] events cannot be logged in " + dir + " (" + e + "); later ones go unlogged until it can be written");
            }
        }
    }

    /** Writes all the bytes to the file opened with the options (the attributes apply when it is made). */
    private static void append(Path file, byte[] bytes, Set<? extends OpenOption> options, FileAttribute<?>... attributes)
            throws IOException {
        try (SeekableByteChannel out = Files.newByteChannel(file, options, attributes)) {
            ByteBuffer buffer = ByteBuffer.wrap(bytes);
            while (buffer.hasRemaining()) out.write(buffer);
        }
    }

    /** Moves the log to "events.log.1" (one old log is kept) when the line would take it past its limit. */
    private static void makeRoom(Path log, int adding) throws IOException {
        long size;
        try {
            size = Files.size(log);
        } catch (NoSuchFileException e) {
            return;
        }
        if (size == 0 || size + adding <= LOG_LIMIT) return;
        try {
            Files.move(log, log.resolveSibling(LOG_FILE + ".1"), StandardCopyOption.REPLACE_EXISTING);
        } catch (NoSuchFileException e) {
            // Another game on the same folder moved it first.
        }
    }

    private static FileAttribute<?>[] privateFile() {
        return only("rw-------");
    }

    private static FileAttribute<?>[] privateFolder() {
        return only("rwx------");
    }

    private static FileAttribute<?>[] only(String permissions) {
        if (!POSIX) return new FileAttribute<?>[0];
        return new FileAttribute<?>[] {PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString(permissions))};
    }

    /** Takes the group's and others' permissions off a file of the host's, such as one made by an older version. */
    private static void narrow(Path file) {
        if (!POSIX) return;
        try {
            Set<PosixFilePermission> permissions = Files.getPosixFilePermissions(file);
            if (permissions.removeAll(OTHERS)) Files.setPosixFilePermissions(file, permissions);
        } catch (IOException | RuntimeException e) {
            AppActivity.say("[host] cannot make " + file + " private: " + e);
        }
    }
}
