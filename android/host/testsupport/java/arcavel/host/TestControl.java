// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.io.IOException;
import java.nio.file.Paths;

/**
 * Test support, never used by the library and never installed: where the host key store
 * lives, whether there is an activity, one-shot faults in the key store, the key-pair
 * generator and the RSA cipher, holds and delays of those steps, whether that cipher exists
 * at all, how long a job waits for another process's settings lock, and the API level the
 * platform plays. Process-wide; reset() undoes all of it but the directory, the wait and the
 * level, including faults armed but never reached.
 */
public final class TestControl {
    static {
        // The platform consults these hooks from the first call of a test on.
        PlatformHooks.install(new FaultHooks());
    }

    private TestControl() {
    }

    /** Makes dir (0700, with missing parents) and points every later key-store load at it. */
    public static void setKeyStoreDirectory(String dir) throws IOException {
        KeyStoreLocation.set(Paths.get(dir));
    }

    public static String keyStoreDirectory() {
        return KeyStoreLocation.current().toString();
    }

    /** The file that holds, or would hold, alias's entry in the current directory. */
    public static String keyStoreEntryFile(String alias) {
        return new EntryStore(KeyStoreLocation.current()).file(alias).toString();
    }

    /** false: Platform.activity() gives null, as when an application has no activity. */
    public static void setActivityAvailable(boolean available) {
        FaultHooks.setActivityAvailable(available);
    }

    /**
     * The next operation of that kind throws. Names: KeyStoreGetInstance, KeyStoreLoad,
     * KeyStoreContainsAlias, KeyStoreGetEntry, KeyStoreDeleteEntry,
     * KeyPairGeneratorGetInstance, KeyPairGeneratorInitialize,
     * KeyPairGeneratorGenerateKeyPair (the "AndroidKeyStore" provider's operations) and
     * CipherInit, CipherUpdate, CipherDoFinal ("RSA/ECB/PKCS1Padding": init, update and
     * doFinal). CipherInit fires at the first init with a key from an entry fetched while it
     * was armed.
     */
    public static void failNext(String fault) {
        Fault which = Fault.valueOf(fault);
        Platform.start();
        Faults.arm(which);
        if (which.isCipherFault()) {
            CipherControl.faultArmed();
        }
    }

    /** false: no provider offers "RSA/ECB/PKCS1Padding" until this is set true again. */
    public static void setCipherAvailable(boolean available) {
        CipherControl.setAvailable(available);
    }

    /**
     * The next step of that kind waits until release(step). Steps: the names of failNext()
     * (the key-store operations, the key-pair generator's, and the RSA cipher's init, update
     * and doFinal).
     */
    public static void hold(String step) {
        Fault which = Fault.valueOf(step);
        Platform.start();
        if (which.isCipherFault()) {
            CipherControl.stepsWatched();
        }
        StepControl.hold(which);
    }

    /** Returns once a step of that kind waits on its hold. */
    public static void awaitHeld(String step) {
        StepControl.awaitHeld(Fault.valueOf(step));
    }

    /** Lets a held step go on; no later step of that kind is held. */
    public static void release(String step) {
        StepControl.release(Fault.valueOf(step));
    }

    /**
     * A device-like profile: each key-pair generation takes keyGenerationMs longer, every
     * other key-store call and every RSA cipher call callMs longer. 0, 0: none.
     */
    public static void setDelays(int keyGenerationMs, int callMs) {
        Platform.start();
        StepControl.setDelays(keyGenerationMs, callMs);
        if (callMs > 0) {
            CipherControl.stepsWatched();
        }
    }

    /**
     * From now on a job waits ms for another process's settings lock (below 0: the library's
     * own wait again).
     */
    public static void setSettingsLockTimeout(int ms) {
        LockTimeoutControl.set(ms);
    }

    /**
     * The API level the platform plays from now on, 21 to 36 (0: the environment's choice, or
     * the newest): Build.VERSION.SDK_INT and the key store's behaviour follow at once.
     */
    public static void setApiLevel(int level) {
        ApiLevel.set(level);
    }

    public static int apiLevel() {
        return ApiLevel.current();
    }

    /** Disarms every fault, opens every hold, drops the delays, brings back the activity and
     *  the cipher. */
    public static void reset() {
        StepControl.reset();
        Faults.clear();
        FaultHooks.setActivityAvailable(true);
        CipherControl.reset();
    }
}
