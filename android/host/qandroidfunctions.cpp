// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "qandroidfunctions.h"

namespace {
// The host platform's Java side answers for the Android application.
const char PlatformClass[] = "arcavel/host/Platform";
} // namespace

QAndroidJniObject QtAndroid::androidActivity()
{
    return QAndroidJniObject::callStaticObjectMethod(PlatformClass, "activity",
                                                     "()Landroid/app/Activity;");
}

QAndroidJniObject QtAndroid::androidContext()
{
    return QAndroidJniObject::callStaticObjectMethod(PlatformClass, "context",
                                                     "()Landroid/content/Context;");
}
