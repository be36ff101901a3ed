// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/plaintextstore_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Arcavel;

namespace {

// Checks the store that keeps payloads unencrypted in a QSettings object, as two values per entry:
// key/data and key/type. The tests write, read and remove entries through the store, then open
// settings of their own to look at the values, their types and the full list of keys. Error tests
// take a settings object from failingSettings(), which breaks the file either before or after it
// is loaded, and compare the store's error fields with the expected code and message.
// initTestCase() must come first, since it redirects the default settings location and registers
// the line format those failures need.
const QString Key = QStringLiteral("mail/alice@example.org");

// A line-based settings format ("key=value") whose reader rejects any file starting with
// "corrupt": the way to a real QSettings::FormatError.
bool readLines(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray content = device.readAll();
    if (content.startsWith("corrupt"))
        return false;
    for (const QByteArray &line : content.split('\n')) {
        // The line is split at its first "=", so a value may contain more of them.
        const int equals = line.indexOf('=');
        // Skips lines without "=" and lines with an empty key, including the empty piece that
        // split() leaves after the final newline.
        if (equals > 0)
            map.insert(QString::fromUtf8(line.left(equals)),
                       QString::fromUtf8(line.mid(equals + 1)));
    }
    return true;
}

bool writeLines(QIODevice &device, const QSettings::SettingsMap &map)
{
    // Values are flattened to text, so a byte array comes back as a string. The tests that need
    // stored types use the INI format instead.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        device.write(it.key().toUtf8() + '=' + it.value().toString().toUtf8() + '\n');
    return true;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Opening for writing truncates an existing file, and the file is closed when the function
    // returns, so a QSettings created or synced afterwards sees the full content. A failed open or
    // a short write gives false.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Translates in the store's own context, so the expected text matches what the store reports even
// if a translation is installed.
QString storeMessage(const char *text)
{
    return QCoreApplication::translate("Arcavel::PlainTextStore", text);
}

} // namespace

// These types appear as data columns below, which requires them to be known to the meta-type
// system.
Q_DECLARE_METATYPE(JobPrivate::Mode)
Q_DECLARE_METATYPE(Arcavel::Error)

class tst_PlainTextStore : public QObject
{
    Q_OBJECT
public:
    // Q_ENUM makes the values usable as test data and printable by name when a check fails.
    enum Operation { Write, Remove };
    Q_ENUM(Operation)
    enum Failure {
        DirectoryWhereTheFileShouldBe, // fails on loading
        CorruptOnLoading,
        DirectoryTurnedIntoRegularFile, // loads, then fails on the sync
        // Also loads properly; the sync then finds content that the reader rejects.
        CorruptedBeforeTheSync,
    };
    Q_ENUM(Failure)

private Q_SLOTS:
    void initTestCase();

    void writeThenRead_data();
    void writeThenRead();
    void writeOverwritesAndRemoveTakesOnlyTheEntry();
    void removeSparesEntriesBelowIt_data();
    void removeSparesEntriesBelowIt();
    void entryIsJudgedByItsData();
    void errorFieldsFollowTheLastCall();
    void valuesHoldingNothingAreMissing_data();
    void valuesHoldingNothingAreMissing();
    void defaultSettingsArePerService();
    void givenSettingsAreSharedAcrossServices();
    void unwritableSettings_data();
    void unwritableSettings();
    void writeWithTheApplicationsGroupOpen();

private:
    // Returns null if the broken state could not be set up, so a failed preparation is not
    // mistaken for a failure of the store.
    std::unique_ptr<QSettings> failingSettings(Failure failure, const QTemporaryDir &dir);

    // A member, so the directory lasts for the whole run and the environment variable never names
    // a deleted one.
    QTemporaryDir m_configHome;
    // Invalid until initTestCase() registers the format, because the number is handed out at run
    // time.
    QSettings::Format m_linesFormat = QSettings::InvalidFormat;
};

void tst_PlainTextStore::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    // Before the first QSettings that is named after an organization: QSettings reads the
    // location once.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    // Registration is process-wide and can fail, in which case the format stays invalid and the
    // check below stops the run.
    m_linesFormat = QSettings::registerFormat(QStringLiteral("lines"), readLines, writeLines);
    QVERIFY(m_linesFormat != QSettings::InvalidFormat);
}

