// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.util.EnumSet;
import java.util.Set;

/**
 * The armed one-shot faults of this process. An operation that finds its fault armed
 * disarms it and throws; a fault nobody consumes stays armed until TestControl.reset().
 */
final class Faults {
    private static final Set<Fault> armed = EnumSet.noneOf(Fault.class);

    private Faults() {
    }

    static synchronized void arm(Fault fault) {
        armed.add(fault);
    }

    /** Whether the fault was armed; disarms it. */
    static synchronized boolean take(Fault fault) {
        return armed.remove(fault);
    }

    static synchronized boolean isArmed(Fault fault) {
        return armed.contains(fault);
    }

    static synchronized boolean anyCipherFaultArmed() {
        for (Fault fault : armed) {
            if (fault.isCipherFault()) {
                return true;
            }
        }
        return false;
    }

    static synchronized void clear() {
        armed.clear();
    }

    static String message(Fault fault) {
        return "injected test fault: " + fault.name();
    }
}
