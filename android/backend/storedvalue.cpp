// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "android/backend/storedvalue_p.h"

namespace Arcavel {

StoredValue splitStoredValue(const QByteArray &value, int blockSize)
{
    StoredValue parts;
    const char *const data = value.constData();
    if (value.size() == blockSize) {
        parts.form = StoredValue::SingleBlock;
        parts.block = QByteArray::fromRawData(data, blockSize);
    } else if (value.size() > blockSize && value.size() - blockSize >= nonceSize + tagSize) {
        // Subtracted rather than added: no sum can overflow, whatever the block size.
        parts.form = StoredValue::Hybrid;
        parts.block = QByteArray::fromRawData(data, blockSize);
        parts.nonce = QByteArray::fromRawData(data + blockSize, nonceSize);
        parts.body = QByteArray::fromRawData(data + blockSize + nonceSize,
                                             value.size() - blockSize - nonceSize);
    }
    return parts;
}

} // namespace Arcavel
