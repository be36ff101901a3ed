// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The host layer's logging: what it prints goes through Qt's message log, in the category
// "arcavel.host", so that logging rules and message handlers see it. Not installed.
#ifndef ARCAVEL_HOST_HOSTLOG_P_H
#define ARCAVEL_HOST_HOSTLOG_P_H

#include <QtCore/qloggingcategory.h>

#include <jni.h>

namespace ArcavelHost {

Q_DECLARE_LOGGING_CATEGORY(lcHost)

// Clears the pending exception, if any, and describes it in lcHost: a warning with what (when
// given) and the class and message of the exception and of its causes, and Java's stack trace
// as a debug message. Raw JNI only, none of the layer's own calls.
void logPendingException(JNIEnv *env, const char *what = nullptr);

} // namespace ArcavelHost

#endif // ARCAVEL_HOST_HOSTLOG_P_H
