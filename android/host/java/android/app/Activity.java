// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package android.app;

import android.content.Context;

/** Host stand-in for the application's activity; arcavel.host.Platform makes the one instance. */
public class Activity extends Context {
    public Activity() {
    }

    @Override
    public String toString() {
        return "android.app.Activity (host)";
    }
}