void tst_PlainTextStore::writeThenRead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<JobPrivate::Mode>("mode");
    QTest::addColumn<QString>("type");

    // Bytes 0 to 255 once each, to show that NULs, newlines and bytes that are not valid UTF-8
    // survive the INI file.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));

    QTest::newRow("text") << "alice" << QByteArray("s\xc3\xa9same") << JobPrivate::Text << "Text";
    // The slash in the key makes "mail" a settings group, so the entry is stored one level deeper.
    QTest::newRow("binary, every byte value, key with groups")
            << Key << allBytes << JobPrivate::Binary << "Binary";
    // Empty but not null: an entry without content is still an entry and must be found again.
    QTest::newRow("empty payload") << "empty" << QByteArray("") << JobPrivate::Binary << "Binary";
}

void tst_PlainTextStore::writeThenRead()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, data);
    QFETCH(JobPrivate::Mode, mode);
    QFETCH(QString, type);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("entries.ini"));
    {
        // The block ends the life of both the store and the settings object before the file is
        // opened again below.
        QSettings settings(path, QSettings::IniFormat);
        PlainTextStore store(QStringLiteral("mail"), &settings);
        store.write(key, data, mode);
        QCOMPARE(store.error(), NoError);
        QVERIFY(store.errorString().isNull());
    }

    // The file as the next run finds it: two values, a string and a byte array.
    QSettings fresh(path, QSettings::IniFormat);
    QStringList keys = fresh.allKeys();
    keys.sort();
    // Exactly two keys may exist, in sorted order, so any extra bookkeeping value would fail here.
    QCOMPARE(keys, (QStringList {key + "/data", key + "/type"}));
    const QVariant storedType = fresh.value(key + "/type");
    QCOMPARE(storedType.userType(), int(QMetaType::QString));
    QCOMPARE(storedType.toString(), type);
    const QVariant storedData = fresh.value(key + "/data");
    // The type is checked as well as the content, because toByteArray() would convert a string
    // silently.
    QCOMPARE(storedData.userType(), int(QMetaType::QByteArray));
    QCOMPARE(storedData.toByteArray(), data);

    // Reads through a second store on newly opened settings, so nothing the first store remembered
    // can help.
    PlainTextStore store(QStringLiteral("mail"), &fresh);
    QVERIFY(store.contains(key));
    QCOMPARE(store.readData(key), data);
    QCOMPARE(store.readMode(key), mode);
    QCOMPARE(store.error(), NoError);
    QVERIFY(store.errorString().isNull());
}

void tst_PlainTextStore::writeOverwritesAndRemoveTakesOnlyTheEntry()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("entries.ini"));
    QSettings settings(path, QSettings::IniFormat);
    // A foreign value inside the entry's own group. It shows whether remove() deletes just the two
    // values or the whole group.
    settings.setValue(Key + "/note", QStringLiteral("kept"));
    settings.setValue(QStringLiteral("other/data"), QByteArray("other"));

    PlainTextStore store(QStringLiteral("mail"), &settings);
    store.write(Key, QByteArray("\x01\x02", 2), JobPrivate::Binary);
    // The second write differs in both data and mode, so a leftover of either from the first would
    // be noticed.
    store.write(Key, QByteArray("second"), JobPrivate::Text);
    {
        const QSettings fresh(path, QSettings::IniFormat);
        QCOMPARE(fresh.value(Key + "/type").toString(), QStringLiteral("Text"));
        QCOMPARE(fresh.value(Key + "/data").toByteArray(), QByteArray("second"));
    }

    store.remove(Key);
    QCOMPARE(store.error(), NoError);
    QVERIFY(store.errorString().isNull());
    {
        const QSettings fresh(path, QSettings::IniFormat);
        QVERIFY(!fresh.contains(Key + "/type"));
        QVERIFY(!fresh.contains(Key + "/data"));
        // The note lies next to the removed values under the same key and must survive.
        QCOMPARE(fresh.value(Key + "/note").toString(), QStringLiteral("kept"));
        QCOMPARE(fresh.value(QStringLiteral("other/data")).toByteArray(), QByteArray("other"));
    }

    // Removing an entry that does not exist is no error.
    store.remove(QStringLiteral("never written"));
    QCOMPARE(store.error(), NoError);
    QVERIFY(store.errorString().isNull());
}

