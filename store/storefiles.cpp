// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/storefiles_p.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Arcavel {

qint64 msecs(const timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// Whether name is spelt as QFileInfo::absoluteFilePath() spells it: absolute, without an empty,
// "." or ".." part, and without "/" at the end. QSettings gives such names.
bool isCleanAbsolute(const QString &name)
{
    const QChar *c = name.constData();
    const auto size = name.size();
    if (size < 2 || c[0] != QLatin1Char('/') || c[size - 1] == QLatin1Char('/'))
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        if (c[i] != QLatin1Char('/'))
            continue;
        // The part after this slash: empty, "." or "..".
        qsizetype end = i + 1;
        while (end < size && c[end] != QLatin1Char('/') && end - i <= 3)
            ++end;
        const qsizetype length = end - i - 1;
        if (length == 0
            || (length <= 2 && c[i + 1] == QLatin1Char('.')
                && (length == 1 || c[i + 2] == QLatin1Char('.'))))
            return false;
    }
    return true;
}

} // namespace

QString followSettingsLinks(const QString &fileName, bool *planted, bool *missing)
{
    *planted = false;
    if (missing)
        *missing = false;
    // The system takes a path up to its first NUL: such a name stands for another file.
    if (fileName.contains(QChar(0)))
        return QString();
    // Mostly the name is clean and no link: one look at it then, without QFileInfo's work.
    if (isCleanAbsolute(fileName)) {
        struct stat link;
        if (::lstat(QFile::encodeName(fileName).constData(), &link) != 0) {
            if (missing)
                *missing = errno == ENOENT;
            return fileName;
        }
        if (!S_ISLNK(link.st_mode))
            return fileName;
    }
    QFileInfo file(fileName);
    for (int depth = 0; depth < 40; ++depth) {
        struct stat link;
        const QString path = file.absoluteFilePath();
        if (::lstat(QFile::encodeName(path).constData(), &link) != 0) {
            if (missing)
                *missing = errno == ENOENT;
            break;
        }
        if (!S_ISLNK(link.st_mode))
            break;
        struct stat directory;
        if (::stat(QFile::encodeName(file.absolutePath()).constData(), &directory) == 0
            && (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH)
            && link.st_uid != ::geteuid() && link.st_uid != directory.st_uid) {
            *planted = true;
            return QString();
        }
        file.setFile(file.symLinkTarget());
    }
    return file.absoluteFilePath();
}

void moveModificationTimePast(const QByteArray &path, qint64 afterMsecs)
{
    moveModificationTimePast(AT_FDCWD, path, afterMsecs);
}

void moveModificationTimePast(int dirFd, const QByteArray &path, qint64 afterMsecs)
{
    struct stat now;
    if (::fstatat(dirFd, path.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
        || msecs(now.st_mtim) > afterMsecs)
        return;
    const qint64 later = afterMsecs + 1;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(later / 1000);
    times[1].tv_nsec = long(later % 1000) * 1000000;
    ::utimensat(dirFd, path.constData(), times, AT_SYMLINK_NOFOLLOW);
}

bool readWholeFile(const QByteArray &path, QByteArray *bytes)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        bytes->resize(int(info.st_size) + 1); // one more: to see a file that grew
        qint64 total = 0;
        for (;;) {
            if (total == bytes->size())
                bytes->resize(bytes->size() * 2);
            const ssize_t got = ::read(fd, bytes->data() + total, size_t(bytes->size() - total));
            if (got == 0)
                break;
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = false;
                break;
            }
            total += got;
        }
        bytes->resize(int(total));
    }
    ::close(fd);
    return ok;
}

QByteArray changeDirectoryOf(const QByteArray &settingsFile)
{
    return settingsFile + ".arcavel-change";
}

QByteArray keepLinkOf(const QByteArray &settingsFile)
{
    return settingsFile + ".arcavel-keep";
}

