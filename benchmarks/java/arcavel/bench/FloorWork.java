// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

package arcavel.bench;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.lang.reflect.Method;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.KeyStore;
import java.security.PublicKey;
import java.security.interfaces.RSAKey;
import javax.crypto.Cipher;
import javax.crypto.CipherInputStream;
import javax.crypto.CipherOutputStream;

/**
 * The floor of the jobs: the Java work of each job, the same calls on the same key store,
 * made in one call from native code. What a job spends beyond this (and beyond the same
 * settings calls) is its own overhead.
 */
public final class FloorWork {
    private final Method setDirectory;

    public FloorWork() throws ReflectiveOperationException {
        // The host key store's directory, switched between stores of different sizes.
        setDirectory = Class.forName("arcavel.host.KeyStoreLocation")
                .getDeclaredMethod("set", Path.class);
        setDirectory.setAccessible(true);
    }

    public void useKeyStore(String dir) throws ReflectiveOperationException {
        setDirectory.invoke(null, Paths.get(dir));
    }

    private static KeyStore loaded() throws Exception {
        KeyStore keyStore = KeyStore.getInstance("AndroidKeyStore");
        keyStore.load(null);
        return keyStore;
    }

    private static int blockSize(PublicKey key) {
        return (((RSAKey) key).getModulus().bitLength() + 7) / 8;
    }

    /** As a write of an entry whose key pair exists: the ciphertext. */
    public byte[] write(String alias, byte[] payload) throws Exception {
        KeyStore keyStore = loaded();
        if (!keyStore.containsAlias(alias)) {
            throw new IllegalStateException("no key pair under " + alias);
        }
        KeyStore.PrivateKeyEntry entry = (KeyStore.PrivateKeyEntry) keyStore.getEntry(alias, null);
        PublicKey publicKey = entry.getCertificate().getPublicKey();
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding");
        cipher.init(Cipher.ENCRYPT_MODE, publicKey);
        int size = blockSize(publicKey);
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (CipherOutputStream stream = new CipherOutputStream(bytes, cipher)) {
            stream.write(payload);
        }
        byte[] block = bytes.toByteArray();
        if (block.length != size) {
            throw new IllegalStateException("encryption failed");
        }
        return block;
    }

    /** As a read of a single-block entry: the plaintext. */
    public byte[] read(String alias, byte[] ciphertext) throws Exception {
        KeyStore keyStore = loaded();
        KeyStore.PrivateKeyEntry entry = (KeyStore.PrivateKeyEntry) keyStore.getEntry(alias, null);
        Cipher cipher = Cipher.getInstance("RSA/ECB/PKCS1Padding");
        cipher.init(Cipher.DECRYPT_MODE, entry.getPrivateKey());
        if (blockSize(entry.getCertificate().getPublicKey()) != ciphertext.length) {
            throw new IllegalStateException("not a single block");
        }
        try (CipherInputStream stream =
                new CipherInputStream(new ByteArrayInputStream(ciphertext), cipher)) {
            return stream.readAllBytes();
        }
    }

    /** As a delete: the key pair goes. */
    public void delete(String alias) throws Exception {
        loaded().deleteEntry(alias);
    }

    /** As a removal of all entries: each key pair there, one a line in aliases, goes. */
    public void deleteAll(String aliases) throws Exception {
        KeyStore keyStore = loaded();
        for (String alias : aliases.split("\n")) {
            if (keyStore.containsAlias(alias)) {
                keyStore.deleteEntry(alias);
            }
        }
    }
}
