// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/storefiles_p.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

QString followSettingsLinks(const QString &fileName, bool *planted, bool *missing)
{
    *planted = false;
    if (missing)
        *missing = false;
    // The system takes a path up to its first NUL: such a name stands for another file.
    if (fileName.contains(QChar(0)))
        return QString();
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
    struct stat now;
    if (::lstat(path.constData(), &now) != 0 || msecs(now.st_mtim) > afterMsecs)
        return;
    const qint64 later = afterMsecs + 1;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(later / 1000);
    times[1].tv_nsec = long(later % 1000) * 1000000;
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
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

void removeFilesIn(const QByteArray &dir)
{
    if (DIR *entries = ::opendir(dir.constData())) {
        while (const dirent *entry = ::readdir(entries)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                ::unlink((dir + '/' + name).constData());
        }
        ::closedir(entries);
    }
}

// A directory of this user's that nobody else may enter.
bool isPrivateDirectory(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

void removeOwnDirectory(const QByteArray &dir)
{
    struct stat info;
    if (::lstat(dir.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(dir.constData());
        return;
    }
    removeFilesIn(dir);
    ::rmdir(dir.constData());
}

bool emptyChangeDirectory(const QByteArray &dir)
{
    struct stat info;
    if (::lstat(dir.constData(), &info) != 0)
        return false;
    if (!isPrivateDirectory(info)) {
        removeOwnDirectory(dir);
        return false;
    }
    removeFilesIn(dir);
    return true;
}

void removeLeftovers(const QByteArray &settingsFile)
{
    const QByteArray keep = keepLinkOf(settingsFile);
    struct stat info;
    if (::lstat(keep.constData(), &info) == 0 && info.st_uid == ::geteuid())
        ::unlink(keep.constData());
    const QByteArray changes = changeDirectoryOf(settingsFile);
    // It stays beside the file between jobs, empty; beside no file it is not kept.
    if (emptyChangeDirectory(changes) && ::lstat(settingsFile.constData(), &info) != 0
        && errno == ENOENT)
        ::rmdir(changes.constData());
}

} // namespace Arcavel
