// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The payload kind as the settings keep it; apart from the jobs, so that it builds on its own.

#include "jobs/job_p.h"

#include <QMessageLogger>

namespace Arcavel {

QString JobPrivate::modeToString(Mode mode)
{
    switch (mode) {
    case Binary:
        return QStringLiteral("Binary");
    case Text:
        return QStringLiteral("Text");
    }
    return QString();
}

JobPrivate::Mode JobPrivate::stringToMode(const QString &mode)
{
    // The numeric forms are only ever read, never written by modeToString().
    if (mode == QLatin1String("Text") || mode == QLatin1String("1"))
        return Text;
    if (mode == QLatin1String("Binary") || mode == QLatin1String("2"))
        return Binary;

    // No file, line or function, in any build; this constructor sets the category "default".
    QMessageLogger(nullptr, 0, nullptr)
            .critical("Unexpected mode string '%s'", mode.toLocal8Bit().constData());
    return Text;
}

} // namespace Arcavel
