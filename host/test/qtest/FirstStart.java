// A game's first start in a process of its own, for the tests of several starts at once.
package qtest;

import java.lang.reflect.Method;
import java.util.UUID;

/**
 * Loads the desktop host from the folder given as the first argument, prints "ready", waits for a
 * line on stdin and then prints "id " and the device identifier the host gives. Several of these,
 * let go together, meet at the data folder's files at about the same moment.
 */
public final class FirstStart {
    private FirstStart() {}

    public static void main(String[] args) throws Exception {
        Class<?> host = Isolated.load(args[0], "com.velmora.quillory.AppActivity");
        Method deviceId = host.getMethod("getDeviceId");
        // Loaded and warmed up beforehand, so that nothing but the files is left after the go.
        Class.forName("com.velmora.quillory.DesktopData", true, host.getClassLoader());
        UUID.randomUUID();
        System.out.println("ready");
        System.out.flush();
        if (System.in.read() < 0) return;
        System.out.println("id " + deviceId.invoke(null));
        System.out.flush();
    }
}
