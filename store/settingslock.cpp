#include "store/settingslock_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Arcavel {

namespace {

// As QFileInfo::lastModified() sees it, which is what QSettings compares.
qint64 msecs(const timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
            && sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// Beside the settings file. QSettings takes "<file>.lock" itself while it syncs.
QString lockFileName(const QString &settingsFileName)
{
    if (settingsFileName.isEmpty())
        return QString();
    return settingsFileName + QLatin1String(".arcavel-lock");
}

} // namespace

SettingsLock::SettingsLock(const QString &settingsFile) : m_settingsFile(settingsFile), m_before()
{
    const QString lockFile = lockFileName(m_settingsFile);
    // The directory is made as QSettings makes it for its file. Without a lock file the job
    // goes on as it would without the lock: its settings steps report what they report.
    if (lockFile.isEmpty() || !QDir().mkpath(QFileInfo(lockFile).absolutePath()))
        return;
    const QByteArray path = QFile::encodeName(lockFile);
    // Close-on-exec: a child process must not keep the lock alive after the job.
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    const QDeadlineTimer deadline(TimeoutMs);
    unsigned long pause = 1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if (failure == EINTR)
            continue;
        if (failure != EWOULDBLOCK) {
            // This file system does not lock, so nobody else holds the lock either.
            ::close(fd);
            return;
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            m_error = OtherError;
            m_errorString = QCoreApplication::translate(
                    "Arcavel::SettingsLock",
                    "Could not lock the settings: another process holds the lock");
            return;
        }
        QThread::msleep(qMin<unsigned long>(pause, qMax<qint64>(1, deadline.remainingTime())));
        pause = qMin<unsigned long>(pause * 2, 50);
    }
    m_fd = fd;
    m_hadFile = ::stat(QFile::encodeName(m_settingsFile).constData(), &m_before) == 0;
}

SettingsLock::~SettingsLock()
{
    release();
}

void SettingsLock::release()
{
    if (m_fd < 0)
        return;
    // QSettings re-reads a file on sync only when its size or its modification time in
    // milliseconds differs from what it read last. File times are taken from a coarse clock,
    // so a rewrite of the same size soon after the previous one may keep the time, and another
    // process's settings object would then go on with its old copy, and even write it back
    // over this job's change. Under the lock, every change therefore moves the time forward.
    struct stat after;
    const QByteArray file = QFile::encodeName(m_settingsFile);
    if (m_hadFile && ::stat(file.constData(), &after) == 0 && !unchanged(m_before, after)
        && msecs(after.st_mtim) <= msecs(m_before.st_mtim)) {
        const qint64 later = msecs(m_before.st_mtim) + 1;
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = time_t(later / 1000);
        times[1].tv_nsec = long(later % 1000) * 1000000;
        ::utimensat(AT_FDCWD, file.constData(), times, 0);
    }
    ::close(m_fd);
    m_fd = -1;
}

} // namespace Arcavel
