// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// A check of the JNI calls made in this process, for the tests: it counts the local
// references each thread holds in each local frame and reports, on standard error, a frame
// that holds more than it has room for (a leak) and a call made with an exception pending.
// Every line it prints starts with "arcavel: JNI check: ". Not installed.
#ifndef ARCAVEL_HOST_JNICHECK_P_H
#define ARCAVEL_HOST_JNICHECK_P_H

#include <jni.h>

namespace ArcavelHost {

// Whether ARCAVEL_HOST_JNI_CHECK asks for the check (set and not "0").
bool jniCheckRequested();
// Puts the checking functions in every JNI environment of vm, present and future; before any
// other JNI call, so that every local reference is counted.
void installJniCheck(JavaVM *vm);

} // namespace ArcavelHost

#endif // ARCAVEL_HOST_JNICHECK_P_H
