// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.security.KeyStore;
import java.security.cert.X509Certificate;

/** The test controls' hooks into the host platform: the armed faults and the switches. */
final class FaultHooks extends PlatformHooks {
    private static volatile boolean activityAvailable = true;

    static void setActivityAvailable(boolean available) {
        activityAvailable = available;
    }

    @Override
    String failureOf(Operation operation) {
        // Each provider operation has the fault of the same name.
        Fault fault = Fault.valueOf(operation.name());
        StepControl.reached(fault);
        return Faults.take(fault) ? Faults.message(fault) : null;
    }

    @Override
    boolean hasActivity() {
        return activityAvailable;
    }

    @Override
    KeyStore.PrivateKeyEntry entryFor(KeyStore.PrivateKeyEntry entry) {
        // While a cipher-init fault waits, hand out keys that only the fault cipher takes,
        // so the JDK cannot fall back to another provider when that cipher's init throws.
        if (Faults.isArmed(Fault.CipherInit)) {
            return FaultRoutedKeys.entry(entry.getPrivateKey(),
                    (X509Certificate) entry.getCertificate());
        }
        return entry;
    }
}
