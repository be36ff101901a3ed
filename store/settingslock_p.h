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

#include <arcavel/arcavel.h>

#include <QString>

#include <sys/stat.h>

namespace Arcavel {

// Makes one run of a job a critical section across processes: an exclusive flock() on
// "<settings file>.arcavel-lock" beside the job's settings file (QSettings itself takes
// "<settings file>.lock" while it syncs, so that name is not ours to hold). The settings file
// is the one its name leads to through links, so every spelling of it takes the same lock.
//
// Taken by a backend's run before its first settings or key-store step: tried once on the job's
// thread, and waited for on the library's worker thread only when another process holds it (the
// wait may be long); any thread may let it go. Under the lock, the run syncs the job's
// own settings object before its first use, so that it sees what other processes wrote. The
// run lets the lock go before finished() is emitted: the handlers and the next queued jobs,
// which may use the same settings, run inside that emission. The destructor lets it go on any
// other path.
//
// A job never goes on without the lock, with one exception: a read, where no lock file can be
// made at all (settings that cannot be written), since it changes nothing. A write or delete
// there fails as the settings store would fail it. A lock path that is a link, a directory, a
// FIFO or a device, a lock file that cannot be opened or locked, and another process's lock
// held for longer than a few seconds fail the job too; error() says why, and the job must fail
// without changing anything.
class SettingsLock
{
public:
    // What the job does with the settings: only a read may go on without the lock.
    enum class Purpose { Read, Write, Delete };

    // settingsFile: the file of the job's settings (QSettings::fileName()). timeoutMs: how long
    // to wait for another process's lock; with 0 the lock is tried once and never waited for,
    // which may be done on any thread. TimeoutMs is the full wait (tests on the host shorten
    // it).
    SettingsLock(const QString &settingsFile, Purpose purpose, int timeoutMs = TimeoutMs);
    ~SettingsLock();

    // NoError also when a read goes on without a lock.
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // False when a read goes on without a lock, and after release().
    bool held() const { return m_fd >= 0; }

    // Idempotent.
    void release();

    // How long a job waits for another process's lock before it fails.
    static constexpr int TimeoutMs = 10000;

private:
    Q_DISABLE_COPY(SettingsLock)

    QString m_settingsFile;
    struct stat m_before;
    bool m_hadFile = false;
    int m_fd = -1;
    Error m_error = NoError;
    QString m_errorString;
};

} // namespace Arcavel

#endif // ARCAVEL_SETTINGSLOCK_P_H
