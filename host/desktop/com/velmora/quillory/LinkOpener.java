// Opening web links in the desktop's browser, without a shell.
package com.velmora.quillory;

import java.net.URI;
import java.net.URISyntaxException;

/** Opens http and https links with the program named by "quillory.opener" (xdg-open by default). */
final class LinkOpener {
    static final String OPENER_PROPERTY = "quillory.opener";

    private LinkOpener() {}

    /** Starts the opener on the link; returns null when started, else why the link was refused. */
    static String open(String link) {
        String scheme;
        try {
            scheme = new URI(link).getScheme();
        } catch (URISyntaxException e) {
            return "refused (not a link)";
        }
        if (scheme == null || !(scheme.equalsIgnoreCase("http") || scheme.equalsIgnoreCase("https"))) {
            return "refused (only http and https are opened)";
        }
        String opener = System.getProperty(OPENER_PROPERTY, "xdg-open");
        try {
            // The link is one argument of its own: nothing ever reads it as shell text.
            new ProcessBuilder(opener, link)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                    .redirectError(ProcessBuilder.Redirect.DISCARD)
                    .start();
            return null;
        } catch (Exception e) {
            return "failed (" + e.getMessage() + ")";
        }
    }
}
