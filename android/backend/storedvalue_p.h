// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_STOREDVALUE_P_H
#define ARCAVEL_STOREDVALUE_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the Android
// backend and may change from version to version without notice.
//

#include <QByteArray>

// The stored forms of a payload as bytes, without Java: what a read can tell from the stored
// value before it needs the entry's key (the forms are described in payloadcipher_p.h).

namespace Arcavel {

// PKCS #1 v1.5 encryption padding takes at least this many bytes of an RSA block.
constexpr int pkcs1Overhead = 11;
constexpr int aesKeySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

// A stored value taken apart by its length, before any key is needed. The parts are views into
// the value, valid while it lives and is not changed.
struct StoredValue
{
    enum Form {
        // Neither form: it cannot be decrypted.
        Invalid,
        // One RSA block: the whole value.
        SingleBlock,
        // An RSA block holding the AES key, the nonce, and the GCM ciphertext with its tag.
        Hybrid,
    };
    Form form = Invalid;
    QByteArray block;
    // Hybrid only.
    QByteArray nonce;
    QByteArray body;
};

// blockSize is the size of an RSA block of the entry's key pair, more than pkcs1Overhead.
StoredValue splitStoredValue(const QByteArray &value, int blockSize);

} // namespace Arcavel

#endif // ARCAVEL_STOREDVALUE_P_H
