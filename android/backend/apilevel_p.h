// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_APILEVEL_P_H
#define ARCAVEL_APILEVEL_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the Android
// backend and may change from version to version without notice.
//

#include "android/bridge/javaobjects_p.h"

#include <QString>

// What key-pair generation does differently on older Android versions. An API level of 0 (it
// could not be read) counts as older than every level.

namespace Arcavel {

// Up to API 30 the key-store daemon keeps an entry in files named "<uid>_USRPKEY_<alias>" and
// the like, with every byte of the UTF-8 alias outside '0'..'~' written as two characters, in
// at most 255 bytes. This much of that encoding is left to the alias once the longest prefix
// (a uid of ten digits, the longest type and the per-key files of API 23 to 30) has its room.
constexpr int maxDaemonAliasLength = 223;

// Whether the key store of apiLevel can make a key pair under alias.
bool keyStoreTakesAlias(const QString &alias, int apiLevel);

// generator.generateKeyPair(). Below API 24 the platform writes the key pair's certificate with
// the default locale's digits and fails where they are not ASCII (Arabic, Persian): there the
// pair is made with Locale.ENGLISH as the process's default, and the caller's default is put
// back afterwards, whether generation succeeded or not.
java::security::KeyPair
generateKeyPair(const java::security::KeyPairGenerator &generator, int apiLevel);

} // namespace Arcavel

#endif // ARCAVEL_APILEVEL_P_H
