// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The layer's calls with their arguments in a va_list, shared by its Qt 5 and Qt 6 APIs. They
// behave as the Qt 5 API's calls do: the exception of a failed call is left pending. Not
// installed.
#ifndef ARCAVEL_HOST_JNICALLS_P_H
#define ARCAVEL_HOST_JNICALLS_P_H

#include "qandroidjniobject.h"

#include <cstdarg>

namespace ArcavelHost {

// T: void or a primitive JNI type.
template<typename T>
T callMethodV(const QAndroidJniObject &self, const char *methodName, const char *signature,
              va_list args);
template<typename T>
T callStaticMethodV(const char *className, const char *methodName, const char *signature,
                    va_list args);
template<typename T>
T callStaticMethodV(jclass clazz, const char *methodName, const char *signature, va_list args);

QAndroidJniObject callObjectMethodV(const QAndroidJniObject &self, const char *methodName,
                                    const char *signature, va_list args);
QAndroidJniObject callStaticObjectMethodV(const char *className, const char *methodName,
                                          const char *signature, va_list args);
QAndroidJniObject
callStaticObjectMethodV(jclass clazz, const char *methodName, const char *signature, va_list args);

QAndroidJniObject newObjectV(const char *className, const char *signature, va_list args);
QAndroidJniObject newObjectV(jclass clazz, const char *signature, va_list args);

} // namespace ArcavelHost

#endif // ARCAVEL_HOST_JNICALLS_P_H
