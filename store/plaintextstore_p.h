// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_PLAINTEXTSTORE_P_H
#define ARCAVEL_PLAINTEXTSTORE_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include "jobs/job_p.h"
#include "store/storeoutcome_p.h"

#include <QByteArray>
#include <QScopedPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace Arcavel {

// A fresh parse of a settings file kept from checkFile() for the change after it.
class CheckedFile;

// The stored half of an entry: for key K, the payload kind as K + "/type" (a QString, "Text"
// or "Binary") and the payload as K + "/data" (a QByteArray). Settings failures become the
// library's error codes and messages, which the backends pass on unchanged.
//
// Built on the stack of one backend step, on the thread of the settings object. With a settings
// object, every service given that object shares its key space; without one, each service gets
// settings of its own (serviceSettings(), servicename_p.h), which live as long as the store; the
// service must then be one that serviceSettings() accepts.
class PlainTextStore
{
public:
    // An entry as the settings hold it.
    struct Entry
    {
        QString key;
        JobPrivate::Mode mode;
    };

    PlainTextStore(const QString &service, QSettings *settings);
    ~PlainTextStore();

    // Every entry: each key K whose K/data holds a byte array and K/type a string, what a write
    // stores (for the empty key: data and type at the top); other values are not entries. Keys with
    // "/" come whole, spelt as QSettings spells them; sorted by key (QString's operator<). The mode
    // is read as readMode() reads it, without its log line. Sets the error fields from the settings
    // status: settings that cannot be read or parsed give no entries and AccessDenied or
    // OtherError. Missing settings hold none.
    QVector<Entry> entries();

    // Whether the data value exists; leaves the error fields alone.
    bool contains(const QString &key) const;
    // Empty, with EntryNotFound, when the value is missing.
    QByteArray readData(const QString &key);
    // Text, with EntryNotFound, when the value is missing.
    JobPrivate::Mode readMode(const QString &key);

    // A change reaches the settings file whole or not at all, and the settings object then
    // holds what the file holds, with nothing left to write. The object is synced first: what
    // the caller set on it and did not sync is written then, by QSettings as its own sync
    // would write it. The change itself is made on a private copy of the file (a settings
    // object of the same format on a file of its own beside it, so that QSettings writes it),
    // read back by a fresh settings object and compared, and renamed over the file under
    // QSettings' own lock; the object then reads the file again. A settings object that has
    // already failed is left untouched, and its failure is reported. remove() takes exactly the
    // two values of the entry: entries whose keys extend K (K/data/..., K/type/...) stay; a
    // file left with no values at all is removed. remove(keys) removes every entry of keys so,
    // in one change of the file; none at all changes nothing.
    void write(const QString &key, const QByteArray &data, JobPrivate::Mode mode);
    void remove(const QString &key);
    void remove(const QStringList &keys);

    // Whether a fresh parse of the file (not an object of this process that may have parsed it
    // already: QSettings reports a fault only to the first) finds no fault. Done for a file that
    // does not exist. With checked, a parse without fault is kept there for the change that
    // follows under the same settings lock (useChecked()), which then parses the file again
    // only when it has changed since; letting it go removes its private copy.
    static StoreOutcome checkFile(const QString &fileName, QSettings::Format format,
                                  std::shared_ptr<CheckedFile> *checked = nullptr);
    // The next change takes the parse in *checked, when it was made of the file as it is now
    // and on this thread.
    void useChecked(std::shared_ptr<CheckedFile> *checked) { m_checked = checked; }

    // Of the last call that set them; errorString() is null for NoError.
    Error error() const;
    QString errorString() const;

private:
    Q_DISABLE_COPY(PlainTextStore)

    QVariant read(const QString &key);
    void setError(Error error, const QString &errorString);
    // The one change of write() and remove(): with data, the one entry of keys is written,
    // else every entry of keys is removed.
    void change(const QStringList &keys, const QByteArray *data, JobPrivate::Mode mode);
    void setOutcome(StoreOutcome outcome, SettingsUse use);

    QScopedPointer<QSettings> m_localSettings;
    std::shared_ptr<CheckedFile> *m_checked = nullptr;
    QSettings *const m_actualSettings;
    QString m_errorString;
    Error m_error;
};

} // namespace Arcavel

// Moved as bytes when the vector grows, as its QString allows.
Q_DECLARE_TYPEINFO(Arcavel::PlainTextStore::Entry, Q_MOVABLE_TYPE);

#endif // ARCAVEL_PLAINTEXTSTORE_P_H
