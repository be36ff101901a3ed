// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_LOGGING_P_H
#define ARCAVEL_LOGGING_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include <QLoggingCategory>

namespace Arcavel {

// What the library prints goes through these, so that QT_LOGGING_RULES and message handlers
// see it (on Android Qt passes it on to logcat): "arcavel" for the library itself,
// "arcavel.java" for the Java exceptions that its calls raised. Warnings are on by default,
// debug and info messages off.
Q_DECLARE_LOGGING_CATEGORY(lcArcavel)
Q_DECLARE_LOGGING_CATEGORY(lcJava)

} // namespace Arcavel

#endif // ARCAVEL_LOGGING_P_H