void tst_PlainTextStore::removeSparesEntriesBelowIt_data()
{
    QTest::addColumn<QString>("removed");

    // Entries whose keys extend another's by "/data" or "/type" are stored below that entry's
    // own values: x/data is a value of x and the group of the entry x/data.
    for (const char *key : {"x", "x/data", "x/type", "x/data/data", "x/type/type"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void tst_PlainTextStore::removeSparesEntriesBelowIt()
{
    QFETCH(QString, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("entries.ini"));
    const QStringList keys {"x", "x/data", "x/type", "x/data/data", "x/type/type"};
    // The payload is derived from the key, for example "of x/data" for x/data, so a value that
    // ends up under the wrong entry is recognized.
    const auto payload = [](const QString &key) { return QByteArray("of ") + key.toUtf8(); };
    {
        QSettings settings(path, QSettings::IniFormat);
        // A value belonging to no entry, inside the group that x/data shares with x's own data.
        settings.setValue(QStringLiteral("x/data/note"), QStringLiteral("kept"));
        PlainTextStore store(QStringLiteral("mail"), &settings);
        for (const QString &key : keys) {
            // Keys ending in "type" are stored as Text and the others as Binary, so a mixed-up
            // mode shows as well as mixed-up data.
            store.write(key, payload(key),
                        key.endsWith(QLatin1String("type")) ? JobPrivate::Text
                                                            : JobPrivate::Binary);
            QCOMPARE(store.error(), NoError);
        }
        // QSettings::remove() also takes everything below the key it is given. Removing x deletes
        // the value x/data, yet x/data/data and x/data/type belong to the entry x/data and must
        // still be there afterwards.
        store.remove(removed);
        QCOMPARE(store.error(), NoError);
        QVERIFY(store.errorString().isNull());
        QVERIFY(!store.contains(removed));
    }

    QSettings fresh(path, QSettings::IniFormat);
    PlainTextStore store(QStringLiteral("mail"), &fresh);
    // Collects the complete expected listing: the note plus two values for each of the four
    // remaining entries, nine keys in all.
    QStringList expectedKeys {QStringLiteral("x/data/note")};
    for (const QString &key : keys) {
        if (key == removed) {
            QVERIFY2(!store.contains(key), qPrintable(key));
            continue;
        }
        expectedKeys << key + "/type" << key + "/data";
        QVERIFY2(store.contains(key), qPrintable(key));
        QCOMPARE(store.readData(key), payload(key));
        QCOMPARE(store.readMode(key),
                 key.endsWith(QLatin1String("type")) ? JobPrivate::Text : JobPrivate::Binary);
        // Values spared by a removal must also keep their type, not just their content.
        QCOMPARE(fresh.value(key + "/data").userType(), int(QMetaType::QByteArray));
    }
    QCOMPARE(fresh.value(QStringLiteral("x/data/note")).toString(), QStringLiteral("kept"));
    QStringList stored = fresh.allKeys();
    stored.sort();
    expectedKeys.sort();
    // Comparing the full listing catches leftovers of the removed entry as well as keys that
    // should not have been created.
    QCOMPARE(stored, expectedKeys);
}

void tst_PlainTextStore::entryIsJudgedByItsData()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("entries.ini")), QSettings::IniFormat);
    // A type without data does not make an entry.
    settings.setValue(QStringLiteral("type only/type"), QStringLiteral("Binary"));
    settings.setValue(QStringLiteral("data only/data"), QByteArray("payload"));
    PlainTextStore store(QStringLiteral("mail"), &settings);

    QVERIFY(!store.contains(QStringLiteral("type only")));
    QVERIFY(store.contains(QStringLiteral("data only")));

    // Has to be announced before the call that logs it. The test also fails if the message does
    // not come, so this confirms that the absent type reaches the mode conversion as an empty
    // string.
    QTest::ignoreMessage(QtCriticalMsg, "Unexpected mode string ''");
    QCOMPARE(store.readMode(QStringLiteral("data only")), JobPrivate::Text);
    // readMode() reports the absent type even though contains() has just found the entry, because
    // contains() looks at the data alone.
    QCOMPARE(store.error(), EntryNotFound);
    QCOMPARE(store.errorString(), storeMessage("Entry not found"));
}

