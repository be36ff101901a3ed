// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

/**
 * How long a job waits for another process's settings lock, as the host layer asks it of the
 * test controls: what {@link TestControl#setSettingsLockTimeout} set in this process, else
 * the system property {@value #PROPERTY} (how a test hands the wait to a process it starts,
 * through that process's VM options), else the library's own wait. Outside the build tree
 * this class is missing, and the library's own wait holds.
 */
public final class LockTimeoutControl {
    static final String PROPERTY = "arcavel.host.test.settingsLockTimeoutMs";

    private static final int fromProperty = Integer.getInteger(PROPERTY, -1);
    private static volatile int set = -1;

    private LockTimeoutControl() {
    }

    /** ms below 0: the library's own wait again (or the property's). */
    static void set(int ms) {
        set = ms;
    }

    public static int timeoutMs(int defaultMs) {
        int ms = set;
        if (ms < 0) {
            ms = fromProperty;
        }
        return ms < 0 ? defaultMs : ms;
    }
}
