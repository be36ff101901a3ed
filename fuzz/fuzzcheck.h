// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_FUZZCHECK_H
#define ARCAVEL_FUZZCHECK_H

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A property every input must keep. A broken one aborts, which libFuzzer reports as a crash
// and saves the input of.
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort(); \
        } \
    } while (false)

namespace FuzzInput {

// The input up to its first newline, and what follows it; without a newline, all of it is the
// second part and the first is null.
inline void splitAtNewline(const uint8_t *data, size_t size, QByteArray *first, QByteArray *rest)
{
    const char *const bytes = reinterpret_cast<const char *>(data);
    const void *const newline = size ? std::memchr(bytes, '\n', size) : nullptr;
    if (!newline) {
        *first = QByteArray();
        *rest = QByteArray(bytes, int(size));
        return;
    }
    const size_t at = size_t(static_cast<const char *>(newline) - bytes);
    *first = QByteArray(bytes, int(at));
    *rest = QByteArray(bytes + at + 1, int(size - at - 1));
}

} // namespace FuzzInput

#endif // ARCAVEL_FUZZCHECK_H
