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
// "<settings file>.lock" while it syncs, so that name is not ours to hold).
//
// Taken by a backend's run before its first key-store call, on the library's worker thread
// (the wait may be long); any thread may let it go. Under the lock, the run syncs the job's
// own settings object before its first use, so that it sees what other processes wrote. The
// run lets the lock go before finished() is emitted: the handlers and the next queued jobs,
// which may use the same settings, run inside that emission. The destructor lets it go on any
// other path.
//
// Where no lock file can be made (its directory is not writable or cannot exist, or the file
// system has no flock()), the job goes on without the lock and reports what it would have
// reported anyway. When another process holds the lock for longer than a few seconds, error()
// says so and the job must fail without changing anything.
class SettingsLock
{
public:
    // settingsFile: the file of the job's settings (QSettings::fileName()).
    explicit SettingsLock(const QString &settingsFile);
    ~SettingsLock();

    // NoError also when the job goes on without a lock.
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // False when the job goes on without a lock, and after release().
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
