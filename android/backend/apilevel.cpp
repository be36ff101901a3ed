// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "android/backend/apilevel_p.h"

namespace Arcavel {

bool keyStoreTakesAlias(const QString &alias, int apiLevel)
{
    // From API 31 the key store is a database, with no limit on the alias.
    if (apiLevel > 30)
        return true;
    int length = 0;
    for (const char byte : alias.toUtf8())
        length += byte >= '0' && byte <= '~' ? 1 : 2;
    return length <= maxDaemonAliasLength;
}

java::security::KeyPair
generateKeyPair(const java::security::KeyPairGenerator &generator, int apiLevel)
{
    if (apiLevel >= 24)
        return generator.generateKeyPair();
    // The platform offers no other way: the default changes for the whole process while the
    // pair is made.
    using java::util::Locale;
    const Locale caller = Locale::getDefault();
    const bool changed = caller.isValid() && Locale::setDefault(Locale::english());
    const java::security::KeyPair pair = generator.generateKeyPair();
    if (changed)
        Locale::setDefault(caller);
    return pair;
}

} // namespace Arcavel
