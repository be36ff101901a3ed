// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.security.NoSuchAlgorithmException;
import java.security.Provider;
import java.security.Security;
import java.util.ArrayList;
import java.util.List;

/**
 * The test controls' hold on "RSA/ECB/PKCS1Padding": the fault provider, put first in the
 * provider list once a cipher fault is first armed, and the switch that takes every
 * provider of the cipher out of the list and puts them back where they were.
 */
final class CipherControl {
    private static final String FAULT_PROVIDER = "ArcavelHostFaults";

    private record Removed(Provider provider, int position) {
    }

    private static final List<Removed> removed = new ArrayList<>();
    private static Provider jdkProvider;
    private static boolean faultProviderInstalled;
    private static boolean stepsWatched;

    private CipherControl() {
    }

    static synchronized void faultArmed() {
        if (removed.isEmpty()) {
            installFaultProvider();
        }
        // Otherwise setAvailable(true) installs it.
    }

    /** A cipher step is held or delayed: the fault provider's cipher must be the one used. */
    static synchronized void stepsWatched() {
        stepsWatched = true;
        faultArmed();
    }

    static synchronized void setAvailable(boolean available) {
        if (!available) {
            if (!removed.isEmpty()) {
                return;
            }
            Provider[] providers = Security.getProviders();
            for (int i = 0; i < providers.length; ++i) {
                if (offersCipher(providers[i])) {
                    if (jdkProvider == null && !isFaultProvider(providers[i])) {
                        jdkProvider = providers[i];
                    }
                    removed.add(new Removed(providers[i], i + 1));
                }
            }
            for (Removed entry : removed) {
                Security.removeProvider(entry.provider().getName());
            }
            return;
        }
        // Ascending positions: each lands where it was once those before it are back.
        for (Removed entry : removed) {
            Security.insertProviderAt(entry.provider(), entry.position());
        }
        removed.clear();
        if (Faults.anyCipherFaultArmed() || stepsWatched) {
            installFaultProvider();
        }
    }

    /** Everything back to the JDK's own state: all providers present, no fault provider. */
    static synchronized void reset() {
        stepsWatched = false;
        setAvailable(true);
        if (faultProviderInstalled) {
            Security.removeProvider(FAULT_PROVIDER);
            faultProviderInstalled = false;
        }
    }

    private static void installFaultProvider() {
        if (faultProviderInstalled) {
            return;
        }
        Provider jdk = jdkProvider();
        if (jdk == null) {
            return; // no cipher to delegate to, so no cipher to break
        }
        Security.insertProviderAt(new FaultProvider(jdk), 1);
        faultProviderInstalled = true;
    }

    private static Provider jdkProvider() {
        if (jdkProvider == null) {
            for (Provider provider : Security.getProviders()) {
                if (offersCipher(provider) && !isFaultProvider(provider)) {
                    jdkProvider = provider;
                    break;
                }
            }
        }
        return jdkProvider;
    }

    private static boolean offersCipher(Provider provider) {
        return provider.getService("Cipher", FaultCipher.TRANSFORMATION) != null
                || provider.getService("Cipher", "RSA") != null;
    }

    private static boolean isFaultProvider(Provider provider) {
        return provider instanceof FaultProvider;
    }

    private static final class FaultProvider extends Provider {
        private static final long serialVersionUID = 1L;

        FaultProvider(Provider jdk) {
            super(FAULT_PROVIDER, "1.0", "Test faults in the JDK's RSA cipher");
            putService(new Service(this, "Cipher", FaultCipher.TRANSFORMATION,
                    FaultCipher.class.getName(), null, null) {
                @Override
                public Object newInstance(Object constructorParameter)
                        throws NoSuchAlgorithmException {
                    return new FaultCipher(jdk);
                }
            });
        }
    }
}
