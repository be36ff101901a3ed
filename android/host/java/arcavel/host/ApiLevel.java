// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import android.os.Build;

/**
 * The Android API level the host platform plays: {@value #VARIABLE} when it names one from
 * {@value #OLDEST} to {@value #NEWEST}, else the newest; the test controls may choose another.
 * android.os.Build.VERSION.SDK_INT tells it, and the key store behaves as that level's does
 * where devices differ (HostKeyStoreSpi, HostRsaKeyPairGeneratorSpi). A variable that names no
 * such level makes every key-store load fail, naming it, rather than play a level nobody chose.
 */
public final class ApiLevel {
    static final String VARIABLE = "ARCAVEL_HOST_API_LEVEL";
    /** Android 5.0, the oldest that Qt 5.15 supports. */
    public static final int OLDEST = 21;
    /** Android 16. */
    public static final int NEWEST = 36;

    private static final String problem;
    private static final int environment;

    static {
        String value = System.getenv(VARIABLE);
        int level = NEWEST;
        String refusal = null;
        if (value != null && !value.isEmpty()) {
            try {
                level = Integer.parseInt(value);
            } catch (NumberFormatException e) {
                level = -1;
            }
            if (level < OLDEST || level > NEWEST) {
                refusal = VARIABLE + "=" + value + ": not an Android API level from " + OLDEST
                        + " to " + NEWEST;
                level = NEWEST;
            }
        }
        environment = level;
        problem = refusal;
    }

    private ApiLevel() {
    }

    /** The level the environment chose, or the newest. */
    public static int fromEnvironment() {
        return environment;
    }

    static int current() {
        return Build.VERSION.SDK_INT;
    }

    /** Plays level from now on; 0: the environment's choice again. */
    static void set(int level) {
        if (level == 0) {
            level = environment;
        }
        if (level < OLDEST || level > NEWEST) {
            throw new IllegalArgumentException(
                    "not an Android API level from " + OLDEST + " to " + NEWEST + ": " + level);
        }
        Build.VERSION.SDK_INT = level;
    }

    /** Why the environment's choice was refused, or null. */
    static String problem() {
        return problem;
    }
}
