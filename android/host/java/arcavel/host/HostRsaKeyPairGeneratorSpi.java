// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import android.security.KeyPairGeneratorSpec;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.InvalidAlgorithmParameterException;
import java.security.InvalidParameterException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.KeyPairGeneratorSpi;
import java.security.NoSuchAlgorithmException;
import java.security.Provider;
import java.security.ProviderException;
import java.security.SecureRandom;
import java.security.Security;
import java.security.cert.X509Certificate;
import java.security.spec.AlgorithmParameterSpec;
import java.security.spec.RSAKeyGenParameterSpec;

/**
 * KeyPairGenerator "RSA" of the "AndroidKeyStore" provider: an RSA-2048 pair (e = 65537)
 * from the JDK's own generator, with a self-signed certificate carrying the given
 * subject, serial number and validity, stored under the given alias (replacing what was
 * there), in the directory that the latest key-store load of the calling thread resolved.
 * Set up only from an android.security.KeyPairGeneratorSpec.
 */
public final class HostRsaKeyPairGeneratorSpi extends KeyPairGeneratorSpi {
    private static final int KEY_SIZE = 2048;

    private KeyPairGeneratorSpec keyPairParameters;
    private SecureRandom random;

    public HostRsaKeyPairGeneratorSpi() {
        String fault = PlatformHooks.failure(PlatformHooks.Operation.KeyPairGeneratorGetInstance);
        if (fault != null) {
            throw new ProviderException(fault);
        }
    }

    @Override
    public void initialize(int keySize, SecureRandom random) {
        throw new InvalidParameterException(
                "the host key store's generator needs an android.security.KeyPairGeneratorSpec");
    }

    @Override
    public void initialize(AlgorithmParameterSpec params, SecureRandom random)
            throws InvalidAlgorithmParameterException {
        // A failed initialisation leaves the generator unusable, not set up as before.
        keyPairParameters = null;
        this.random = null;
        String fault = PlatformHooks.failure(PlatformHooks.Operation.KeyPairGeneratorInitialize);
        if (fault != null) {
            throw new InvalidAlgorithmParameterException(fault);
        }
        if (!(params instanceof KeyPairGeneratorSpec)) {
            throw new InvalidAlgorithmParameterException(
                    "expected an android.security.KeyPairGeneratorSpec, got "
                    + (params == null ? "null" : params.getClass().getName()));
        }
        keyPairParameters = (KeyPairGeneratorSpec) params;
        this.random = random;
    }

    @Override
    public KeyPair generateKeyPair() {
        String fault =
                PlatformHooks.failure(PlatformHooks.Operation.KeyPairGeneratorGenerateKeyPair);
        if (fault != null) {
            throw new ProviderException(fault);
        }
        if (keyPairParameters == null) {
            throw new IllegalStateException(
                    "generator not initialised with a KeyPairGeneratorSpec");
        }
        checkDaemonFileName(keyPairParameters.getKeystoreAlias());
        try {
            KeyPairGenerator rsa = KeyPairGenerator.getInstance("RSA", jdkRsaProvider());
            RSAKeyGenParameterSpec size =
                    new RSAKeyGenParameterSpec(KEY_SIZE, RSAKeyGenParameterSpec.F4);
            if (random != null) {
                rsa.initialize(size, random);
            } else {
                rsa.initialize(size);
            }
            KeyPair pair = rsa.generateKeyPair();
            X509Certificate certificate = CertificateMaker.get().make(
                    keyPairParameters, pair, ApiLevel.current() <= 23);
            // Into the directory that this thread's key-store load resolved.
            EntryStore.forWriting(KeyStoreLocation.loadedStore(), KeyStoreLocation.current()).write(
                    new EntryStore.Entry(keyPairParameters.getKeystoreAlias(),
                            System.currentTimeMillis(), pair.getPrivate(), certificate));
            return pair;
        } catch (GeneralSecurityException e) {
            throw new ProviderException("cannot make the key pair", e);
        } catch (IOException e) {
            throw new ProviderException("cannot store the key pair", e);
        }
    }

    // API 30 and older: the key-store daemon keeps an entry in files named
    // "<uid>_USRPKEY_<alias>" (and USRCERT_, CACERT_), with every byte of the UTF-8 alias outside
    // '0'..'~' written as two characters, and a file name holds at most 255 bytes (NAME_MAX);
    // 23 to 30 keep further files per key whose names are a few characters longer (modelled as
    // ".<uid>_chr_USRPKEY_<alias>"). A longer alias fails at generation (system/security
    // keystore/keystore.cpp encode_key). The host plays the first application of the primary
    // user, uid 10000. From 31 the store is a database, with no such limit.
    private static final String HOST_UID = "10000";
    private static final int NAME_MAX = 255;

    private static void checkDaemonFileName(String alias) {
        int level = ApiLevel.current();
        if (level > 30) {
            return;
        }
        String prefix = (level >= 23 ? "." + HOST_UID + "_chr_" : HOST_UID + "_") + "USRPKEY_";
        int length = prefix.length() + daemonEncodedLength(alias);
        if (length > NAME_MAX) {
            throw new ProviderException("the key-store daemon cannot make the file of " + alias
                    + ": its name would take " + length + " bytes, more than " + NAME_MAX);
        }
    }

    static int daemonEncodedLength(String alias) {
        int length = 0;
        for (byte b : alias.getBytes(StandardCharsets.UTF_8)) {
            length += b >= '0' && b <= '~' ? 1 : 2;
        }
        return length;
    }

    // The first other provider with an RSA generator: never this one, whatever the order.
    private static Provider jdkRsaProvider() throws NoSuchAlgorithmException {
        Provider[] providers = Security.getProviders("KeyPairGenerator.RSA");
        if (providers != null) {
            for (Provider provider : providers) {
                if (!(provider instanceof AndroidKeyStoreProvider)) {
                    return provider;
                }
            }
        }
        throw new NoSuchAlgorithmException("no RSA key-pair generator besides the host key store");
    }
}
