// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import android.app.Activity;
import android.content.Context;

import java.security.Security;

/**
 * The host's stand-in for the Android runtime around an application: the one activity and
 * the "AndroidKeyStore" security provider. The native layer calls {@link #start()} right
 * after creating the VM; the accessors start it too, so no order is required.
 */
public final class Platform {
    private static final Object lock = new Object();
    private static boolean started;
    private static Activity activity;
    private static Context applicationContext;

    private Platform() {
    }

    /** Registers the provider and makes the activity; later calls do nothing. */
    public static void start() {
        synchronized (lock) {
            if (started) {
                return;
            }
            if (Security.getProvider(AndroidKeyStoreProvider.NAME) == null) {
                Security.addProvider(new AndroidKeyStoreProvider());
            }
            activity = new Activity();
            applicationContext = new ApplicationContext();
            started = true;
        }
    }

    /** The application's activity, or null while the test controls have switched it off. */
    public static Activity activity() {
        start();
        return PlatformHooks.activityAvailable() ? activity : null;
    }

    /** The activity when there is one, else the application's context; never null. */
    public static Context context() {
        start();
        synchronized (lock) {
            return PlatformHooks.activityAvailable() ? activity : applicationContext;
        }
    }

    private static final class ApplicationContext extends Context {
        @Override
        public String toString() {
            return "android.content.Context (host application)";
        }
    }
}
