// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/servicename_p.h"

#include "store/storeoutcome_p.h"

#include <QSettings>
#include <QStringList>

namespace Arcavel {

std::unique_ptr<QSettings> serviceSettings(const QString &service, QString *refusal)
{
    // Only "/" separates path segments here: on Unix a backslash is part of a file name.
    const bool leaves = service.startsWith(QLatin1Char('/'))
            || service.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    if (!leaves)
        return std::make_unique<QSettings>(service, QString(), nullptr);
    if (refusal)
        *refusal = storeMessage(StoreOutcome::ServiceNotUsable, SettingsUse::Read);
    return nullptr;
}

} // namespace Arcavel
