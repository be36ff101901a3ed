// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/settingslock_p.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifndef Q_OS_ANDROID
#include "android/host/hostlibraryhooks_p.h"
#endif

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

// The file that a settings file name stands for, whatever links lead to it, as QSettings writes
// it (its save file follows links); its directory is made when it is missing. Two spellings of
// one file give one name, and so one lock. Empty when the directory cannot exist, and for a name
// with a NUL, which the system would take for the shorter name before it (another file).
QString resolvedFile(const QString &fileName)
{
    if (fileName.contains(QChar(0)))
        return QString();
    QFileInfo file(fileName);
    // A chain of links longer than the system follows is left unresolved: QSettings fails there.
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    if (!QDir().mkpath(file.absolutePath()))
        return QString();
    const QString directory = QFileInfo(file.absolutePath()).canonicalFilePath();
    return directory.isEmpty() ? QString() : directory + QLatin1Char('/') + file.fileName();
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Opened { Locked, NoLockFile, Unusable, Unopenable, Busy };

// Opens and locks the lock file at path. It is never followed when it is a link, never waited on
// when it is a FIFO or device, and it must be the same file at path once it is locked: its owner
// may have replaced it while this process waited.
Opened openAndLock(const QByteArray &path, const QDeadlineTimer &deadline, int *lockFd)
{
    unsigned long pause = 1;
    for (;;) {
        struct stat seen;
        if (::lstat(path.constData(), &seen) == 0 && !S_ISREG(seen.st_mode))
            return Opened::Unusable;
        // Close-on-exec: a child process must not keep the lock alive after the job.
        const int fd = ::open(path.constData(),
                              O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                              0600);
        if (fd < 0) {
            const int failure = errno;
            if (failure == EINTR)
                continue;
            if (failure == ELOOP || failure == EISDIR || failure == ENXIO)
                return Opened::Unusable;
            struct stat there;
            if (::lstat(path.constData(), &there) != 0
                && (failure == EACCES || failure == EPERM || failure == EROFS || failure == ENOENT
                    || failure == ENOTDIR))
                return Opened::NoLockFile;
            return Opened::Unopenable;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return Opened::Unusable;
        }

        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK
               && !deadline.hasExpired()) {
            QThread::msleep(qMin<unsigned long>(pause, qMax<qint64>(1, deadline.remainingTime())));
            pause = qMin<unsigned long>(pause * 2, 50);
        }
        if (locked != 0) {
            const int failure = errno;
            ::close(fd);
            if (failure == EINTR)
                continue;
            return failure == EWOULDBLOCK ? Opened::Busy : Opened::Unopenable;
        }
        struct stat now;
        if (::lstat(path.constData(), &now) == 0 && sameFile(now, opened)) {
            *lockFd = fd;
            return Opened::Locked;
        }
        // Removed or replaced since it was opened: whoever locks the file now at path would
        // not exclude this process.
        ::close(fd);
        if (deadline.hasExpired())
            return Opened::Busy;
    }
}

// The full wait. Tests on the host shorten it through the host platform's test controls;
// everywhere else it is TimeoutMs.
int fullWaitMs()
{
#ifdef Q_OS_ANDROID
    return SettingsLock::TimeoutMs;
#else
    return ArcavelHost::settingsLockTimeoutMs(SettingsLock::TimeoutMs);
#endif
}

} // namespace

SettingsLock::SettingsLock(const QString &settingsFile, Purpose purpose, int timeoutMs)
    : m_settingsFile(resolvedFile(settingsFile)), m_before()
{
    const bool reading = purpose == Purpose::Read;
    const bool deleting = purpose == Purpose::Delete;

    int fd = -1;
    const Opened opened = m_settingsFile.isEmpty()
            ? Opened::NoLockFile
            : openAndLock(QFile::encodeName(lockFileName(m_settingsFile)),
                          QDeadlineTimer(timeoutMs == TimeoutMs ? fullWaitMs() : timeoutMs), &fd);
    switch (opened) {
    case Opened::Locked:
        break;
    case Opened::NoLockFile:
        // Settings that nobody can write: a read changes nothing, so it needs no lock, and a
        // change fails as the settings would make it fail, before anything is touched.
        if (reading)
            return;
        m_error = AccessDenied;
        m_errorString = deleting
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not delete data from settings: access error")
                : QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not store data in settings: access error");
        return;
    case Opened::Unusable:
        m_error = OtherError;
        m_errorString = QCoreApplication::translate(
                "Arcavel::SettingsLock",
                "Could not lock the settings: the lock file is not a regular file");
        return;
    case Opened::Unopenable:
        m_error = OtherError;
        m_errorString = QCoreApplication::translate(
                "Arcavel::SettingsLock",
                "Could not lock the settings: the lock file cannot be opened or locked");
        return;
    case Opened::Busy:
        m_error = OtherError;
        m_errorString = QCoreApplication::translate(
                "Arcavel::SettingsLock",
                "Could not lock the settings: another process holds the lock");
        return;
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
