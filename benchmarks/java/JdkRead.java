// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyFactory;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.PrivateKey;
import java.security.spec.PKCS8EncodedKeySpec;
import javax.crypto.Cipher;

/**
 * The JDK's own part of a tool read, and nothing else: the private key from its PKCS #8 bytes,
 * the cipher, one decryption of a 16-byte payload. Run as a process of its own with the tool's
 * VM options, it is what a read costs before any of the tool's own work.
 * "JdkRead make DIR" makes the key and the ciphertext; "JdkRead DIR" decrypts.
 */
public final class JdkRead {
    private static final String TRANSFORMATION = "RSA/ECB/PKCS1Padding";

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("make")) {
            Path dir = Path.of(args[1]);
            KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA");
            generator.initialize(2048);
            KeyPair pair = generator.generateKeyPair();
            Cipher cipher = Cipher.getInstance(TRANSFORMATION);
            cipher.init(Cipher.ENCRYPT_MODE, pair.getPublic());
            Files.write(dir.resolve("key.p8"), pair.getPrivate().getEncoded());
            Files.write(dir.resolve("data.bin"), cipher.doFinal(new byte[16]));
            return;
        }
        Path dir = Path.of(args[0]);
        PrivateKey key = KeyFactory.getInstance("RSA").generatePrivate(
                new PKCS8EncodedKeySpec(Files.readAllBytes(dir.resolve("key.p8"))));
        Cipher cipher = Cipher.getInstance(TRANSFORMATION);
        cipher.init(Cipher.DECRYPT_MODE, key);
        System.out.println(cipher.doFinal(Files.readAllBytes(dir.resolve("data.bin"))).length);
    }
}