void tst_PlainTextStore::errorFieldsFollowTheLastCall()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("entries.ini")), QSettings::IniFormat);
    settings.setValue(Key + "/type", QStringLiteral("Binary"));
    settings.setValue(Key + "/data", QByteArray("payload"));
    PlainTextStore store(QStringLiteral("mail"), &settings);
    const QString missing = QStringLiteral("missing");

    QVERIFY(store.readData(missing).isEmpty());
    QCOMPARE(store.error(), EntryNotFound);
    // Compared with the literal text and not with storeMessage(), which pins the wording itself.
    QCOMPARE(store.errorString(), QStringLiteral("Entry not found"));

    QVERIFY(store.contains(Key));
    // contains() succeeds but leaves the earlier error in place; it does not touch the error
    // fields.
    QCOMPARE(store.error(), EntryNotFound);

    QCOMPARE(store.readMode(Key), JobPrivate::Binary);
    // A successful read clears both fields, the code and the text.
    QCOMPARE(store.error(), NoError);
    QVERIFY(store.errorString().isNull());

    // Brings the error back, so that the write below has something to clear.
    QVERIFY(store.readData(missing).isEmpty());
    store.write(missing, QByteArray("now there"), JobPrivate::Text);
    QCOMPARE(store.error(), NoError);
    QVERIFY(store.errorString().isNull());
}

// Values as a settings object holds them before they reach a file (a file gives back an empty
// array or string, never a null one). The same whichever Qt the library is built with.
void tst_PlainTextStore::valuesHoldingNothingAreMissing_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("missing");
    // Null means that there is no value, while empty is a valid payload. The rows cover both for
    // byte arrays and strings.
    QTest::newRow("null byte array") << QVariant(QByteArray()) << true;
    QTest::newRow("null string") << QVariant(QString()) << true;
    QTest::newRow("empty byte array") << QVariant(QByteArray("")) << false;
    QTest::newRow("empty string") << QVariant(QStringLiteral("")) << false;
}

void tst_PlainTextStore::valuesHoldingNothingAreMissing()
{
    QFETCH(QVariant, value);
    QFETCH(bool, missing);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("entries.ini")), QSettings::IniFormat);
    settings.setValue(Key + "/data", value);
    PlainTextStore store(QStringLiteral("mail"), &settings);

    // The returned data is empty in all four rows, so only the error fields tell a missing value
    // from an empty one.
    QVERIFY(store.readData(Key).isEmpty());
    QCOMPARE(store.error(), missing ? EntryNotFound : NoError);
    QCOMPARE(store.errorString().isNull(), !missing);
}

void tst_PlainTextStore::defaultSettingsArePerService()
{
    const QString service = QStringLiteral("arcavel-test-mail");
    {
        // With null the store uses settings of its own, which are named after the service.
        PlainTextStore store(service, nullptr);
        store.write(Key, QByteArray("secret"), JobPrivate::Binary);
        QCOMPARE(store.error(), NoError);
    }

    // Organization = service, no application name: one file named after the service.
    const QString file = m_configHome.filePath(service + ".conf");
    // On failure the message lists what the configuration directory holds instead.
    QVERIFY2(QFileInfo(file).isFile(),
             qPrintable(QDir(m_configHome.path())
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                                .join(' ')));
    const QSettings fresh(file, QSettings::IniFormat);
    QCOMPARE(fresh.value(Key + "/type").toString(), QStringLiteral("Binary"));
    QCOMPARE(fresh.value(Key + "/data").toByteArray(), QByteArray("secret"));

    // A new store for the same service finds the entry, while a store for another service looks in
    // its own file and does not.
    QVERIFY(PlainTextStore(service, nullptr).contains(Key));
    QVERIFY(!PlainTextStore(QStringLiteral("arcavel-test-chat"), nullptr).contains(Key));
}

