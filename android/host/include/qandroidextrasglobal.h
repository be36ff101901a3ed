// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Host build of the Qt Android Extras API: what every header of the layer shares.
#ifndef QANDROIDEXTRASGLOBAL_H
#define QANDROIDEXTRASGLOBAL_H

#include <QtCore/qglobal.h>

#include <jni.h>

// The layer is built with hidden visibility: only what this macro marks is exported.
#define ARCAVEL_HOST_EXPORT __attribute__((visibility("default")))

#endif // QANDROIDEXTRASGLOBAL_H
