// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_STOREFILES_P_H
#define ARCAVEL_STOREFILES_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace Arcavel {

// The file operations that the settings lock and the settings change share.

// As QFileInfo::lastModified() sees a time, which is what QSettings compares.
qint64 msecs(const timespec &time);

bool sameFile(const struct stat &a, const struct stat &b);

// The file that a settings file name stands for, through the links that lead to it, as
// QSettings writes it (its save file follows links). A link is followed only where the kernel's
// protected-symlinks rule would follow it: outside a sticky directory that everybody may
// write, or owned by this user or by the directory's owner. *planted is set when a link is
// refused; the result is then empty, as it is for a name with a NUL character (which the system
// would take for the shorter name before it: another file). A chain longer than the system follows
// is left where it stands: QSettings fails there. With missing, *missing tells whether the file
// found at the end was not there (its lstat() failed with ENOENT), so that no caller looks again.
QString followSettingsLinks(const QString &fileName, bool *planted, bool *missing = nullptr);

// Sets the modification time of path to afterMsecs + 1 ms when it is not later than
// afterMsecs. QSettings takes a file of the same size and modification time in milliseconds for
// the one it read last, and would go on with its old copy of it.
void moveModificationTimePast(const QByteArray &path, qint64 afterMsecs);
// The same for path in the directory open as dirFd (or AT_FDCWD).
void moveModificationTimePast(int dirFd, const QByteArray &path, qint64 afterMsecs);

// The whole of the regular file at path, which is not followed when it is a link.
bool readWholeFile(const QByteArray &path, QByteArray *bytes);

// The name of the directory of the job's own files beside settings file (leftovers of a
// process that died included), and of the second name that earlier versions kept the old
// file under while they changed it.
QByteArray changeDirectoryOf(const QByteArray &settingsFile);
QByteArray keepLinkOf(const QByteArray &settingsFile);

// Removes what a job's process left beside the settings file settingsName in the directory open
// as dirFd when it died during a change: the second name of the old file and the private copies
// in the directory of the changes, which stays, empty, while the file is there (fileGone: it is
// not). Called under the settings lock, where no other job works on that file; what is not this
// user's stays. The directory is read only when it is not marked empty
// (markChangeDirectoryEmpty()): a change that was killed, or one of an earlier version, left it
// unmarked.
void removeLeftovers(int dirFd, const QByteArray &settingsName, bool fileGone);

// Removes dir with the files in it, when it is a directory of this user's.
void removeOwnDirectory(const QByteArray &dir);

// Removes the files in dir and keeps it, not marked empty, when it is a private directory: a
// change is about to make its copies there. Removes it when it is something else of this
// user's. Whether it is there now, empty.
bool emptyChangeDirectory(const QByteArray &dir);

// Marks the private directory dir as empty once a change has removed what it made there (its
// mode then holds the sticky bit beside the owner's rights, which means nothing else for a
// directory that only its owner may enter): the next jobs need not read it.
void markChangeDirectoryEmpty(const QByteArray &dir);

} // namespace Arcavel

#endif // ARCAVEL_STOREFILES_P_H
