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
    // The system takes a path up to its first NUL: "x\0" would name the file "x" beside the
    // settings (which the settings change and the lock would then touch), not "x\0.conf".
    const bool cut = service.contains(QChar(0));
    if (!leaves && !cut)
        return std::make_unique<QSettings>(service, QString(), nullptr);
    if (refusal)
        *refusal = storeMessage(leaves ? StoreOutcome::ServiceNotUsable
                                       : StoreOutcome::ServiceHasNul,
                                SettingsUse::Read);
    return nullptr;
}

} // namespace Arcavel
