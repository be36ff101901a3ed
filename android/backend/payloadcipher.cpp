// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The two stored forms of a payload: one RSA block, or an RSA-encrypted AES key with the payload
// under AES/GCM (see payloadcipher_p.h).

#include "android/backend/payloadcipher_p.h"

#include <cstring>

namespace Arcavel {

using java::security::KeyStore;
using java::security::PublicKey;
using javax::crypto::Cipher;

namespace {

// Key or plaintext bytes of this run, overwritten when they go.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(const QByteArray &bytes) : m_bytes(bytes) { }
    ~SecretBytes() { wipe(); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    QByteArray &bytes() { return m_bytes; }
    // Hands the bytes on, no longer to be overwritten.
    QByteArray release()
    {
        QByteArray released;
        released.swap(m_bytes);
        return released;
    }

private:
    void wipe()
    {
        if (m_bytes.isEmpty())
            return;
        // In place: other copies of the QByteArray share the same buffer, and a detach would
        // overwrite a new copy instead.
        char *const buffer = const_cast<char *>(m_bytes.constData());
        std::memset(buffer, 0, size_t(m_bytes.size()));
        // The buffer is about to be freed: keep the compiler from dropping the memset.
        __asm__ __volatile__("" : : "r"(buffer) : "memory");
    }

    QByteArray m_bytes;
};

// The size of an RSA block of key, or -1 when it cannot be had.
int blockSizeOf(const java::security::Key &key)
{
    const int bits = java::security::interfaces::RSAKey(key).getModulus().bitLength();
    return bits > 0 ? (bits + 7) / 8 : -1;
}

Cipher rsaCipher(int mode, const java::security::Key &key)
{
    const Cipher cipher = Cipher::getInstance(QStringLiteral("RSA/ECB/PKCS1Padding"));
    return cipher.isValid() && cipher.init(mode, key) ? cipher : Cipher();
}

Cipher aesCipher(int mode, const QByteArray &key, const QByteArray &nonce)
{
    const Cipher cipher = Cipher::getInstance(QStringLiteral("AES/GCM/NoPadding"));
    const bool ready = cipher.isValid()
            && cipher.init(mode, javax::crypto::spec::SecretKeySpec(key, QStringLiteral("AES")),
                           javax::crypto::spec::GCMParameterSpec(tagSize * 8, nonce));
    return ready ? cipher : Cipher();
}

PayloadCipherResult
encryptBlock(const Cipher &rsa, int blockSize, const QByteArray &payload, QByteArray *ciphertext)
{
    const java::io::ByteArrayOutputStream buffer;
    const javax::crypto::CipherOutputStream stream(buffer, rsa);
    if (!stream.write(payload) || !stream.close())
        return PayloadCipherResult::Failed;
    // A cipher output stream swallows the cipher's final failure and leaves nothing behind;
    // storing that would silently replace the previous secret with nothing.
    const QByteArray block = buffer.toByteArray();
    if (block.size() != blockSize)
        return PayloadCipherResult::Failed;
    *ciphertext = block;
    return PayloadCipherResult::Done;
}

PayloadCipherResult
encryptHybrid(const Cipher &rsa, int blockSize, const QByteArray &payload, QByteArray *ciphertext)
{
    SecretBytes key(QByteArray(aesKeySize, '\0'));
    SecretBytes nonce(QByteArray(nonceSize, '\0'));
    const java::security::SecureRandom random;
    if (!random.nextBytes(key.bytes()) || !random.nextBytes(nonce.bytes()))
        return PayloadCipherResult::NoCipher;
    const Cipher aes = aesCipher(Cipher::ENCRYPT_MODE, key.bytes(), nonce.bytes());
    if (!aes.isValid())
        return PayloadCipherResult::NoCipher;

    const QByteArray block = rsa.doFinal(key.bytes());
    if (block.size() != blockSize || !aes.updateAAD(block))
        return PayloadCipherResult::Failed;
    const QByteArray body = aes.doFinal(payload);
    if (body.size() != payload.size() + tagSize)
        return PayloadCipherResult::Failed;

    ciphertext->clear();
    ciphertext->reserve(block.size() + nonceSize + body.size());
    ciphertext->append(block).append(nonce.bytes()).append(body);
    return PayloadCipherResult::Done;
}

PayloadCipherResult
decryptBlock(const Cipher &rsa, int blockSize, const QByteArray &ciphertext, QByteArray *plaintext)
{
    // The byte stream lives on inside the cipher stream.
    const javax::crypto::CipherInputStream stream(java::io::ByteArrayInputStream(ciphertext), rsa);
    SecretBytes read;
    read.bytes().reserve(blockSize); // no reallocation leaves copies behind
    // A block at a time: the whole plaintext comes with the first call, the end with the next.
    SecretBytes chunk(QByteArray(blockSize, '\0'));
    bool failed = false;
    for (int count; (count = stream.read(chunk.bytes().data(), blockSize, &failed)) != -1;)
        read.bytes().append(chunk.bytes().constData(), count);
    // -1 also ends the loop when the cipher failed (damaged data, another key pair's data).
    // Reporting that as success would hand the caller a truncated or empty secret it cannot
    // tell from a real one.
    if (failed)
        return PayloadCipherResult::Failed;
    // An empty payload reads back as no data at all.
    *plaintext = read.bytes().isEmpty() ? QByteArray() : read.release();
    return PayloadCipherResult::Done;
}

PayloadCipherResult
decryptHybrid(const Cipher &rsa, const StoredValue &parts, QByteArray *plaintext)
{
    const QByteArray &block = parts.block;
    SecretBytes key(rsa.doFinal(block));
    if (key.bytes().size() != aesKeySize)
        return PayloadCipherResult::Failed;
    const Cipher aes = aesCipher(Cipher::DECRYPT_MODE, key.bytes(), parts.nonce);
    if (!aes.isValid())
        return PayloadCipherResult::NoCipher;
    if (!aes.updateAAD(block))
        return PayloadCipherResult::Failed;
    // Null when the tag does not match: nothing of an unauthenticated plaintext comes back.
    const QByteArray decrypted = aes.doFinal(parts.body);
    if (decrypted.isNull())
        return PayloadCipherResult::Failed;
    *plaintext = decrypted;
    return PayloadCipherResult::Done;
}

} // namespace

PayloadCipherResult
encryptPayload(const PublicKey &publicKey, const QByteArray &payload, QByteArray *ciphertext)
{
    const Cipher rsa = rsaCipher(Cipher::ENCRYPT_MODE, publicKey);
    if (!rsa.isValid())
        return PayloadCipherResult::NoCipher;
    const int blockSize = blockSizeOf(publicKey);
    if (blockSize <= pkcs1Overhead)
        return PayloadCipherResult::NoCipher;
    // Payloads that fit one block keep the form stored since the first version.
    if (payload.size() <= blockSize - pkcs1Overhead)
        return encryptBlock(rsa, blockSize, payload, ciphertext);
    return encryptHybrid(rsa, blockSize, payload, ciphertext);
}

PayloadCipherResult decryptPayload(const KeyStore::PrivateKeyEntry &entry,
                                   const QByteArray &ciphertext, QByteArray *plaintext)
{
    // The private key object is released as soon as the cipher holds it.
    const Cipher rsa = rsaCipher(Cipher::DECRYPT_MODE, entry.getPrivateKey());
    if (!rsa.isValid())
        return PayloadCipherResult::NoCipher;
    const int blockSize = blockSizeOf(entry.getCertificate().getPublicKey());
    if (blockSize <= pkcs1Overhead)
        return PayloadCipherResult::NoCipher;
    const StoredValue parts = splitStoredValue(ciphertext, blockSize);
    switch (parts.form) {
    case StoredValue::SingleBlock:
        return decryptBlock(rsa, blockSize, parts.block, plaintext);
    case StoredValue::Hybrid:
        return decryptHybrid(rsa, parts, plaintext);
    case StoredValue::Invalid:
        break;
    }
    return PayloadCipherResult::Failed;
}

} // namespace Arcavel
