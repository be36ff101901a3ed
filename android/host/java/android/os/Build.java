// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package android.os;

/** Host stand-in for what the library reads about the platform it runs on. */
public final class Build {
    private Build() {
    }

    /** The platform's version. */
    public static final class VERSION {
        /**
         * The API level the host platform plays (see arcavel.host.ApiLevel). Final on Android;
         * here the test controls change it, together with the key store's behaviour.
         */
        public static volatile int SDK_INT = arcavel.host.ApiLevel.fromEnvironment();

        private VERSION() {
        }
    }
}
