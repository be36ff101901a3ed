// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_STOREOUTCOME_P_H
#define ARCAVEL_STOREOUTCOME_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include <arcavel/arcavel.h>

#include <QString>

namespace Arcavel {

// What a job does with the settings: the messages of a failed write and a failed delete differ,
// and only a read may go on without the settings lock.
enum class SettingsUse { Read, Write, Delete };

// What the settings lock or the settings store found. storeError() and storeMessage() are the
// one place where an outcome becomes the library's error code and translated message.
enum class StoreOutcome {
    Done,
    EntryNotFound,
    // QSettings' status after a sync, or a change that did not reach the file whole.
    AccessError,
    FormatError,
    // The settings lock.
    LockBusy,
    LockNotRegular,
    LockUnopenable,
    // QSettings' own lock file, "<settings file>.lock".
    QtLockBusy,
    QtLockNotUsable,
    // The settings file is a link that the protected-symlinks rule would not follow.
    PlantedLink,
    // The caller's settings object was destroyed while its job was running.
    SettingsDestroyed,
    // A service name that cannot name default settings: it leads out of their directory,
    // holds a NUL character, where the system would end the path, or is empty (Qt's "Unknown
    // Organization", shared by every program that names none).
    ServiceNotUsable,
    ServiceHasNul,
    ServiceEmpty,
};

Error storeError(StoreOutcome outcome);
// Null for Done.
QString storeMessage(StoreOutcome outcome, SettingsUse use);

} // namespace Arcavel

#endif // ARCAVEL_STOREOUTCOME_P_H
