// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// What the static initialiser of the host_staticinit library read from Java.
#ifndef STATICINIT_H
#define STATICINIT_H

#include <QAndroidJniObject>

struct StaticInitResult
{
    QAndroidJniObject one; // java.math.BigInteger.ONE
    int year = 0; // java.util.Calendar.YEAR
    bool onMainThread = false;
};

const StaticInitResult &staticInitResult();

#endif // STATICINIT_H
