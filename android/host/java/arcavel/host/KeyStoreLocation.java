// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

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

    // The store that this thread's latest key-store load resolved, and the location it was
    // resolved from. A job loads the key store, then may generate a key pair: both steps work
    // in the directory resolved once, so that a link changed in between moves nothing.
    private static final ThreadLocal<Loaded> LOADED = new ThreadLocal<>();

    private record Loaded(Path location, EntryStore store) {
    }

    private KeyStoreLocation() {
    }

    static Path current() {
        Path dir = override;
        return dir != null ? dir : defaultDirectory();
    }

    /** Opens the store at the current location, as this thread's latest load. */
    static EntryStore load() throws IOException {
        Path location = current();
        EntryStore store = EntryStore.open(location);
        LOADED.set(new Loaded(location, store));
        return store;
    }

    /**
     * The store of this thread's latest load while the location is still the one it came
     * from; otherwise the store at the current location, opened now.
     */
    static EntryStore loadedStore() throws IOException {
        Path location = current();
        Loaded loaded = LOADED.get();
        if (loaded != null && loaded.location().equals(location)) {
            return loaded.store();
        }
        return EntryStore.open(location);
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