void tst_PlainTextStore::givenSettingsAreSharedAcrossServices()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shared.ini"));
    QSettings shared(path, QSettings::IniFormat);

    // The store is a temporary and is gone after this statement. The settings object stays with
    // the test and is used again below.
    PlainTextStore(QStringLiteral("mail"), &shared).write(Key, QByteArray("one"), JobPrivate::Text);
    PlainTextStore chat(QStringLiteral("chat"), &shared);
    // The chat store sees what the mail store wrote: with settings passed in, the service name
    // separates nothing, and equal keys collide.
    QVERIFY(chat.contains(Key));
    QCOMPARE(chat.readData(Key), QByteArray("one"));

    // The service is part of no settings key.
    QStringList keys = QSettings(path, QSettings::IniFormat).allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList {Key + "/data", Key + "/type"}));
}

// Builds a settings object that is broken, or about to break, in the requested way. Which of the
// two it is depends on whether the file is damaged before or after QSettings reads it in its
// constructor.
std::unique_ptr<QSettings>
tst_PlainTextStore::failingSettings(Failure failure, const QTemporaryDir &dir)
{
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString path = folder + QStringLiteral("/entries");
    // The entry in the line format, as readLines() expects it: one line for the type and one for
    // the data.
    const QByteArray entry = Key.toUtf8() + "/type=Text\n" + Key.toUtf8() + "/data=x\n";
    if (!QDir().mkpath(folder))
        return nullptr;

    std::unique_ptr<QSettings> settings;
    switch (failure) {
    case DirectoryWhereTheFileShouldBe:
        // A directory takes the file's place, so reading it as settings fails with an access error
        // during construction.
        if (!QDir().mkpath(path))
            return nullptr;
        settings.reset(new QSettings(path, QSettings::IniFormat));
        break;
    case CorruptOnLoading:
        // The reader rejects this content, so the object already has a format error when it is
        // returned.
        if (!writeFile(path, "corrupt"))
            return nullptr;
        settings.reset(new QSettings(path, m_linesFormat));
        break;
    case DirectoryTurnedIntoRegularFile:
        // Loaded with the entry; afterwards the file's path lies beneath a regular file, which
        // no one can write, root included.
        if (!writeFile(path, entry))
            return nullptr;
        settings.reset(new QSettings(path, m_linesFormat));
        // The folder is replaced by a regular file of the same name, so folder/entries can no
        // longer be created. The object was loaded before and still reports no error.
        if (!QDir(folder).removeRecursively() || !writeFile(folder, "not a folder"))
            return nullptr;
        break;
    case CorruptedBeforeTheSync:
        if (!writeFile(path, entry))
            return nullptr;
        settings.reset(new QSettings(path, m_linesFormat));
        // The text begins with "corrupt", so the reader rejects it when the sync reads the file
        // again.
        if (!writeFile(path, "corrupted by someone else"))
            return nullptr;
        break;
    }
    return settings;
}

void tst_PlainTextStore::unwritableSettings_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Failure>("failure");
    // Tells whether the settings object already reports an error before the store receives it.
    QTest::addColumn<bool>("failedOnEntry");
    QTest::addColumn<Error>("error");
    QTest::addColumn<QString>("message");

    // Access errors are expected as AccessDenied and format errors as OtherError. The texts differ
    // between writing and deleting, hence four of them.
    const char *const storeAccess = "Could not store data in settings: access error";
    const char *const storeFormat = "Could not store data in settings: format error";
    const char *const deleteAccess = "Could not delete data from settings: access error";
    const char *const deleteFormat = "Could not delete data from settings: format error";

    QTest::newRow("write, path beneath a regular file")
            << Write << DirectoryTurnedIntoRegularFile << false << AccessDenied << storeAccess;
    QTest::newRow("remove, path beneath a regular file")
            << Remove << DirectoryTurnedIntoRegularFile << false << AccessDenied << deleteAccess;
    QTest::newRow("write, corrupted before the sync")
            << Write << CorruptedBeforeTheSync << false << OtherError << storeFormat;
    QTest::newRow("remove, corrupted before the sync")
            << Remove << CorruptedBeforeTheSync << false << OtherError << deleteFormat;
    QTest::newRow("write, already failed: directory in place of the file")
            << Write << DirectoryWhereTheFileShouldBe << true << AccessDenied << storeAccess;
    QTest::newRow("remove, already failed: directory in place of the file")
            << Remove << DirectoryWhereTheFileShouldBe << true << AccessDenied << deleteAccess;
    QTest::newRow("write, already failed: corrupt file")
            << Write << CorruptOnLoading << true << OtherError << storeFormat;
    QTest::newRow("remove, already failed: corrupt file")
            << Remove << CorruptOnLoading << true << OtherError << deleteFormat;
}

