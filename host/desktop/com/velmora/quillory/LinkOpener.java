// Opening web links in the desktop's browser, without a shell.
package com.velmora.quillory;

import java.util.Locale;
import java.util.function.Consumer;

/** Opens http and https links with the program named by "quillory.opener" (xdg-open by default). */
final class LinkOpener {
    static final String OPENER_PROPERTY = "quillory.opener";

    private LinkOpener() {}

    /**
     * Starts the opener on the link; returns null when started, else why the link was refused or
     * could not be handed on. An opener that then ends with a failure (xdg-open finding no browser
     * ends with status 3 or 4) is told to {@code failed} with why, on a thread of the VM's own.
     */
    static String open(String link, Consumer<String> failed) {
        String why = check(link);
        if (why != null) return why;
        String opener = System.getProperty(OPENER_PROPERTY, "xdg-open");
        try {
            // The link is one argument of its own: nothing ever reads it as shell text.
            Process process = new ProcessBuilder(opener, link)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                    .redirectError(ProcessBuilder.Redirect.DISCARD)
                    .start();
            // Waited for off the game's thread: an opener may run as long as the browser it started.
            process.onExit().thenAccept(ended -> {
                int status = ended.exitValue();
                if (status != 0) failed.accept("failed (" + opener + " ended with status " + status + ")");
            });
            return null;
        } catch (Exception e) {
            return "failed (" + e.getMessage() + ")";
        }
    }

    /**
     * Null for an http or https link with a host, else why not. Links from a server reply are not
     * always strictly encoded, so only the scheme and the host's presence are checked.
     */
    static String check(String link) {
        for (int i = 0; i < link.length(); ++i) {
            char c = link.charAt(i);
            if (c < 0x20 || c == 0x7f) return "refused (control character)";
        }
        int colon = link.indexOf(':');
        String scheme = colon < 0 ? "" : link.substring(0, colon).toLowerCase(Locale.ROOT);
        if (!scheme.equals("http") && !scheme.equals("https")) return "refused (only http and https are opened)";
        String rest = link.substring(colon + 1);
        if (!rest.startsWith("//") || rest.length() == 2 || rest.charAt(2) == '/') return "refused (no host)";
        return null;
    }
}
