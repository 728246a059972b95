// Loads a class from one folder alone, so that a test can reach a class shadowed on the class path.
package qtest;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

public final class Isolated {
    private Isolated() {}

    /** The class, loaded and initialised from the folder with only the platform's classes beside it. */
    public static Class<?> load(String folder, String name) throws Exception {
        URLClassLoader loader = new URLClassLoader(new URL[] {new File(folder).toURI().toURL()},
                ClassLoader.getPlatformClassLoader());
        return Class.forName(name, true, loader);
    }
}
