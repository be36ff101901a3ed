// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_KEYALIAS_P_H
#define ARCAVEL_KEYALIAS_P_H

#include <QString>

namespace Arcavel {

// The name of an entry's key pair in the key store. Nothing is escaped: stored key pairs are
// found under exactly this name, so two (service, key) pairs that give one alias share a pair.
inline QString keyAlias(const QString &service, const QString &key)
{
    return service + QLatin1Char('/') + key;
}

} // namespace Arcavel

#endif // ARCAVEL_KEYALIAS_P_H
