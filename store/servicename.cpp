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
    // An empty one would be Qt's "Unknown Organization", a file shared by every program that
    // names none.
    if (!leaves && !cut && !service.isEmpty())
        return std::make_unique<QSettings>(service, QString(), nullptr);
    if (refusal)
        *refusal = storeMessage(leaves        ? StoreOutcome::ServiceNotUsable
                                        : cut ? StoreOutcome::ServiceHasNul
                                              : StoreOutcome::ServiceEmpty,
                                SettingsUse::Read);
    return nullptr;
}

} // namespace Arcavel
