// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.host;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.security.Key;
import java.security.KeyStore;
import java.security.KeyStoreException;
import java.security.KeyStoreSpi;
import java.security.PrivateKey;
import java.security.ProviderException;
import java.security.UnrecoverableKeyException;
import java.security.cert.Certificate;
import java.security.cert.CertificateException;
import java.util.Collections;
import java.util.Date;
import java.util.Enumeration;
import java.util.List;

/**
 * Key store type "AndroidKeyStore": key pairs under string aliases, persistent across
 * processes through {@link EntryStore}. Loading only notes the current directory, so a
 * fresh load per job stays cheap; entries are read when asked for. Where devices of one API
 * level behave differently, it behaves as those of the level it plays ({@link ApiLevel}).
 *
 * A damaged entry file counts as present (containsAlias, aliases, deleteEntry see it), but
 * getEntry and getKey throw for it and getCertificate gives null. Entries are read without
 * parsing their certificates past the public key ({@link StoredCertificate}): one damaged
 * further on is found by getCertificate only. Entries come only from
 * the "RSA" key-pair generator: the setters throw KeyStoreException and store() throws
 * UnsupportedOperationException.
 */
public final class HostKeyStoreSpi extends KeyStoreSpi {
    private EntryStore store;

    public HostKeyStoreSpi() {
        String fault = PlatformHooks.failure(PlatformHooks.Operation.KeyStoreGetInstance);
        if (fault != null) {
            throw new ProviderException(fault);
        }
    }

    @Override
    public void engineLoad(KeyStore.LoadStoreParameter param) throws IOException {
        if (param != null) {
            throw new IllegalArgumentException("the host key store takes no load parameter");
        }
        engineLoad(null, null);
    }

    @Override
    public void engineLoad(InputStream stream, char[] password) throws IOException {
        if (stream != null) {
            throw new IllegalArgumentException("the host key store loads from no stream");
        }
        if (password != null) {
            throw new IllegalArgumentException("the host key store takes no password");
        }
        String fault = PlatformHooks.failure(PlatformHooks.Operation.KeyStoreLoad);
        if (fault != null) {
            throw new IOException(fault);
        }
        if (ApiLevel.problem() != null) {
            throw new IOException(ApiLevel.problem());
        }
        store = KeyStoreLocation.load();
        store.removeStaleTemporaries();
    }

    @Override
    public boolean engineContainsAlias(String alias) {
        String fault = PlatformHooks.failure(PlatformHooks.Operation.KeyStoreContainsAlias);
        if (fault != null) {
            // From API 31 the provider answers false for a key-store error instead of throwing
            // (keystore2 engineContainsAlias): a transient failure looks like an absent alias.
            if (ApiLevel.current() >= 31) {
                return false;
            }
            throw new ProviderException(fault);
        }
        return loaded().contains(alias);
    }

    @Override
    public KeyStore.Entry engineGetEntry(String alias, KeyStore.ProtectionParameter protection)
            throws KeyStoreException {
        String fault = PlatformHooks.failure(PlatformHooks.Operation.KeyStoreGetEntry);
        if (fault != null) {
            throw new KeyStoreException(fault);
        }
        EntryStore.Entry entry = read(alias);
        if (entry == null) {
            return null;
        }
        return PlatformHooks.handOut(new KeyStore.PrivateKeyEntry(entry.privateKey(),
                new Certificate[] { entry.certificate() }));
    }

    @Override
    public void engineDeleteEntry(String alias) throws KeyStoreException {
        String fault = PlatformHooks.failure(PlatformHooks.Operation.KeyStoreDeleteEntry);
        if (fault != null) {
            throw new KeyStoreException(fault);
        }
        EntryStore entries = loaded();
        // API 23 to 30: the key-store daemon answers KEY_NOT_FOUND for an alias that is not
        // there, and the provider counts that as a failure (AndroidKeyStoreSpi.engineDeleteEntry;
        // M-era android.security.KeyStore.delete). 21-22 and 31 on return quietly.
        int level = ApiLevel.current();
        if (level >= 23 && level <= 30 && !entries.contains(alias)) {
            throw new KeyStoreException("the key-store daemon answered KEY_NOT_FOUND for " + alias);
        }
        try {
            entries.delete(alias);
        } catch (IOException e) {
            throw new KeyStoreException("cannot delete the key entry", e);
        }
    }

    @Override
    public Key engineGetKey(String alias, char[] password) throws UnrecoverableKeyException {
        try {
            EntryStore.Entry entry = loaded().read(alias);
            return entry == null ? null : entry.privateKey();
        } catch (IOException e) {
            UnrecoverableKeyException failure =
                    new UnrecoverableKeyException("cannot read the key entry");
            failure.initCause(e);
            throw failure;
        }
    }

    @Override
    public Certificate[] engineGetCertificateChain(String alias) {
        Certificate certificate = engineGetCertificate(alias);
        return certificate == null ? null : new Certificate[] { certificate };
    }

    @Override
    public Certificate engineGetCertificate(String alias) {
        try {
            EntryStore.Entry entry = loaded().read(alias);
            if (entry == null) {
                return null;
            }
            // A read parses only up to the key: a certificate damaged further on is found here.
            if (entry.certificate() instanceof StoredCertificate stored) {
                stored.parsed();
            }
            return entry.certificate();
        } catch (IOException | CertificateException e) {
            return null;
        }
    }

    @Override
    public Date engineGetCreationDate(String alias) {
        try {
            EntryStore.Entry entry = loaded().read(alias);
            return entry == null ? null : new Date(entry.created());
        } catch (IOException e) {
            return null;
        }
    }

    @Override
    public Enumeration<String> engineAliases() {
        return Collections.enumeration(aliases());
    }

    @Override
    public int engineSize() {
        return aliases().size();
    }

    @Override
    public boolean engineIsKeyEntry(String alias) {
        return loaded().contains(alias);
    }

    @Override
    public boolean engineIsCertificateEntry(String alias) {
        return false;
    }

    @Override
    public String engineGetCertificateAlias(Certificate certificate) {
        for (String alias : aliases()) {
            Certificate own = engineGetCertificate(alias);
            if (own != null && own.equals(certificate)) {
                return alias;
            }
        }
        return null;
    }

    @Override
    public void engineSetKeyEntry(String alias, Key key, char[] password, Certificate[] chain)
            throws KeyStoreException {
        throw new KeyStoreException("the host key store only holds generated key pairs");
    }

    @Override
    public void engineSetKeyEntry(String alias, byte[] key, Certificate[] chain)
            throws KeyStoreException {
        throw new KeyStoreException("the host key store only holds generated key pairs");
    }

    @Override
    public void engineSetCertificateEntry(String alias, Certificate certificate)
            throws KeyStoreException {
        throw new KeyStoreException("the host key store only holds generated key pairs");
    }

    @Override
    public void engineStore(OutputStream stream, char[] password) {
        throw new UnsupportedOperationException("the host key store keeps itself");
    }

    private EntryStore loaded() {
        // java.security.KeyStore refuses every query before load(); this is the same guard.
        if (store == null) {
            throw new IllegalStateException("key store not loaded");
        }
        return store;
    }

    private EntryStore.Entry read(String alias) throws KeyStoreException {
        try {
            return loaded().read(alias);
        } catch (IOException e) {
            throw new KeyStoreException("cannot read the key entry", e);
        }
    }

    private List<String> aliases() {
        try {
            return loaded().aliases();
        } catch (IOException e) {
            throw new ProviderException("cannot list the key entries", e);
        }
    }
}
