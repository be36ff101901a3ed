// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Host build of Qt 6's QNativeInterface::QAndroidApplication (on Android declared with
// QCoreApplication): the application context the host platform's Java side stands in for.
#ifndef ARCAVEL_HOST_QANDROIDAPPLICATION_H
#define ARCAVEL_HOST_QANDROIDAPPLICATION_H

#include "qandroidextrasglobal.h"

namespace QNativeInterface {

struct ARCAVEL_HOST_EXPORT QAndroidApplication
{
    // The activity when there is one, otherwise the application's context: a global
    // reference owned by the layer (do not delete it); null when the platform has none.
    static jobject context();
    static bool isActivityContext();
};

} // namespace QNativeInterface

#endif // ARCAVEL_HOST_QANDROIDAPPLICATION_H
