// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/settingslock_p.h"

#include "store/storefiles_p.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Arcavel {

namespace {

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const struct stat &a, const struct stat &b)
{
    return sameFile(a, b) && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim)
            && sameTime(a.st_ctim, b.st_ctim);
}

// Beside the settings file. QSettings takes "<file>.lock" itself while it syncs.
QByteArray lockFileName(const QByteArray &settingsFileName)
{
    return settingsFileName + ".arcavel-lock";
}

// The directory of a settings file (its followed name), opened for the lock's work in it, and made
// when it is missing unless the file is known to be there; -1 when it cannot exist. Every name
// the lock uses is looked up in what was opened: the lock file, the leftovers and the settings
// file are then in one directory, whatever links on the way to it do meanwhile, and two
// spellings of one file take one lock.
int openDirectory(const QString &path, bool fileExists)
{
    const QByteArray directory = QFile::encodeName(path);
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(directory.constData(), flags);
    if (fd < 0 && errno == ENOENT && !fileExists && QDir().mkpath(path))
        fd = ::open(directory.constData(), flags);
    return fd;
}

// Opens and locks the lock file at path. It is never followed when it is a link, never waited on
// when it is a FIFO or device, and it must be the same file at path once it is locked: its owner
// may have replaced it while this process waited, or removed it with the settings file.
StoreOutcome openAndLock(int dirFd, const QByteArray &path, const QDeadlineTimer &deadline,
                         int *lockFd, bool *noLockFile)
{
    unsigned long pause = 1;
    for (;;) {
        struct stat seen;
        if (::fstatat(dirFd, path.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISREG(seen.st_mode))
            return StoreOutcome::LockNotRegular;
        // Close-on-exec: a child process must not keep the lock alive after the job.
        const int fd = ::openat(dirFd, path.constData(),
                                O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                0600);
        if (fd < 0) {
            const int failure = errno;
            if (failure == EINTR)
                continue;
            if (failure == ELOOP || failure == EISDIR || failure == ENXIO)
                return StoreOutcome::LockNotRegular;
            struct stat there;
            if (::fstatat(dirFd, path.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
                && (failure == EACCES || failure == EPERM || failure == EROFS || failure == ENOENT
                    || failure == ENOTDIR)) {
                *noLockFile = true;
                return StoreOutcome::AccessError;
            }
            return StoreOutcome::LockUnopenable;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return StoreOutcome::LockNotRegular;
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
            return failure == EWOULDBLOCK ? StoreOutcome::LockBusy : StoreOutcome::LockUnopenable;
        }
        struct stat now;
        if (::fstatat(dirFd, path.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(now, opened)) {
            *lockFd = fd;
            return StoreOutcome::Done;
        }
        // Removed or replaced since it was opened: whoever locks the file now at path would
        // not exclude this process.
        ::close(fd);
        if (deadline.hasExpired())
            return StoreOutcome::LockBusy;
    }
}

// QSettings' own lock file of settingsFile, when it is there: it must be a lock of this
// user's, which a change can take before the deadline (Qt removes a stale one on the way).
StoreOutcome checkQtLock(const QString &settingsFile, const QDeadlineTimer &deadline)
{
    const QString lockFile = settingsFile + QLatin1String(".lock");
    struct stat info;
    if (::lstat(QFile::encodeName(lockFile).constData(), &info) != 0)
        return StoreOutcome::Done;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return StoreOutcome::QtLockNotUsable;
    QLockFile lock(lockFile);
    if (lock.tryLock(int(qMin<qint64>(deadline.remainingTime(), INT_MAX)))) {
        lock.unlock();
        return StoreOutcome::Done;
    }
    return lock.error() == QLockFile::LockFailedError ? StoreOutcome::QtLockBusy
                                                      : StoreOutcome::QtLockNotUsable;
}

} // namespace

SettingsLock::SettingsLock(const QString &settingsFile, Purpose purpose, int timeoutMs)
    : m_before(), m_purpose(purpose)
{
    const bool reading = purpose == Purpose::Read;
    bool planted = false;
    bool missing = false;
    const QString followed = followSettingsLinks(settingsFile, &planted, &missing);
    if (planted) {
        m_outcome = StoreOutcome::PlantedLink;
        return;
    }
    // A read of a file that is not there has nothing to wait for and makes nothing.
    if (reading && !followed.isEmpty() && missing) {
        m_noFile = true;
        return;
    }
    // A read goes on only with a file, whose directory is there.
    if (!followed.isEmpty()) {
        // An absolute and clean name.
        const int slash = int(followed.lastIndexOf(QLatin1Char('/')));
        m_dirFd = openDirectory(slash > 0 ? followed.left(slash) : QStringLiteral("/"), reading);
        m_name = QFile::encodeName(followed.mid(slash + 1));
    }

    const QDeadlineTimer deadline(timeoutMs);
    int fd = -1;
    bool noLockFile = m_dirFd < 0;
    const StoreOutcome opened = noLockFile
            ? StoreOutcome::AccessError
            : openAndLock(m_dirFd, lockFileName(m_name), deadline, &fd, &noLockFile);
    if (noLockFile) {
        // Settings that nobody can write: a read changes nothing, so it needs no lock, and a
        // change fails as the settings would make it fail, before anything is touched.
        if (!reading)
            m_outcome = StoreOutcome::AccessError;
        closeDirectory();
        return;
    }
    if (opened != StoreOutcome::Done) {
        m_outcome = opened;
        closeDirectory();
        return;
    }
    m_fd = fd;
    if (!reading) {
        const StoreOutcome qtLock = checkQtLock(followed, deadline);
        if (qtLock != StoreOutcome::Done) {
            m_outcome = qtLock;
            release();
            return;
        }
    }
    m_hadFile = ::fstatat(m_dirFd, m_name.constData(), &m_before, 0) == 0;
    removeLeftovers(m_dirFd, m_name, !m_hadFile && errno == ENOENT);
}

SettingsLock::~SettingsLock()
{
    release();
    closeDirectory();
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
    const bool hasFile = ::fstatat(m_dirFd, m_name.constData(), &after, AT_SYMLINK_NOFOLLOW) == 0;
    if (m_hadFile && hasFile && !unchanged(m_before, after))
        moveModificationTimePast(m_dirFd, m_name, msecs(m_before.st_mtim));
    // Nothing left to lock: the lock file goes as well. A process waiting for it finds it
    // gone once it has it, and takes the lock again on a new one.
    if (!hasFile && errno == ENOENT)
        ::unlinkat(m_dirFd, lockFileName(m_name).constData(), 0);
    ::close(m_fd);
    m_fd = -1;
    closeDirectory();
}

void SettingsLock::closeDirectory()
{
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
}

} // namespace Arcavel
