// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/plaintextstore_p.h"

#include "store/servicename_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Arcavel {

namespace {

const char *const Context = "Arcavel::PlainTextStore";

QString typeKey(const QString &key)
{
    return key + QLatin1String("/type");
}

QString dataKey(const QString &key)
{
    return key + QLatin1String("/data");
}

// Missing: no value, or one that holds a null string or byte array. Qt 5's QVariant::isNull()
// is true for all of these; Qt 6's only for the first.
bool isMissing(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

// Every value stored below key (key + "/..."), with its full key.
QList<QPair<QString, QVariant>> valuesBelow(QSettings *settings, const QString &key)
{
    QList<QPair<QString, QVariant>> values;
    settings->beginGroup(key);
    const QStringList children = settings->allKeys();
    settings->endGroup();
    for (const QString &child : children) {
        const QString fullKey = key + QLatin1Char('/') + child;
        values.append(qMakePair(fullKey, settings->value(fullKey)));
    }
    return values;
}

// The file QSettings writes for fileName: its save file follows links.
QString writtenFile(const QString &fileName)
{
    QFileInfo file(fileName);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.absoluteFilePath();
}

bool readAll(const QByteArray &path, QByteArray *bytes)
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

// Whether an INI file as QSettings writes it holds count keys and ends where it should. QSettings
// writes one line per key, each ending in a newline, besides "[section]" lines and empty ones
// (a newline inside a value is escaped). A file cut short while it was written lacks a line, or
// ends inside one.
bool isWhole(const QByteArray &bytes, int count)
{
    if (bytes.isEmpty())
        return count == 0;
    if (!bytes.endsWith('\n'))
        return false;
    int keys = 0;
    const char *line = bytes.constData();
    const char *const end = line + bytes.size();
    while (line < end) {
        const char *const newline
                = static_cast<const char *>(memchr(line, '\n', size_t(end - line)));
        if (newline != line && *line != '[' && !(newline == line + 1 && *line == '\r'))
            ++keys;
        line = newline + 1;
    }
    return keys == count;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

qint64 msecs(const timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// A change of settings that either reaches the file whole or leaves the file as it was.
//
// QSettings writes a new file and renames it over the old one, but it misses the failure of the
// last write into the new file (a full disk, a file size limit): the file is then cut short, and
// its status says nothing. So the old file is kept through a second name (a hard link) until the
// new one has been read back and found whole, and renamed back into place otherwise. Where no
// hard link can be made, a copy in memory stands in for it.
//
// Settings that have failed are not changed at all. A file that QSettings cannot parse would be
// rewritten without what it could not parse: the settings lock refuses changes to one before a
// job begins, and should QSettings find the fault only while it writes, the old file is put
// back as well.
class SettingsChange
{
public:
    explicit SettingsChange(QSettings *settings) : m_settings(settings)
    {
        if (m_settings->status() != QSettings::NoError)
            return;
        m_ready = true;
        // Other formats are unknown here; on this platform the native one is INI.
        if (m_settings->format() != QSettings::IniFormat
            && m_settings->format() != QSettings::NativeFormat)
            return;
        m_file = QFile::encodeName(m_settings->fileName());
        m_checked = true;
        if (!m_settings->group().isEmpty())
            m_wholeFile.reset(new QSettings(m_settings->fileName(), m_settings->format()));
        bool exists = ::lstat(m_file.constData(), &m_old) == 0;
        if (exists && S_ISLNK(m_old.st_mode)) {
            m_file = QFile::encodeName(writtenFile(m_settings->fileName()));
            exists = ::lstat(m_file.constData(), &m_old) == 0;
        }
        if (!exists)
            return;
        m_hadFile = true;
        m_keep = m_file + ".arcavel-keep";
        // A second name left by a run that died is taken away first.
        if (::link(m_file.constData(), m_keep.constData()) == 0
            || (errno == EEXIST && ::unlink(m_keep.constData()) == 0
                && ::link(m_file.constData(), m_keep.constData()) == 0))
            m_kept = true;
        else if (!readAll(m_file, &m_oldBytes))
            m_ready = false;
    }
    ~SettingsChange()
    {
        if (m_kept)
            ::unlink(m_keep.constData());
    }
    Q_DISABLE_COPY(SettingsChange)

    // False: the settings have failed or cannot be kept; change nothing.
    bool ready() const { return m_ready; }

    // Syncs the change made on the settings; false when it did not reach the file whole, which
    // is then as before.
    bool commit()
    {
        m_settings->sync();
        if (m_settings->status() != QSettings::NoError) {
            // QSettings keeps a change it could not write, to write it with its next sync; the
            // object is to hold what the file holds instead.
            if (m_checked)
                restore(false);
            undo();
            return false;
        }
        if (!m_checked)
            return true;
        QByteArray bytes;
        struct stat now;
        // Settings that hold nothing may have no file at all.
        if (::lstat(m_file.constData(), &now) != 0
                    ? errno == ENOENT && keyCount() == 0
                    : readAll(m_file, &bytes) && isWhole(bytes, keyCount()))
            return true;
        // QSettings took the change for written: it reads the old file again.
        restore(true);
        return false;
    }

    // Notes the value of key, for undo().
    void remember(const QString &key) { m_earlier.append(qMakePair(key, m_settings->value(key))); }

private:
    // Every key that the settings object has just written. allKeys() answers for its current
    // group only; the application may have left one open, and then another object on the same
    // file, made before the change, answers: within a process the objects on one file share
    // what they know of it. Neither object reads the file again here.
    int keyCount() const
    {
        return m_wholeFile ? m_wholeFile->allKeys().size() : m_settings->allKeys().size();
    }

    // Puts back in the settings object the values remember() noted.
    void undo()
    {
        for (const auto &earlier : qAsConst(m_earlier)) {
            if (earlier.second.isValid()) {
                m_settings->setValue(earlier.first, earlier.second);
                continue;
            }
            // remove() takes what lies below the key as well: that is put back.
            const QList<QPair<QString, QVariant>> below = valuesBelow(m_settings, earlier.first);
            m_settings->remove(earlier.first);
            for (const auto &value : below)
                m_settings->setValue(value.first, value.second);
        }
    }

    void restore(bool reread)
    {
        struct stat now = {};
        const bool changed = ::lstat(m_file.constData(), &now) != 0 || !sameFile(now, m_old);
        if (!changed)
            return;
        if (!m_hadFile) {
            ::unlink(m_file.constData());
        } else if (m_kept) {
            if (::rename(m_keep.constData(), m_file.constData()) == 0)
                m_kept = false;
        } else {
            // Flushed before the commit, which would miss the failure of its own flush.
            QSaveFile file(QFile::decodeName(m_file));
            if (file.open(QIODevice::WriteOnly) && file.write(m_oldBytes) == m_oldBytes.size()
                && file.flush())
                file.commit();
            else
                file.cancelWriting();
        }
        // The settings object takes the file for the one it wrote as long as its size and
        // modification time (in milliseconds) are the same; then it would keep the change.
        struct stat back;
        if (::lstat(m_file.constData(), &back) == 0 && back.st_size == now.st_size
            && msecs(back.st_mtim) == msecs(now.st_mtim)) {
            const qint64 later = msecs(now.st_mtim) + 1;
            timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = time_t(later / 1000);
            times[1].tv_nsec = long(later % 1000) * 1000000;
            ::utimensat(AT_FDCWD, m_file.constData(), times, AT_SYMLINK_NOFOLLOW);
        }
        if (reread)
            m_settings->sync();
    }

    QSettings *const m_settings;
    QScopedPointer<QSettings> m_wholeFile;
    QByteArray m_file;
    QByteArray m_keep;
    QByteArray m_oldBytes;
    struct stat m_old = {};
    bool m_ready = false;
    bool m_checked = false;
    bool m_hadFile = false;
    bool m_kept = false;
    QList<QPair<QString, QVariant>> m_earlier;
};

} // namespace

PlainTextStore::PlainTextStore(const QString &service, QSettings *settings)
    : m_localSettings(settings ? nullptr : serviceSettings(service).release()),
      m_actualSettings(settings ? settings : m_localSettings.data()),
      m_error(NoError)
{ }

PlainTextStore::~PlainTextStore() = default;

bool PlainTextStore::contains(const QString &key) const
{
    // An entry exists when its payload does; a missing kind reads as Text.
    return m_actualSettings->contains(dataKey(key));
}

QByteArray PlainTextStore::readData(const QString &key)
{
    return read(dataKey(key)).toByteArray();
}

JobPrivate::Mode PlainTextStore::readMode(const QString &key)
{
    return JobPrivate::stringToMode(read(typeKey(key)).toString());
}

QVector<PlainTextStore::Entry> PlainTextStore::entries()
{
    const QStringList keys = m_actualSettings->allKeys();
    QVector<Entry> found;
    switch (m_actualSettings->status()) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        setError(AccessDenied,
                 QCoreApplication::translate("Arcavel::PlainTextStore",
                                             "Could not read data from settings: access error"));
        return found;
    default:
        setError(OtherError,
                 QCoreApplication::translate("Arcavel::PlainTextStore",
                                             "Could not read data from settings: format error"));
        return found;
    }
    const QLatin1String dataSuffix("/data");
    for (const QString &full : keys) {
        if (!full.endsWith(dataSuffix))
            continue;
        const QString key = full.left(full.size() - dataSuffix.size());
        const QVariant type = m_actualSettings->value(typeKey(key));
        if (type.userType() != QMetaType::QString
            || m_actualSettings->value(full).userType() != QMetaType::QByteArray)
            continue;
        // As stringToMode() reads it: only the forms of Binary are Binary.
        const QString mode = type.toString();
        const bool binary = mode == QLatin1String("Binary") || mode == QLatin1String("2");
        found.append({key, binary ? JobPrivate::Binary : JobPrivate::Text});
    }
    std::sort(found.begin(), found.end(),
              [](const Entry &a, const Entry &b) { return a.key < b.key; });
    setError(NoError, QString());
    return found;
}

void PlainTextStore::write(const QString &key, const QByteArray &data, JobPrivate::Mode mode)
{
    const char *const accessError = QT_TRANSLATE_NOOP(
            "Arcavel::PlainTextStore", "Could not store data in settings: access error");
    const char *const formatError = QT_TRANSLATE_NOOP(
            "Arcavel::PlainTextStore", "Could not store data in settings: format error");
    // On settings that have failed already, the status after a sync would tell nothing about
    // this write; store nothing and report the failure.
    if (m_actualSettings->status() == QSettings::NoError) {
        SettingsChange change(m_actualSettings);
        if (change.ready()) {
            change.remember(typeKey(key));
            change.remember(dataKey(key));
            m_actualSettings->setValue(typeKey(key), QVariant(JobPrivate::modeToString(mode)));
            m_actualSettings->setValue(dataKey(key), QVariant(data));
            if (!change.commit() && m_actualSettings->status() == QSettings::NoError) {
                setError(AccessDenied, QCoreApplication::translate(Context, accessError));
                return;
            }
        } else if (m_actualSettings->status() == QSettings::NoError) {
            setError(AccessDenied, QCoreApplication::translate(Context, accessError));
            return;
        }
    }
    setErrorFromStatus(accessError, formatError);
}

void PlainTextStore::remove(const QString &key)
{
    const char *const accessError = QT_TRANSLATE_NOOP(
            "Arcavel::PlainTextStore", "Could not delete data from settings: access error");
    const char *const formatError = QT_TRANSLATE_NOOP(
            "Arcavel::PlainTextStore", "Could not delete data from settings: format error");
    if (m_actualSettings->status() == QSettings::NoError) {
        SettingsChange change(m_actualSettings);
        if (change.ready()) {
            change.remember(typeKey(key));
            change.remember(dataKey(key));
            // QSettings::remove() also takes everything below the key, and below K/type and
            // K/data lie the entries of the keys K/type/... and K/data/...: they are put back.
            const QList<QPair<QString, QVariant>> kept = valuesBelow(m_actualSettings, typeKey(key))
                    + valuesBelow(m_actualSettings, dataKey(key));
            m_actualSettings->remove(typeKey(key));
            m_actualSettings->remove(dataKey(key));
            for (const auto &value : kept)
                m_actualSettings->setValue(value.first, value.second);
            if (!change.commit() && m_actualSettings->status() == QSettings::NoError) {
                setError(AccessDenied, QCoreApplication::translate(Context, accessError));
                return;
            }
        } else if (m_actualSettings->status() == QSettings::NoError) {
            setError(AccessDenied, QCoreApplication::translate(Context, accessError));
            return;
        }
    }
    setErrorFromStatus(accessError, formatError);
}

QVariant PlainTextStore::read(const QString &key)
{
    const QVariant value = m_actualSettings->value(key, QVariant());
    if (isMissing(value))
        setError(EntryNotFound,
                 QCoreApplication::translate("Arcavel::PlainTextStore", "Entry not found"));
    else
        setError(NoError, QString());
    return value;
}

void PlainTextStore::setError(Error error, const QString &errorString)
{
    m_error = error;
    m_errorString = errorString;
}

void PlainTextStore::setErrorFromStatus(const char *accessErrorText, const char *formatErrorText)
{
    switch (m_actualSettings->status()) {
    case QSettings::NoError:
        setError(NoError, QString());
        break;
    case QSettings::AccessError:
        setError(AccessDenied, QCoreApplication::translate(Context, accessErrorText));
        break;
    default:
        setError(OtherError, QCoreApplication::translate(Context, formatErrorText));
        break;
    }
}

Error PlainTextStore::error() const
{
    return m_error;
}

QString PlainTextStore::errorString() const
{
    return m_errorString;
}

} // namespace Arcavel