void tst_PlainTextStore::unwritableSettings()
{
    QFETCH(Operation, operation);
    QFETCH(Failure, failure);
    QFETCH(bool, failedOnEntry);
    QFETCH(Error, error);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::unique_ptr<QSettings> settings = failingSettings(failure, dir);
    QVERIFY(settings);
    // Confirms that the prepared object is in the state the row claims, before the store can
    // change it.
    QCOMPARE(settings->status() != QSettings::NoError, failedOnEntry);
    // Unsynced, so only what the store does to the object can change it.
    const QString marker = QStringLiteral("left alone");
    settings->setValue(Key + "/data", marker);

    PlainTextStore store(QStringLiteral("mail"), settings.get());
    if (operation == Write)
        store.write(Key, QByteArray("secret"), JobPrivate::Binary);
    else
        store.remove(Key);

    QCOMPARE(store.error(), error);
    // The row holds the untranslated text, which is translated here in the same way as the store's
    // own message.
    QCOMPARE(store.errorString(), storeMessage(qPrintable(message)));
    // Settings that had already failed must be left as they were: the marker is neither
    // overwritten nor removed, and no type appears. For failures during the sync, only the
    // reported error is checked.
    if (failedOnEntry) {
        QCOMPARE(settings->value(Key + "/data").toString(), marker);
        QVERIFY(!settings->contains(Key + "/type"));
    }
}

void tst_PlainTextStore::writeWithTheApplicationsGroupOpen()
{
    // The application left a group open on its settings object: the entry goes into it, and
    // the check that the whole file was written counts the keys outside it too.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("app.ini"));
    QSettings settings(file, QSettings::IniFormat);
    // Two values outside the open group, which a check limited to the current group would
    // overlook.
    settings.setValue(QStringLiteral("outside/a"), 1);
    settings.setValue(QStringLiteral("outside/b"), QStringLiteral("two"));
    // Two nested groups, so the keys of the entry all start with "app/secrets/".
    settings.beginGroup(QStringLiteral("app"));
    settings.beginGroup(QStringLiteral("secrets"));
    {
        PlainTextStore store(QStringLiteral("svc"), &settings);
        store.write(Key, "payload", JobPrivate::Binary);
        QCOMPARE(store.error(), NoError);
        // Write, remove and write again: each operation has to succeed while the group is open,
        // also when it follows another one.
        store.remove(Key);
        QCOMPARE(store.error(), NoError);
        store.write(Key, "again", JobPrivate::Text);
        QCOMPARE(store.error(), NoError);
    }
    // The store must hand the object back with the application's groups still open.
    QCOMPARE(settings.group(), QStringLiteral("app/secrets"));
    // QSettings objects for the same file share their state within a process. A copy under another
    // name shows what has really reached the disk.
    QSettings fresh(file + QStringLiteral(".copy"), QSettings::IniFormat);
    QVERIFY(QFile::copy(file, fresh.fileName()));
    // The object was created before its file existed, so it has to sync to pick up the copied
    // content.
    fresh.sync();
    QCOMPARE(fresh.value(QStringLiteral("app/secrets/") + Key + QStringLiteral("/data"))
                     .toByteArray(),
             QByteArray("again"));
    QCOMPARE(fresh.value(QStringLiteral("outside/b")).toString(), QStringLiteral("two"));
    // Two values outside the group plus the data and type of the entry; the removal and second
    // write left nothing extra.
    QCOMPARE(fresh.allKeys().size(), 4);
}

// A core application is enough here, since settings and translation need no display.
QTEST_GUILESS_MAIN(tst_PlainTextStore)

#include "tst_plaintextstore.moc"
