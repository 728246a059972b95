// The tests' recording host activity: every call of the game's host bridge is kept as one line.
package com.velmora.quillory;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;

/**
 * Same class name and static methods as the real host activity. Each call is recorded as
 * "method|arg1|arg2", a null text as "<null>", so a test can tell an empty text from a missing one.
 */
public final class AppActivity {
    private static final List<String> calls = new ArrayList<>();
    private static String deviceId = "test-device";
    // The text arguments of the last call, weakly: once the caller has released its references
    // they can be collected.
    private static final List<WeakReference<String>> lastTexts = new ArrayList<>();

    private AppActivity() {}

    private static String show(String s) {
        return s == null ? "<null>" : s;
    }

    private static synchronized void note(String line, String... texts) {
        calls.add(line);
        lastTexts.clear();
        for (String t : texts) lastTexts.add(new WeakReference<>(t));
    }

    public static String getDeviceId() {
        note("getDeviceId");
        return deviceId;
    }

    public static void traceScene(String label) {
        note("traceScene|" + show(label), label);
    }

    public static void traceGameClick(String label) {
        note("traceGameClick|" + show(label), label);
    }

    public static void traceButton(String label) {
        note("traceButton|" + show(label), label);
    }

    public static void showToast(String text, boolean flag) {
        note("showToast|" + show(text) + "|" + flag, text);
    }

    public static void share(String text, String link) {
        note("share|" + show(text) + "|" + show(link), text, link);
    }

    public static void openHighscore(String link) {
        note("openHighscore|" + show(link), link);
    }

    public static void openStore(String link) {
        note("openStore|" + show(link), link);
    }

    public static void showNotification(String text, String link) {
        note("showNotification|" + show(text) + "|" + show(link), text, link);
    }

    public static void showLoading(boolean shown) {
        note("showLoading|" + shown);
    }

    public static void log(String line) {
        note("log|" + show(line), line);
    }

    /** Test control: the text getDeviceId hands out from now on (null hands out null). */
    public static synchronized void setDeviceId(String id) {
        deviceId = id;
    }

    /**
     * Test control: how many text arguments of the last call are still reachable after the
     * garbage collector has run, that is still held by someone (a local reference not released).
     */
    public static int liveTexts() {
        List<WeakReference<String>> refs;
        synchronized (AppActivity.class) {
            refs = new ArrayList<>(lastTexts);
        }
        int live = refs.size();
        for (int round = 0; round < 20 && live > 0; ++round) {
            System.gc();
            live = 0;
            for (WeakReference<String> r : refs) if (r.get() != null) ++live;
            if (live > 0) {
                try {
                    Thread.sleep(10);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
        }
        return live;
    }

    /** Test control: the calls so far, one per line ending in '\n', then forgets them. */
    public static synchronized String takeCalls() {
        StringBuilder out = new StringBuilder();
        for (String line : calls) out.append(line).append('\n');
        calls.clear();
        return out.toString();
    }
}
