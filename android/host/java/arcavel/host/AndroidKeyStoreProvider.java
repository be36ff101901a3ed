// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.security.Provider;

/**
 * The host's "AndroidKeyStore" provider: a key store of RSA key pairs that lives in files
 * (see {@link EntryStore}) and the "RSA" generator that fills it from an
 * android.security.KeyPairGeneratorSpec.
 */
public final class AndroidKeyStoreProvider extends Provider {
    private static final long serialVersionUID = 1L;

    public static final String NAME = "AndroidKeyStore";

    public AndroidKeyStoreProvider() {
        super(NAME, "1.0", "Host key store of RSA key pairs with self-signed certificates");
        putService(new Service(this, "KeyStore", NAME, HostKeyStoreSpi.class.getName(), null,
                null));
        putService(new Service(this, "KeyPairGenerator", "RSA",
                HostRsaKeyPairGeneratorSpi.class.getName(), null, null));
    }
}
