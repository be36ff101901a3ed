// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/servicename_p.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

namespace Arcavel {

std::unique_ptr<QSettings> serviceSettings(const QString &service, QString *refusal)
{
    // Only "/" separates path segments here: on Unix a backslash is part of a file name.
    const bool leaves = service.startsWith(QLatin1Char('/'))
            || service.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    // An empty one would be Qt's "Unknown Organization", a file shared by every program that
    // names none.
    if (!leaves && !service.isEmpty())
        return std::make_unique<QSettings>(service, QString(), nullptr);
    // The settings store's context: the rule is about where it keeps the settings.
    if (refusal) {
        *refusal = service.isEmpty()
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Service name not usable for the default settings: "
                                              "it is empty")
                : QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Service name not usable for the default settings: "
                                              "it starts with \"/\" or has a \"..\" segment");
    }
    return nullptr;
}

} // namespace Arcavel
