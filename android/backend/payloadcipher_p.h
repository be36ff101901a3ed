// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_PAYLOADCIPHER_P_H
#define ARCAVEL_PAYLOADCIPHER_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the Android
// backend and may change from version to version without notice.
//

#include "android/backend/storedvalue_p.h"
#include "android/bridge/javaobjects_p.h"
#include "jobs/payloadlimit_p.h"

#include <QByteArray>

// How a payload is stored, in one of two forms told apart by their length alone:
//
// - A payload of at most the RSA modulus size - 11 bytes (245 for the 2048-bit pairs the key
//   store makes) is one "RSA/ECB/PKCS1Padding" block of the modulus size, encrypted with the
//   entry's public key.
// - A longer one is encrypted with a fresh random 256-bit AES key and a fresh random 12-byte
//   nonce under "AES/GCM/NoPadding" with a 128-bit tag. The stored value is the AES key as one
//   RSA block as above, then the nonce, then the GCM ciphertext with the tag at its end. The RSA
//   block is the GCM additional data, so that no part can be exchanged with another entry's.
//
// Anything else, and any failure of RSA or GCM, is data that cannot be decrypted.

namespace Arcavel {

enum class PayloadCipherResult {
    Done,
    // A cipher, key or parameter could not be set up.
    NoCipher,
    // Encryption or decryption failed, or the stored value has neither form.
    Failed,
};

// payload must not be longer than maxPayloadSize.
PayloadCipherResult encryptPayload(const java::security::PublicKey &publicKey,
                                   const QByteArray &payload, QByteArray *ciphertext);

// *plaintext is set only when the result is Done.
PayloadCipherResult decryptPayload(const java::security::KeyStore::PrivateKeyEntry &entry,
                                   const QByteArray &ciphertext, QByteArray *plaintext);

} // namespace Arcavel

#endif // ARCAVEL_PAYLOADCIPHER_P_H
