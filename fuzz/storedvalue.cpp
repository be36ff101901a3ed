// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The stored value as a read finds it, before any key is needed: the payload kind (K/type) and
// the two forms of the ciphertext (K/data), told apart by length.
//
// Input: the kind's string in UTF-8, a newline, then the stored value. Without a newline the
// whole input is the value and no kind is read.

#include "android/backend/storedvalue_p.h"
#include "fuzzcheck.h"
#include "jobs/job_p.h"

#include <QString>
#include <QtGlobal>

namespace {

using Arcavel::JobPrivate;
using Arcavel::StoredValue;

bool s_criticalLogged = false;

void noteMessage(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtCriticalMsg)
        s_criticalLogged = true;
}

// A view of value: the same bytes, not a copy.
bool isViewAt(const QByteArray &part, const QByteArray &value, qint64 offset, qint64 size)
{
    return part.size() == size && part.constData() == value.constData() + offset;
}

void checkForms(const QByteArray &value, int blockSize)
{
    const StoredValue parts = Arcavel::splitStoredValue(value, blockSize);
    // 64 bits wide, so that the expectation cannot overflow where the code might.
    const qint64 size = value.size();
    const qint64 overhead = qint64(Arcavel::nonceSize) + Arcavel::tagSize;
    if (size == blockSize) {
        FUZZ_CHECK(parts.form == StoredValue::SingleBlock);
        FUZZ_CHECK(isViewAt(parts.block, value, 0, blockSize));
        FUZZ_CHECK(parts.nonce.isNull() && parts.body.isNull());
    } else if (size >= blockSize + overhead) {
        FUZZ_CHECK(parts.form == StoredValue::Hybrid);
        FUZZ_CHECK(isViewAt(parts.block, value, 0, blockSize));
        FUZZ_CHECK(isViewAt(parts.nonce, value, blockSize, Arcavel::nonceSize));
        const qint64 bodySize = size - blockSize - Arcavel::nonceSize;
        FUZZ_CHECK(bodySize >= Arcavel::tagSize);
        FUZZ_CHECK(isViewAt(parts.body, value, blockSize + Arcavel::nonceSize, bodySize));
        FUZZ_CHECK(parts.block + parts.nonce + parts.body == value);
    } else {
        FUZZ_CHECK(parts.form == StoredValue::Invalid);
        FUZZ_CHECK(parts.block.isNull() && parts.nonce.isNull() && parts.body.isNull());
    }
}

void checkMode(const QByteArray &stored)
{
    const QString mode = QString::fromUtf8(stored.constData(), stored.size()); // NULs too
    const bool text = mode == QLatin1String("Text") || mode == QLatin1String("1");
    const bool binary = mode == QLatin1String("Binary") || mode == QLatin1String("2");
    s_criticalLogged = false;
    const JobPrivate::Mode got = JobPrivate::stringToMode(mode);
    // Anything else reads as text, with the one critical message.
    FUZZ_CHECK(got == (binary ? JobPrivate::Binary : JobPrivate::Text));
    FUZZ_CHECK(s_criticalLogged == !(text || binary));
    if (text || binary)
        FUZZ_CHECK(JobPrivate::stringToMode(JobPrivate::modeToString(got)) == got);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(noteMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray mode;
    QByteArray value;
    FuzzInput::splitAtNewline(data, size, &mode, &value);
    if (!mode.isNull())
        checkMode(mode);

    // The key store's 2048-bit pairs, other key sizes, and the sizes at which this value
    // changes form, from both sides.
    const int length = value.size();
    for (const int blockSize :
         {256, 128, 512, length, length - 1, length + 1, length - 27, length - 28, length - 29}) {
        if (blockSize > Arcavel::pkcs1Overhead)
            checkForms(value, blockSize);
    }
    return 0;
}
