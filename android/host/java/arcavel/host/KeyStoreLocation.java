package arcavel.host;

import java.io.IOException;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Where the host key store keeps its files: the directory set by the test controls, else
 * $ARCAVEL_HOST_KEYSTORE_DIR, else "arcavel/host-keystore" in the user's data directory
 * ($XDG_DATA_HOME, or ~/.local/share when that is unset or not absolute).
 */
final class KeyStoreLocation {
    private static volatile Path override;

    private KeyStoreLocation() {
    }

    static Path current() {
        Path dir = override;
        return dir != null ? dir : defaultDirectory();
    }

    /** Makes dir (0700) and uses it from the next key-store load on. */
    static void set(Path dir) throws IOException {
        Path absolute = dir.toAbsolutePath().normalize();
        EntryStore.createDirectory(absolute);
        override = absolute;
    }

    private static Path defaultDirectory() {
        String explicit = System.getenv("ARCAVEL_HOST_KEYSTORE_DIR");
        if (explicit != null && !explicit.isEmpty()) {
            return Paths.get(explicit).toAbsolutePath().normalize();
        }
        Path data = null;
        String xdg = System.getenv("XDG_DATA_HOME");
        if (xdg != null && !xdg.isEmpty() && Paths.get(xdg).isAbsolute()) {
            data = Paths.get(xdg);
        } else {
            String home = System.getenv("HOME");
            if (home == null || home.isEmpty()) {
                home = System.getProperty("user.home");
            }
            data = Paths.get(home, ".local", "share");
        }
        return data.resolve("arcavel").resolve("host-keystore").normalize();
    }
}
