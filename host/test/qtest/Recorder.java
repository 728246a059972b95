// A recording host for the engine's host-lookup tests: every call is kept as one line.
package qtest;

import java.util.ArrayList;
import java.util.List;

public final class Recorder {
    private static final List<String> calls = new ArrayList<>();

    private Recorder() {}

    private static String show(String s) {
        return s == null ? "null" : "\"" + s + "\"";
    }

    public static synchronized void text(String s) {
        calls.add("text " + show(s));
    }

    public static synchronized void textFlag(String s, boolean flag) {
        calls.add("textFlag " + show(s) + " " + flag);
    }

    public static synchronized void twoTexts(String a, String b) {
        calls.add("twoTexts " + show(a) + " " + show(b));
    }

    public static synchronized void flag(boolean flag) {
        calls.add("flag " + flag);
    }

    private static native void nativeEcho(String s);

    /** Hands the text to the native registered by the test, or notes that none is. */
    public static void echo(String s) {
        try {
            nativeEcho(s);
        } catch (UnsatisfiedLinkError e) {
            text("no native for " + s);
        }
    }

    public static String name() {
        return "recorder";
    }

    /** Instance method, so that looking it up as static fails. */
    public void notStatic() {}

    /** The calls so far, one per line, then forgets them. */
    public static synchronized String take() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }
}
