// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.security.KeyStore;
import java.util.Objects;

/**
 * Where test code may step into the host platform. Nothing in this jar installs hooks, and
 * the defaults leave every operation as it is; the test jar (never installed) installs its
 * own when a test first calls its controls.
 */
class PlatformHooks {
    /** The provider operations that hooks may make fail. */
    enum Operation {
        KeyStoreGetInstance,
        KeyStoreLoad,
        KeyStoreContainsAlias,
        KeyStoreGetEntry,
        KeyStoreDeleteEntry,
        KeyPairGeneratorGetInstance,
        KeyPairGeneratorInitialize,
        KeyPairGeneratorGenerateKeyPair
    }

    private static volatile PlatformHooks installed = new PlatformHooks();

    static void install(PlatformHooks hooks) {
        installed = Objects.requireNonNull(hooks);
    }

    /**
     * Why operation is to fail this time, or null when it is to go ahead; the operation then
     * throws what it would throw on a real failure, with this message.
     */
    static String failure(Operation operation) {
        return installed.failureOf(operation);
    }

    static boolean activityAvailable() {
        return installed.hasActivity();
    }

    /** What KeyStore.getEntry gives its caller for entry. */
    static KeyStore.PrivateKeyEntry handOut(KeyStore.PrivateKeyEntry entry) {
        return installed.entryFor(entry);
    }

    String failureOf(Operation operation) {
        return null;
    }

    boolean hasActivity() {
        return true;
    }

    KeyStore.PrivateKeyEntry entryFor(KeyStore.PrivateKeyEntry entry) {
        return entry;
    }
}
