// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_SETTINGSLOCK_P_H
#define ARCAVEL_SETTINGSLOCK_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include "store/storeoutcome_p.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace Arcavel {

// Makes one run of a job a critical section across processes: an exclusive flock() on
// "<settings file>.arcavel-lock" beside the job's settings file. The settings file is the one its
// name leads to through links, so every spelling of it takes the same lock; a link that the
// kernel's protected-symlinks rule would not follow is not followed here either.
//
// Taken by a backend's run before its first settings or key-store step: tried once on the job's
// thread, and waited for on the library's worker thread only when another process holds it (the
// wait may be long); any thread may let it go. Under the lock, the run syncs the job's
// own settings object before its first use, so that it sees what other processes wrote. The
// run lets the lock go before finished() is emitted: the handlers and the next queued jobs,
// which may use the same settings, run inside that emission. The destructor lets it go on any
// other path.
//
// QSettings takes "<settings file>.lock" itself (a QLockFile) while it writes, and waits for it
// without end. A change therefore also makes sure that this file, when it is there, is a lock
// of this user's that can be had within the same time: another user's, a link, a directory, or
// one that nobody lets go fail the job. Once the lock is held, what a process that died during
// a change left beside the file is removed.
//
// A job never goes on without the lock, with two exceptions, both reads, which change nothing:
// where no lock file can be made at all (settings that cannot be written), and where the
// settings file does not exist (then nothing is made either). A write or delete there fails
// as the settings store would fail it. A lock path that is a link, a directory, a FIFO or a
// device, a lock file that cannot be opened or locked, and another process's lock held for
// longer than the wait fail the job too; outcome() says why, and the job must fail without
// changing anything.
class SettingsLock
{
public:
    using Purpose = SettingsUse;

    // settingsFile: the file of the job's settings (QSettings::fileName()). timeoutMs: how long
    // to wait for another process's lock; with 0 the lock is tried once and never waited for,
    // which may be done on any thread. TimeoutMs is what applications wait.
    SettingsLock(const QString &settingsFile, Purpose purpose, int timeoutMs);
    ~SettingsLock();

    // Done also when a read goes on without a lock.
    StoreOutcome outcome() const { return m_outcome; }
    Error error() const { return storeError(m_outcome); }
    QString errorString() const { return storeMessage(m_outcome, m_purpose); }

    // False when a read goes on without a lock, and after release().
    bool held() const { return m_fd >= 0; }
    // A read of a settings file that was not there: no lock is held, and a settings object
    // that read the file before is to read it again (it holds none of it now).
    bool noFile() const { return m_noFile; }

    // Idempotent. When the settings file is gone (a delete took its last entry, or a change
    // failed on a file that did not exist), the lock file goes with it.
    void release();

    // How long a job waits for another process's lock before it fails.
    static constexpr int TimeoutMs = 10000;

private:
    Q_DISABLE_COPY(SettingsLock)

    void closeDirectory();

    // The directory of the settings file, open (O_PATH) while the lock is held, and the file's
    // name in it.
    int m_dirFd = -1;
    QByteArray m_name;
    struct stat m_before;
    bool m_hadFile = false;
    bool m_noFile = false;
    int m_fd = -1;
    Purpose m_purpose;
    StoreOutcome m_outcome = StoreOutcome::Done;
};

} // namespace Arcavel

#endif // ARCAVEL_SETTINGSLOCK_P_H
