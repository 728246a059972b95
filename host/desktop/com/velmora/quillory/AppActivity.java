// The desktop host activity: what the game's host bridge calls, done the desktop's way.
package com.velmora.quillory;

/**
 * Static methods called by the game through JNI. Toasts and the busy indicator are drawn by the
 * desktop launcher, which registers the native methods below; without them a line goes to stdout.
 * No method ever throws: a failure becomes a line on stdout and the game goes on.
 */
public final class AppActivity {
    /** What the player is told when a page could not be opened. */
    static final String PAGE_NOT_OPENED = "The page could not be opened";

    private AppActivity() {}

    private static native void nativeToast(String text, boolean longer);

    private static native void nativeLoading(boolean shown);

    private static native void nativeClipboard(String text);

    /** A random identifier of this installation, kept in the data folder. */
    public static String getDeviceId() {
        try {
            return DesktopData.deviceId();
        } catch (Throwable t) {
            report("getDeviceId", t);
            return "";
        }
    }

    public static void traceScene(String label) {
        event("scene", label);
    }

    public static void traceGameClick(String label) {
        event("game-click", label);
    }

    public static void traceButton(String label) {
        event("button", label);
    }

    public static void log(String line) {
        event("log", line);
    }

    /** Shows a short message; longer asks for it to stay a little longer. */
    public static void showToast(String text, boolean longer) {
        try {
            toast(text(text), longer);
        } catch (Throwable t) {
            report("showToast", t);
        }
    }

    /** Shows or hides the busy indicator. */
    public static void showLoading(boolean shown) {
        try {
            try {
                nativeLoading(shown);
            } catch (UnsatisfiedLinkError e) {
                say("[loading] " + (shown ? "shown" : "hidden"));
            }
        } catch (Throwable t) {
            report("showLoading", t);
        }
    }

    /** A desktop has no share sheet: the message and link go to the clipboard, whole. */
    public static void share(String message, String link) {
        try {
            String joined = (text(message) + " " + text(link)).trim();
            try {
                nativeClipboard(joined);
            } catch (UnsatisfiedLinkError e) {
                say("[clipboard] " + OneLine.of(joined));
            }
            toast("Copied to clipboard", false);
        } catch (Throwable t) {
            report("share", t);
        }
    }

    public static void openHighscore(String link) {
        open("openHighscore", link);
    }

    public static void openStore(String link) {
        open("openStore", link);
    }

    /** A notice is a long toast; its link is logged. */
    public static void showNotification(String text, String link) {
        try {
            toast(text(text), true);
            DesktopData.appendEvent("notification", text(text) + " " + text(link));
        } catch (Throwable t) {
            report("showNotification", t);
        }
    }

    /** A link that cannot be opened, at once or by the opener later, is told in a toast. */
    private static void open(String what, String link) {
        try {
            String refused = LinkOpener.open(text(link), failed -> notOpened(what, failed, text(link)));
            DesktopData.appendEvent(what, (refused == null ? "opened " : refused + ": ") + text(link));
            if (refused != null) toast(PAGE_NOT_OPENED, false);
        } catch (Throwable t) {
            report(what, t);
        }
    }

    private static void notOpened(String what, String why, String link) {
        try {
            DesktopData.appendEvent(what, why + ": " + link);
            toast(PAGE_NOT_OPENED, false);
        } catch (Throwable t) {
            report(what, t);
        }
    }

    /** Called by the launcher on the VM's thread once the VM is up: see DesktopData.prepare. */
    static void prepare() {
        try {
            DesktopData.prepare();
        } catch (Throwable t) {
            report("prepare", t);
        }
    }

    private static void event(String kind, String text) {
        try {
            DesktopData.appendEvent(kind, text(text));
        } catch (Throwable t) {
            report(kind, t);
        }
    }

    /** The launcher draws one short line; a longer text is cut, a control character left out. */
    private static void toast(String text, boolean longer) {
        String shown = OneLine.of(text);
        try {
            nativeToast(shown, longer);
        } catch (UnsatisfiedLinkError e) {
            say("[toast] " + shown);
        }
    }

    private static String text(String s) {
        return s == null ? "" : s;
    }

    static void say(String line) {
        System.out.println(line);
        System.out.flush();
    }

    private static void report(String where, Throwable t) {
        try {
            say("[host] " + where + " failed: " + t);
        } catch (Throwable ignored) {
            // Not even stdout works; nothing is left to tell.
        }
    }
}
