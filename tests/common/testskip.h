// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef TESTSKIP_H
#define TESTSKIP_H

#include <QtTest>

// Skips the test function with message, which says why. QSKIP with a message alone leaves
// Qt 5's variadic macro an empty argument, which clang's -Wpedantic rejects.
#define ARCAVEL_SKIP(message) \
    do { \
        QTest::qSkip(message, __FILE__, __LINE__); \
        return; \
    } while (false)

#endif // TESTSKIP_H