namespace {

// The mode of a private directory of the changes that is marked empty, and of one that is not.
constexpr mode_t MarkedEmpty = S_IRWXU | S_ISVTX;
constexpr mode_t Unmarked = S_IRWXU;

// Removes the files in the open directory dirFd, read with the system call itself: the C
// library's listing costs two more calls and a buffer of tens of kilobytes. Whether nothing is
// left in it.
bool removeFilesIn(int dirFd)
{
    // The kernel's record of an entry (getdents64(2)), of which only the length and the name
    // are read.
    struct Record
    {
        quint64 inode;
        qint64 offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    alignas(8) char buffer[2048];
    bool emptied = true;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dirFd, buffer, sizeof buffer);
        if (got <= 0)
            return got == 0 && emptied;
        for (long at = 0; at < got;) {
            unsigned short length;
            std::memcpy(&length, buffer + at + offsetof(Record, length), sizeof length);
            const char *name = buffer + at + offsetof(Record, name);
            at += length;
            if ((name[0] != '.' || (name[1] != 0 && (name[1] != '.' || name[2] != 0)))
                && ::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT)
                emptied = false;
        }
    }
}

// A directory of this user's that nobody else may enter.
bool isPrivateDirectory(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The directory name in dirFd opened for listing, never through a link; -1 when it is not one.
int openDirectory(int dirFd, const QByteArray &name)
{
    return ::openat(dirFd, name.constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

void removeOwnDirectoryAt(int dirFd, const QByteArray &name)
{
    struct stat info;
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || info.st_uid != ::geteuid())
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(dirFd, name.constData(), 0);
        return;
    }
    const int dir = openDirectory(dirFd, name);
    if (dir >= 0) {
        removeFilesIn(dir);
        ::close(dir);
    }
    ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR);
}

// With mark, a directory emptied here is marked empty; without, its mark is taken away.
bool emptyChangeDirectoryAt(int dirFd, const QByteArray &name, bool mark)
{
    const int dir = openDirectory(dirFd, name);
    if (dir < 0) {
        // Something else than a directory: a file, a link, one that cannot be read.
        if (errno != ENOENT)
            removeOwnDirectoryAt(dirFd, name);
        return false;
    }
    // Looked at through what was opened: it cannot be swapped for another in between.
    struct stat info;
    const bool usable = ::fstat(dir, &info) == 0 && isPrivateDirectory(info);
    if (usable) {
        const mode_t mode = removeFilesIn(dir) && mark ? MarkedEmpty : Unmarked;
        if ((info.st_mode & 07777) != mode)
            ::fchmod(dir, mode);
    }
    ::close(dir);
    if (!usable)
        removeOwnDirectoryAt(dirFd, name);
    return usable;
}

} // namespace

void removeOwnDirectory(const QByteArray &dir)
{
    removeOwnDirectoryAt(AT_FDCWD, dir);
}

bool emptyChangeDirectory(const QByteArray &dir)
{
    return emptyChangeDirectoryAt(AT_FDCWD, dir, false);
}

void markChangeDirectoryEmpty(const QByteArray &dir)
{
    // Through what is opened: never a link that took the directory's place.
    const int fd = openDirectory(AT_FDCWD, dir);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && isPrivateDirectory(info))
        ::fchmod(fd, MarkedEmpty);
    ::close(fd);
}

void removeLeftovers(int dirFd, const QByteArray &settingsName, bool fileGone)
{
    const QByteArray keep = keepLinkOf(settingsName);
    struct stat info;
    if (::fstatat(dirFd, keep.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && info.st_uid == ::geteuid())
        ::unlinkat(dirFd, keep.constData(), 0);
    const QByteArray changes = changeDirectoryOf(settingsName);
    if (::fstatat(dirFd, changes.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return;
    // Marked by the change that used it last, which then ended as it should.
    if (!fileGone && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) == MarkedEmpty)
        return;
    // It stays beside the file between jobs, empty; beside no file it is not kept.
    if (emptyChangeDirectoryAt(dirFd, changes, !fileGone) && fileGone)
        ::unlinkat(dirFd, changes.constData(), AT_REMOVEDIR);
}

} // namespace Arcavel
