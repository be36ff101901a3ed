// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef QANDROIDFUNCTIONS_H
#define QANDROIDFUNCTIONS_H

#include "qandroidjniobject.h"

namespace QtAndroid {
// Asked of the host platform's Java side on every call; invalid when it has none.
ARCAVEL_HOST_EXPORT QAndroidJniObject androidActivity();
ARCAVEL_HOST_EXPORT QAndroidJniObject androidContext();
} // namespace QtAndroid

#endif // QANDROIDFUNCTIONS_H
