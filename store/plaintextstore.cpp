// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/plaintextstore_p.h"

#include "store/servicename_p.h"
#include "store/settingslock_p.h"
#include "store/storefiles_p.h"

#include <QAtomicInt>
#include <QFile>
#include <QList>
#include <QLockFile>
#include <QPair>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Arcavel {

namespace {

QString typeKey(const QString &key)
{
    return key + QLatin1String("/type");
}

QString dataKey(const QString &key)
{
    return key + QLatin1String("/data");
}

// The type key of the entry whose data key is dataKey (K/data, or data at the top), made in one
// piece: "data" and "type" are of one length.
QString typeKeyOf(const QString &dataKey)
{
    QString key(dataKey.size(), Qt::Uninitialized);
    const auto stem = dataKey.size() - 4;
    QChar *out = std::copy(dataKey.constData(), dataKey.constData() + stem, key.data());
    for (const char c : {'t', 'y', 'p', 'e'})
        *out++ = QLatin1Char(c);
    return key;
}

// Whether a stored payload kind reads as Binary, as stringToMode() reads it: only its forms
// "Binary" and "2" do. Without a comparison of the whole string for the other kinds.
bool isBinaryMode(const QString &mode)
{
    switch (mode.size()) {
    case 1:
        return mode.at(0) == QLatin1Char('2');
    case 6:
        return mode == QLatin1String("Binary");
    default:
        return false;
    }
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

StoreOutcome outcomeOf(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return StoreOutcome::Done;
    case QSettings::AccessError:
        return StoreOutcome::AccessError;
    default:
        return StoreOutcome::FormatError;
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

// The job's own copies of a settings file, in a directory of this user's beside it
// (changeDirectoryOf()) that no other user can enter. The directory is made by the first change
// and stays, empty, while the file is there: making and removing it for every change would cost
// more than the rest of the job's file work on a journalling file system. Each copy gets a name
// that this process has never used: the QSettings objects of a process share what they read of
// a file by its name, and only a new name is surely read anew.
class PrivateCopies
{
public:
    explicit PrivateCopies(const QByteArray &settingsFile)
        : m_file(settingsFile), m_dir(changeDirectoryOf(settingsFile))
    {
        // What a process that died left in it is removed under the settings lock; without the
        // lock (the store on its own) it is removed here.
        m_made = ::mkdir(m_dir.constData(), 0700) == 0
                || (errno == EEXIST
                    && (emptyChangeDirectory(m_dir) || ::mkdir(m_dir.constData(), 0700) == 0));
    }
    ~PrivateCopies()
    {
        if (!m_made)
            return;
        // The names given out and not renamed away are all that can be in it (QSettings
        // removes its own lock and save files).
        bool emptied = true;
        for (const QByteArray &name : qAsConst(m_names)) {
            if (::unlink(name.constData()) != 0 && errno != ENOENT)
                emptied = false;
        }
        // Beside a file that the change removed, it goes as well; otherwise it stays, marked
        // empty for the jobs after this one, which then need not read it.
        struct stat info;
        if (::lstat(m_file.constData(), &info) != 0 && errno == ENOENT)
            removeOwnDirectory(m_dir);
        else if (emptied)
            markChangeDirectoryEmpty(m_dir);
    }
    Q_DISABLE_COPY(PrivateCopies)

    bool made() const { return m_made; }

    QByteArray newName() const
    {
        static QAtomicInt counter;
        m_names.append(m_dir + '/' + QByteArray::number(counter.fetchAndAddRelaxed(1)));
        return m_names.last();
    }

    // Renames from, a name given out, to to. A copy that QSettings did not rewrite (a change
    // that changed nothing) is still a second link of the file, and rename() leaves both names
    // of one file as they are: the name stays among those removed at the end.
    bool rename(const QByteArray &from, const QByteArray &to) const
    {
        if (::rename(from.constData(), to.constData()) != 0)
            return false;
        if (to != m_file)
            m_names.removeOne(from);
        return true;
    }

    // A copy of file (its status old) as a new name: a second link where the file system has
    // them, a copy of the bytes with the same permissions otherwise.
    QByteArray copyOf(const QByteArray &file, const struct stat &old) const
    {
        const QByteArray copy = newName();
        if (::link(file.constData(), copy.constData()) == 0)
            return copy;
        QByteArray bytes;
        if (!readWholeFile(file, &bytes))
            return QByteArray();
        const int fd = ::open(copy.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              old.st_mode & 0777);
        if (fd < 0)
            return QByteArray();
        qint64 written = 0;
        while (written < bytes.size()) {
            const ssize_t n
                    = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        return ::close(fd) == 0 && written == bytes.size() ? copy : QByteArray();
    }

private:
    QByteArray m_file;
    QByteArray m_dir;
    mutable QList<QByteArray> m_names;
    bool m_made = false;
};

} // namespace

class CheckedFile
{
public:
    QByteArray file;
    QSettings::Format format = QSettings::NativeFormat;
    // The file and the bytes that were parsed: another process's QSettings may write it
    // without the settings lock.
    struct stat seen = {};
    QByteArray bytes;
    // Declared before the settings on one of its copies, so that it outlives them.
    std::unique_ptr<PrivateCopies> copies;
    std::unique_ptr<QSettings> settings;
};

namespace {

// A fresh parse of the settings file (its status old) in that format, on a private copy; sets *copy
// to the settings object on it when copy is given. AccessError when no copy can be made.
StoreOutcome parseFresh(QSettings::Format format, const PrivateCopies &copies,
                        const QByteArray &file, bool exists, const struct stat &old,
                        std::unique_ptr<QSettings> *copy)
{
    QByteArray name = copies.newName();
    if (exists)
        name = copies.copyOf(file, old);
    if (name.isEmpty())
        return StoreOutcome::AccessError;
    auto settings = std::make_unique<QSettings>(QFile::decodeName(name), format);
    // QSettings parses a section when it is first needed: all keys are asked for.
    settings->allKeys();
    const StoreOutcome outcome = outcomeOf(settings->status());
    if (copy)
        *copy = std::move(settings);
    return outcome;
}

// Whether back, a fresh parse of what written wrote, holds the same keys and values.
bool sameContent(QSettings &written, QSettings &back, QStringList keys)
{
    QStringList backKeys = back.allKeys();
    if (back.status() != QSettings::NoError)
        return false;
    keys.sort();
    backKeys.sort();
    if (keys != backKeys)
        return false;
    for (const QString &key : qAsConst(keys)) {
        if (written.value(key) != back.value(key))
            return false;
    }
    return true;
}

// QSettings' own lock of the file while the change replaces it: a QSettings of another process
// that writes the file at the same time takes it too.
StoreOutcome takeQtLock(QLockFile *lock, const QString &lockFile, int waitMs)
{
    struct stat info;
    if (::lstat(QFile::encodeName(lockFile).constData(), &info) == 0
        && (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()))
        return StoreOutcome::QtLockNotUsable;
    if (lock->tryLock(waitMs))
        return StoreOutcome::Done;
    // One that cannot be made (a full disk, no directory) fails as the file's write would.
    return lock->error() == QLockFile::LockFailedError ? StoreOutcome::QtLockBusy
                                                       : StoreOutcome::AccessError;
}

// The change of entries on the file of settings (which has just been synced): with data, the
// one entry of entryKeys written, without, every entry of entryKeys removed.
StoreOutcome changeFile(QSettings *settings, const QStringList &entryKeys, const QByteArray *data,
                        JobPrivate::Mode mode, std::shared_ptr<CheckedFile> checked)
{
    bool planted = false;
    const QString followed = followSettingsLinks(settings->fileName(), &planted);
    if (planted)
        return StoreOutcome::PlantedLink;
    if (followed.isEmpty())
        return StoreOutcome::AccessError;
    // Qt's own lock is held from before the file is looked at until the new one is in place:
    // another process's plain QSettings, which takes no settings lock, cannot write the file
    // between the look and the rename and then lose its change to ours. The settings lock has
    // seen that it can be had: it is waited for only when such a QSettings writes just now.
    const QString qtLockFile = followed + QLatin1String(".lock");
    QLockFile qtLock(qtLockFile);
    const StoreOutcome locked = takeQtLock(&qtLock, qtLockFile, SettingsLock::TimeoutMs);
    if (locked != StoreOutcome::Done)
        return locked;
    const QByteArray file = QFile::encodeName(followed);
    struct stat old = {};
    const bool exists = ::lstat(file.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return StoreOutcome::AccessError;
    // The check's parse stands for the file only while it holds the same bytes: the caller's
    // sync just now, or another process's QSettings, which takes no settings lock, may have
    // written it since.
    QByteArray bytes;
    const bool reuse = checked && exists && checked->file == file
            && checked->format == settings->format() && sameFile(checked->seen, old)
            && checked->settings->thread() == QThread::currentThread()
            && readWholeFile(file, &bytes) && bytes == checked->bytes;
    std::unique_ptr<PrivateCopies> ownCopies;
    std::unique_ptr<QSettings> copy;
    if (reuse) {
        ownCopies = std::move(checked->copies);
        copy = std::move(checked->settings);
    }
    // Its private copies go before new ones are made in the same directory.
    checked.reset();
    if (!reuse) {
        ownCopies = std::make_unique<PrivateCopies>(file);
        if (!ownCopies->made())
            return StoreOutcome::AccessError;
        const StoreOutcome parsed
                = parseFresh(settings->format(), *ownCopies, file, exists, old, &copy);
        if (parsed != StoreOutcome::Done)
            return parsed;
    }
    const PrivateCopies &copies = *ownCopies;

    // The caller's group, if it left one open, holds the entries.
    const QString group = settings->group();
    for (const QString &key : entryKeys) {
        const QString entry = group.isEmpty() ? key : group + QLatin1Char('/') + key;
        if (data) {
            copy->setValue(typeKey(entry), QVariant(JobPrivate::modeToString(mode)));
            copy->setValue(dataKey(entry), QVariant(*data));
            continue;
        }
        // QSettings::remove() also takes everything below the key, and below K/type and
        // K/data lie the entries of the keys K/type/... and K/data/...: they are put back (and
        // removed in turn when they are among entryKeys too).
        const QList<QPair<QString, QVariant>> kept
                = valuesBelow(copy.get(), typeKey(entry)) + valuesBelow(copy.get(), dataKey(entry));
        copy->remove(typeKey(entry));
        copy->remove(dataKey(entry));
        for (const auto &value : kept)
            copy->setValue(value.first, value.second);
    }
    copy->sync();
    if (copy->status() != QSettings::NoError)
        return StoreOutcome::AccessError;
    const QStringList keys = copy->allKeys();

    QByteArray written;
    if (!keys.isEmpty()) {
        // QSettings renames its new file into place even when the last write into it failed (a
        // full disk, a file size limit), and reports success: what it wrote is read back under
        // a new name and compared.
        written = copies.newName();
        if (!copies.rename(QFile::encodeName(copy->fileName()), written))
            return StoreOutcome::AccessError;
        QSettings back(QFile::decodeName(written), settings->format());
        if (!sameContent(*copy, back, keys))
            return StoreOutcome::AccessError;
        if (exists)
            moveModificationTimePast(written, msecs(old.st_mtim));
    }

    // A file left without any value is removed rather than kept empty.
    if (keys.isEmpty())
        return !exists || ::unlink(file.constData()) == 0 || errno == ENOENT
                ? StoreOutcome::Done
                : StoreOutcome::AccessError;
    return copies.rename(written, file) ? StoreOutcome::Done : StoreOutcome::AccessError;
}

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
    const StoreOutcome read = outcomeOf(m_actualSettings->status());
    if (read != StoreOutcome::Done) {
        setOutcome(read, SettingsUse::Read);
        return found;
    }
    // Mostly every entry has two values and nothing else is there.
    found.reserve(keys.size() / 2);
    const QLatin1String dataSuffix("/data");
    for (const QString &full : keys) {
        // The empty key's values are "type" and "data" at the top.
        const bool top = full == QLatin1String("data");
        if (!top && !full.endsWith(dataSuffix))
            continue;
        const QVariant type = m_actualSettings->value(typeKeyOf(full));
        if (type.userType() != QMetaType::QString
            || m_actualSettings->value(full).userType() != QMetaType::QByteArray)
            continue;
        // As stringToMode() reads it, looked at in place.
        const bool binary = isBinaryMode(*static_cast<const QString *>(type.constData()));
        found.append({top ? QString() : full.left(full.size() - dataSuffix.size()),
                      binary ? JobPrivate::Binary : JobPrivate::Text});
    }
    // QSettings gives its keys sorted, so the entries mostly come sorted already; sorting them
    // anyway costs some 7 % of the walk at 1,000 entries.
    const auto byKey = [](const Entry &a, const Entry &b) { return a.key < b.key; };
    if (!std::is_sorted(found.cbegin(), found.cend(), byKey))
        std::sort(found.begin(), found.end(), byKey);
    setOutcome(StoreOutcome::Done, SettingsUse::Read);
    return found;
}

void PlainTextStore::write(const QString &key, const QByteArray &data, JobPrivate::Mode mode)
{
    change(QStringList {key}, &data, mode);
}

void PlainTextStore::remove(const QString &key)
{
    change(QStringList {key}, nullptr, JobPrivate::Text);
}

void PlainTextStore::remove(const QStringList &keys)
{
    if (keys.isEmpty()) {
        setError(NoError, QString());
        return;
    }
    change(keys, nullptr, JobPrivate::Text);
}

void PlainTextStore::change(const QStringList &keys, const QByteArray *data, JobPrivate::Mode mode)
{
    const SettingsUse use = data ? SettingsUse::Write : SettingsUse::Delete;
    // On settings that have failed already, the status after a sync would tell nothing about
    // this change; nothing is changed or synced, and the failure is reported.
    if (m_actualSettings->status() != QSettings::NoError) {
        setOutcome(outcomeOf(m_actualSettings->status()), use);
        return;
    }
    m_actualSettings->sync();
    if (m_actualSettings->status() != QSettings::NoError) {
        setOutcome(outcomeOf(m_actualSettings->status()), use);
        return;
    }
    std::shared_ptr<CheckedFile> checked;
    if (m_checked)
        checked = std::move(*m_checked);
    const StoreOutcome outcome = changeFile(m_actualSettings, keys, data, mode, std::move(checked));
    // Nothing is pending on the object: this sync only reads the file again, changed or not.
    m_actualSettings->sync();
    setOutcome(outcome, use);
}

StoreOutcome PlainTextStore::checkFile(const QString &fileName, QSettings::Format format,
                                       std::shared_ptr<CheckedFile> *checked)
{
    bool planted = false;
    const QString followed = followSettingsLinks(fileName, &planted);
    if (planted)
        return StoreOutcome::PlantedLink;
    if (followed.isEmpty())
        return StoreOutcome::AccessError;
    const QByteArray file = QFile::encodeName(followed);
    struct stat old;
    if (::lstat(file.constData(), &old) != 0)
        return errno == ENOENT ? StoreOutcome::Done : StoreOutcome::AccessError;
    if (!S_ISREG(old.st_mode))
        return StoreOutcome::AccessError;
    auto copies = std::make_unique<PrivateCopies>(file);
    if (!copies->made())
        return StoreOutcome::AccessError;
    auto kept = std::make_shared<CheckedFile>();
    // The bytes before and after the parse: only when they agree were they what was parsed.
    const bool before = checked && readWholeFile(file, &kept->bytes);
    std::unique_ptr<QSettings> copy;
    const StoreOutcome parsed = parseFresh(format, *copies, file, true, old, &copy);
    QByteArray after;
    if (parsed != StoreOutcome::Done || !before || ::lstat(file.constData(), &kept->seen) != 0
        || !sameFile(old, kept->seen) || !readWholeFile(file, &after) || after != kept->bytes)
        return parsed;
    kept->file = file;
    kept->format = format;
    kept->copies = std::move(copies);
    kept->settings = std::move(copy);
    *checked = std::move(kept);
    return parsed;
}

QVariant PlainTextStore::read(const QString &key)
{
    const QVariant value = m_actualSettings->value(key, QVariant());
    setOutcome(isMissing(value) ? StoreOutcome::EntryNotFound : StoreOutcome::Done,
               SettingsUse::Read);
    return value;
}

void PlainTextStore::setError(Error error, const QString &errorString)
{
    m_error = error;
    m_errorString = errorString;
}

void PlainTextStore::setOutcome(StoreOutcome outcome, SettingsUse use)
{
    setError(storeError(outcome), storeMessage(outcome, use));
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
