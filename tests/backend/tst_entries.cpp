// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The jobs on all entries of a service, end to end: listing them and removing them all, on the
// real JVM with the host "AndroidKeyStore" in a temporary directory and the settings in a
// temporary INI file, through the public API only.

#include <arcavel/arcavel.h>

#include "entryfixture.h"
#include "hostcontrol.h"
#include "jobrunner.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

using namespace Arcavel;

namespace {

// What a listing gives, flattened for comparison: "key kind" or "key kind keypair".
QStringList describe(const QList<EntryInfo> &entries)
{
    QStringList lines;
    for (const EntryInfo &entry : entries) {
        QString line = entry.key()
                + (entry.kind() == EntryInfo::Binary ? QLatin1String(" binary")
                                                     : QLatin1String(" text"));
        if (entry.keyPairState() == EntryInfo::KeyPairPresent)
            line += QLatin1String(" present");
        else if (entry.keyPairState() == EntryInfo::KeyPairMissing)
            line += QLatin1String(" missing");
        lines.append(line);
    }
    return lines;
}

struct Listed
{
    Outcome outcome;
    QStringList entries;
};

// A value kept in the settings: what a fixture puts there besides (or as) entries.
struct Value
{
    QString key;
    QVariant value;
};

} // namespace

Q_DECLARE_METATYPE(QList<Value>)

class EntriesTest : public QObject, private EntryFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void list_data();
    void list();
    void listDecryptsNothingAndLeavesKeyStoreAlone();
    void listFindsMissingKeyPairs();
    void listFailures_data();
    void listFailures();
    void damagedSettings_data();
    void damagedSettings();
    void listResultsBeforeAndAfter();
    void listResultsOutliveJobAndList();
    void deleteAll_data();
    void deleteAll();
    void deleteAllTouchesOnlyListedKeyPairs_data();
    void deleteAllTouchesOnlyListedKeyPairs();
    void deleteAllFailsMidwayThenRerunFinishes_data();
    void deleteAllFailsMidwayThenRerunFinishes();
    void deleteAllDestroyedMidwayLeavesEntriesWhole();
    void defaultSettingsPerService();

private:
    Listed list(const QString &service, QSettings *settings, bool check = false);
    Outcome deleteAll(const QString &service, QSettings *settings);
    Outcome write(const QString &service, const QString &key, QSettings *settings,
                  const QByteArray &payload = "secret")
    {
        return runJob(JobKind::Write, service, key, settings, payload);
    }
    QByteArray fileBytes(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void EntriesTest::init()
{
    QVERIFY(setUpEntries());
    // In a directory of its own, which a test can take away.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("settings"))));
    m_settingsFile = m_dir->filePath(QStringLiteral("settings/secrets.ini"));
    m_settings.reset(new QSettings(m_settingsFile, QSettings::IniFormat));
}

void EntriesTest::cleanup()
{
    tearDownEntries();
    HostControl::setApiLevel(0);
    m_dir.reset();
}

Listed EntriesTest::list(const QString &service, QSettings *settings, bool check)
{
    auto *job = new ListEntriesJob(service);
    job->setSettings(settings);
    job->setKeyPairCheckEnabled(check);
    Listed listed;
    // Taken in the handler: the job is deleted once it has finished.
    QObject::connect(job, &Job::finished, job,
                     [&listed, job] { listed.entries = describe(job->entries()); });
    listed.outcome = runJob(job);
    return listed;
}

Outcome EntriesTest::deleteAll(const QString &service, QSettings *settings)
{
    auto *job = new DeleteAllEntriesJob(service);
    job->setSettings(settings);
    return runJob(job);
}

void EntriesTest::list_data()
{
    QTest::addColumn<QList<Value>>("values");
    QTest::addColumn<QStringList>("expected");

    // An entry as a write stores it; the ciphertext is never looked at.
    const auto entry = [](const QString &key, const QString &type) {
        return QList<Value> {{key + QLatin1String("/type"), type},
                             {key + QLatin1String("/data"), QByteArray(256, '\x5a')}};
    };

    QTest::newRow("no settings file") << QList<Value>() << QStringList();
    QTest::newRow("one entry") << entry(QStringLiteral("k"), QStringLiteral("Text"))
                               << QStringList {QStringLiteral("k text")};

    QList<Value> many;
    QStringList manyExpected;
    // Written out of order; listed by key.
    for (int i = 11; i >= 0; --i) {
        const QString key = QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0'));
        many += entry(key, i % 3 ? QStringLiteral("Text") : QStringLiteral("Binary"));
        manyExpected.prepend(key + (i % 3 ? QLatin1String(" text") : QLatin1String(" binary")));
    }
    QTest::newRow("many entries") << many << manyExpected;

    // Keys with "/" come whole, the entry under "a" and the one under "a/b" both; the stored
    // forms of the kinds that a read accepts are listed as it reads them.
    QTest::newRow("awkward keys") << entry(QStringLiteral("mail/alice@example.org"),
                                           QStringLiteral("Binary"))
                    + entry(QStringLiteral("a"), QStringLiteral("2"))
                    + entry(QStringLiteral("a/b"), QStringLiteral("1"))
                    + entry(QStringLiteral("back\\slash"), QStringLiteral("Text"))
                    + entry(QStringLiteral("with space"), QStringLiteral("Text"))
                    + entry(QStringLiteral("Grüße/日本"), QStringLiteral("Binary"))
                    + entry(QStringLiteral("a/data"), QStringLiteral("Text"))
                    + entry(QStringLiteral("odd kind"), QStringLiteral("Bogus"))
                    + entry(QString(), QStringLiteral("Binary"))
                                  << QStringList {QStringLiteral(" binary"),
                                                  QStringLiteral("Grüße/日本 binary"),
                                                  QStringLiteral("a binary"),
                                                  QStringLiteral("a/b text"),
                                                  QStringLiteral("a/data text"),
                                                  QStringLiteral("back\\slash text"),
                                                  QStringLiteral("mail/alice@example.org binary"),
                                                  QStringLiteral("odd kind text"),
                                                  QStringLiteral("with space text")};

    // What is not both values of an entry is not one: the application's own values, a data
    // value that is not bytes, a kind alone, a payload alone.
    QTest::newRow("entries among foreign values")
            << entry(QStringLiteral("k"), QStringLiteral("Text"))
                    + QList<Value> {{QStringLiteral("version"), 3},
                                    {QStringLiteral("window/geometry"), QByteArray("\x01\x02")},
                                    {QStringLiteral("recent/type"), QStringLiteral("Text")},
                                    {QStringLiteral("recent/data"), QStringLiteral("a string")},
                                    {QStringLiteral("kindonly/type"), QStringLiteral("Binary")},
                                    {QStringLiteral("payloadonly/data"), QByteArray("x")},
                                    {QStringLiteral("k/note"), QStringLiteral("beside k")}}
            << QStringList {QStringLiteral("k text")};
}

void EntriesTest::list()
{
    QFETCH(QList<Value>, values);
    QFETCH(QStringList, expected);

    {
        QSettings fixture(m_settingsFile, QSettings::IniFormat);
        for (const Value &value : values)
            fixture.setValue(value.key, value.value);
    }
    if (values.isEmpty())
        QVERIFY(!QFile::exists(m_settingsFile));

    const Listed listed = list(QStringLiteral("svc"), m_settings.data());
    QCOMPARE(listed.outcome.finishedCount, 1);
    QCOMPARE(listed.outcome.error, NoError);
    QCOMPARE(listed.entries, expected);

    // An empty file lists as nothing too; a second object on the same file sees the same.
    if (values.isEmpty()) {
        QFile empty(m_settingsFile);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
    }
    QSettings other(m_settingsFile, QSettings::IniFormat);
    QCOMPARE(list(QStringLiteral("other"), &other).entries, expected);
}

void EntriesTest::listDecryptsNothingAndLeavesKeyStoreAlone()
{
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), m_settings.data()).error, NoError);
    // A fault on every way into the key store, armed: a list without the check reaches none.
    HostControl::failNext(HostControl::Fault::KeyStoreGetInstance);
    HostControl::failNext(HostControl::Fault::CipherInit);
    const Listed listed = list(QStringLiteral("svc"), m_settings.data());
    QCOMPARE(listed.outcome.error, NoError);
    QCOMPARE(listed.entries, QStringList {QStringLiteral("k binary")});
    // Both faults are still armed: a read now meets the first.
    const Outcome read
            = runJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("k"), m_settings.data());
    QCOMPARE(read.error, AccessDenied);
    QCOMPARE(read.errorString, QStringLiteral("Could not open keystore"));
}

void EntriesTest::listFindsMissingKeyPairs()
{
    for (const QString &key : {QStringLiteral("kept"), QStringLiteral("restored")})
        QCOMPARE(write(QStringLiteral("svc"), key, m_settings.data()).error, NoError);
    // As after a restore from a backup: the settings came back, the key pair did not.
    QVERIFY(QFile::remove(HostControl::keyStoreEntryFile(QStringLiteral("svc/restored"))));

    const Listed checked = list(QStringLiteral("svc"), m_settings.data(), true);
    QCOMPARE(checked.outcome.error, NoError);
    QCOMPARE(checked.entries,
             (QStringList {QStringLiteral("kept binary present"),
                           QStringLiteral("restored binary missing")}));
    const Listed unchecked = list(QStringLiteral("svc"), m_settings.data(), false);
    QCOMPARE(unchecked.entries,
             (QStringList {QStringLiteral("kept binary"), QStringLiteral("restored binary")}));

    // What the check says is what a read meets.
    QCOMPARE(runJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("restored"),
                    m_settings.data())
                     .errorString,
             QStringLiteral("Could not retrieve private key from keystore"));
}

void EntriesTest::listFailures_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("key store does not load")
            << int(HostControl::Fault::KeyStoreLoad) << int(AccessDenied)
            << QStringLiteral("Could not open keystore");
    // Not an answer: no key pair is reported missing on the strength of it.
    QTest::newRow("check throws") << int(HostControl::Fault::KeyStoreContainsAlias)
                                  << int(OtherError)
                                  << QStringLiteral(
                                             "Could not check the key pairs in the keystore");
}

void EntriesTest::listFailures()
{
    QFETCH(int, fault);
    QFETCH(int, error);
    QFETCH(QString, message);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), m_settings.data()).error, NoError);
    // Up to API 30 a failed check throws; later key stores answer false instead.
    HostControl::setApiLevel(30);
    HostControl::failNext(HostControl::Fault(fault));
    const Listed listed = list(QStringLiteral("svc"), m_settings.data(), true);
    QCOMPARE(listed.outcome.finishedCount, 1);
    QCOMPARE(int(listed.outcome.error), error);
    QCOMPARE(listed.outcome.errorString, message);
    QCOMPARE(listed.entries, QStringList());
}

void EntriesTest::damagedSettings_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QString>("message");
    QTest::newRow("list") << false
                          << QStringLiteral("Could not read data from settings: format error");
    QTest::newRow("delete all") << true
                                << QStringLiteral(
                                           "Could not delete data from settings: format error");
}

// A file QSettings cannot parse in full would be listed in part, and rewritten without what it
// could not parse: both jobs refuse it, before the key store.
void EntriesTest::damagedSettings()
{
    QFETCH(bool, deleting);
    QFETCH(QString, message);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), m_settings.data()).error, NoError);
    {
        QFile damaged(m_settingsFile);
        QVERIFY(damaged.open(QIODevice::Append));
        QVERIFY(damaged.write("\nnot a setting [\n[other]\nq=1\n") > 0);
    }
    const QByteArray before = fileBytes(m_settingsFile);
    const QByteArray pair = keyPairFile(QStringLiteral("svc/k"));
    QVERIFY(!pair.isEmpty());

    QSettings fresh(m_settingsFile, QSettings::IniFormat);
    const Outcome outcome = deleting ? deleteAll(QStringLiteral("svc"), &fresh)
                                     : list(QStringLiteral("svc"), &fresh).outcome;
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, OtherError);
    QCOMPARE(outcome.errorString, message);
    QCOMPARE(fileBytes(m_settingsFile), before);
    QCOMPARE(keyPairFile(QStringLiteral("svc/k")), pair);
}

// entries() is empty before a run and from the start of every run until it succeeds.
void EntriesTest::listResultsBeforeAndAfter()
{
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), m_settings.data()).error, NoError);
    ListEntriesJob job(QStringLiteral("svc"));
    job.setAutoDelete(false);
    job.setSettings(m_settings.data());
    QVERIFY(!job.isKeyPairCheckEnabled());
    QVERIFY(job.entries().isEmpty());

    QSignalSpy finished(&job, &Job::finished);
    int sizeInHandler = -1;
    job.start();
    QVERIFY(job.entries().isEmpty());
    QVERIFY(finished.wait(60000));
    QCOMPARE(describe(job.entries()), QStringList {QStringLiteral("k binary")});

    // A failing second run drops what the first found.
    job.setKeyPairCheckEnabled(true);
    HostControl::failNext(HostControl::Fault::KeyStoreLoad);
    QObject::connect(&job, &Job::finished, &job,
                     [&] { sizeInHandler = int(job.entries().size()); });
    job.start();
    QVERIFY(finished.wait(60000));
    QCOMPARE(job.error(), AccessDenied);
    QCOMPARE(sizeInHandler, 0);
    QVERIFY(job.entries().isEmpty());
}

void EntriesTest::listResultsOutliveJobAndList()
{
    // Entries as a write stores them; listing them needs no key pair.
    const QStringList keys {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const QString &key : keys) {
        m_settings->setValue(key + QStringLiteral("/type"), QStringLiteral("Binary"));
        m_settings->setValue(key + QStringLiteral("/data"), QByteArray("ciphertext"));
    }
    m_settings->sync();
    QList<EntryInfo> entries;
    auto *job = new ListEntriesJob(QStringLiteral("svc"));
    job->setSettings(m_settings.data());
    QObject::connect(job, &Job::finished, job, [&entries, job] { entries = job->entries(); });
    QCOMPARE(runJob(job).error, NoError);
    QCOMPARE(entries.size(), 3);

    // One result kept past the job and the list, a copy of it past the first on another thread;
    // an empty result made, copied and assigned over as any value.
    EntryInfo kept = entries.at(1);
    EntryInfo empty;
    EntryInfo assigned = empty;
    assigned = entries.at(2);
    entries.clear();
    QCOMPARE(kept.key(), QStringLiteral("b"));
    QCOMPARE(kept.kind(), EntryInfo::Binary);
    QScopedPointer<EntryInfo> copy(new EntryInfo(kept));
    kept = empty;
    QString keyThere;
    QScopedPointer<QThread> thread(QThread::create([&] {
        keyThere = copy->key();
        copy.reset();
    }));
    thread->start();
    QVERIFY(thread->wait(60000));
    QCOMPARE(keyThere, QStringLiteral("b"));
    QVERIFY(copy.isNull());
    QCOMPARE(assigned.key(), QStringLiteral("c"));
    QCOMPARE(empty.key(), QString());
    QCOMPARE(kept.kind(), EntryInfo::Text);
}

void EntriesTest::deleteAll_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("no entries") << QStringList();
    QTest::newRow("one entry") << QStringList {QStringLiteral("k")};
    QTest::newRow("many entries, awkward keys") << QStringList {QString(),
                                                                QStringLiteral("a"),
                                                                QStringLiteral("a/b"),
                                                                QStringLiteral("a/data"),
                                                                QStringLiteral("back\\slash"),
                                                                QStringLiteral("with space"),
                                                                QStringLiteral("Grüße")};
}

void EntriesTest::deleteAll()
{
    QFETCH(QStringList, keys);

    for (const QString &key : keys)
        QCOMPARE(write(QStringLiteral("svc"), key, m_settings.data(), key.toUtf8()).error, NoError);
    // The application's own values, beside and inside the entries' groups, stay.
    const QList<Value> foreign {{QStringLiteral("version"), 3},
                                {QStringLiteral("window/geometry"), QByteArray("\x01\x02")},
                                {QStringLiteral("recent/data"), QStringLiteral("a string")},
                                {QStringLiteral("payloadonly/data"), QByteArray("x")},
                                {QStringLiteral("k/note"), QStringLiteral("beside k")}};
    for (const Value &value : foreign)
        m_settings->setValue(value.key, value.value);
    m_settings->sync();

    const Outcome outcome = deleteAll(QStringLiteral("svc"), m_settings.data());
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, NoError);
    QCOMPARE(outcome.errorString, QString());

    QSettings fresh(m_settingsFile, QSettings::IniFormat);
    QStringList expectedKeys;
    for (const Value &value : foreign) {
        QCOMPARE(fresh.value(value.key), value.value);
        expectedKeys.append(value.key);
    }
    expectedKeys.sort();
    QStringList left = fresh.allKeys();
    left.sort();
    QCOMPARE(left, expectedKeys);
    for (const QString &key : keys)
        QVERIFY2(!hasKeyPair(QStringLiteral("svc/") + key), qPrintable(key));
    QCOMPARE(list(QStringLiteral("svc"), m_settings.data()).entries, QStringList());
}

void EntriesTest::deleteAllTouchesOnlyListedKeyPairs_data()
{
    QTest::addColumn<bool>("sameAlias");
    QTest::newRow("aliases apart") << false;
    QTest::newRow("aliases collide") << true;
}

// Service "a" and service "a/b", each in settings of its own: "a/b" with key "c" has the alias
// "a/b/c", which begins like every alias of "a". Removing all of "a" removes only the key
// pairs of "a"'s own entries: the alias "a/b/c" only when "a" holds the key "b/c", whose alias
// it is too (the README's shared key pair).
void EntriesTest::deleteAllTouchesOnlyListedKeyPairs()
{
    QFETCH(bool, sameAlias);

    QSettings other(m_dir->filePath(QStringLiteral("settings/other.ini")), QSettings::IniFormat);
    QCOMPARE(write(QStringLiteral("a/b"), QStringLiteral("c"), &other).error, NoError);
    QCOMPARE(write(QStringLiteral("a"), QStringLiteral("x"), m_settings.data()).error, NoError);
    if (sameAlias)
        QCOMPARE(write(QStringLiteral("a"), QStringLiteral("b/c"), m_settings.data()).error,
                 NoError);
    const QByteArray shared = keyPairFile(QStringLiteral("a/b/c"));
    QVERIFY(!shared.isEmpty());

    QCOMPARE(deleteAll(QStringLiteral("a"), m_settings.data()).error, NoError);
    QVERIFY(!hasKeyPair(QStringLiteral("a/x")));
    QCOMPARE(hasKeyPair(QStringLiteral("a/b/c")), !sameAlias);
    if (!sameAlias)
        QCOMPARE(keyPairFile(QStringLiteral("a/b/c")), shared);
    // The other service's settings are untouched either way.
    QCOMPARE(list(QStringLiteral("a/b"), &other).entries, QStringList {QStringLiteral("c binary")});
}

void EntriesTest::deleteAllFailsMidwayThenRerunFinishes_data()
{
    QTest::addColumn<bool>("settingsFail");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("remaining");
    // The second entry's key-store step fails: it and the third remain whole, and the first,
    // whose key pair went, loses its values all the same.
    QTest::newRow("key store fails") << false << int(OtherError)
                                     << QStringLiteral("Could not remove private key from keystore")
                                     << QStringList {QStringLiteral("e2 binary present"),
                                                     QStringLiteral("e3 binary present")};
    // The settings can no longer be written once the key pairs go: the one change of the
    // values, after the last key pair, fails, and every entry remains without its key pair.
    QTest::newRow("settings fail")
            << true << int(AccessDenied)
            << QStringLiteral("Could not delete data from settings: access error")
            << QStringList {QStringLiteral("e1 binary missing"),
                            QStringLiteral("e2 binary missing"),
                            QStringLiteral("e3 binary missing")};
}

void EntriesTest::deleteAllFailsMidwayThenRerunFinishes()
{
    QFETCH(bool, settingsFail);
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(QStringList, remaining);

    const QStringList keys {QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")};
    for (const QString &key : keys)
        QCOMPARE(write(QStringLiteral("svc"), key, m_settings.data()).error, NoError);
    // A key store that throws for a failed check, and for the removal of an absent key pair:
    // the rerun meets the entry whose key pair is gone.
    HostControl::setApiLevel(30);

    // The first entry's removal of its key pair is held; once it waits, the second entry's
    // key-store step is set up to fail, or the settings are broken.
    HostControl::hold(HostControl::Fault::KeyStoreDeleteEntry);
    const QString settingsDir = m_dir->filePath(QStringLiteral("settings"));
    const QString movedDir = m_dir->filePath(QStringLiteral("moved"));
    bool brokeSettings = false;
    QThread *const driver = QThread::create([&] {
        HostControl::awaitHeld(HostControl::Fault::KeyStoreDeleteEntry);
        if (!settingsFail) {
            HostControl::failNext(HostControl::Fault::KeyStoreContainsAlias);
            HostControl::release(HostControl::Fault::KeyStoreDeleteEntry);
            return;
        }
        // The settings directory becomes a regular file: no settings file can be written
        // there, for root neither.
        QFile blocker(settingsDir);
        brokeSettings = QDir().rename(settingsDir, movedDir) && blocker.open(QIODevice::WriteOnly);
        HostControl::release(HostControl::Fault::KeyStoreDeleteEntry);
    });
    driver->start();
    const Outcome failed = deleteAll(QStringLiteral("svc"), m_settings.data());
    QVERIFY(driver->wait(60000));
    delete driver;
    QCOMPARE(failed.finishedCount, 1);
    QCOMPARE(int(failed.error), error);
    QCOMPARE(failed.errorString, message);
    if (settingsFail) {
        QVERIFY(brokeSettings);
        QVERIFY(QFile::remove(settingsDir));
        QVERIFY(QDir().rename(movedDir, settingsDir));
    }

    QSettings after(m_settingsFile, QSettings::IniFormat);
    QCOMPARE(list(QStringLiteral("svc"), &after, true).entries, remaining);
    QVERIFY(!hasKeyPair(QStringLiteral("svc/e1")));

    // The rerun removes what remains, the entry without its key pair included.
    const Outcome rerun = deleteAll(QStringLiteral("svc"), &after);
    QCOMPARE(rerun.error, NoError);
    QCOMPARE(list(QStringLiteral("svc"), &after, true).entries, QStringList());
    for (const QString &key : keys)
        QVERIFY(!hasKeyPair(QStringLiteral("svc/") + key));
}

// A job destroyed while it removes the second entry's key pair: that entry goes whole, the first
// is gone, the third stays whole; none is left without its key pair. The values of the two go
// in the run's change after the job is gone.
void EntriesTest::deleteAllDestroyedMidwayLeavesEntriesWhole()
{
    const QStringList keys {QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")};
    for (const QString &key : keys)
        QCOMPARE(write(QStringLiteral("svc"), key, m_settings.data()).error, NoError);

    auto *job = new DeleteAllEntriesJob(QStringLiteral("svc"));
    job->setSettings(m_settings.data());
    QSignalSpy finished(job, &Job::finished);
    HostControl::hold(HostControl::Fault::KeyStoreDeleteEntry);
    job->start();
    QVERIFY(waitUntilHeld(HostControl::Fault::KeyStoreDeleteEntry));
    // A new hold lets the first entry go on and holds the second.
    HostControl::hold(HostControl::Fault::KeyStoreDeleteEntry);
    QVERIFY(waitUntilHeld(HostControl::Fault::KeyStoreDeleteEntry));
    QVERIFY(hasKeyPair(QStringLiteral("svc/e2")));
    delete job;
    HostControl::release(HostControl::Fault::KeyStoreDeleteEntry);
    QCOMPARE(finished.count(), 0);

    // Queued behind the gone job's work, under the same lock: it sees what that left.
    QCOMPARE(list(QStringLiteral("svc"), m_settings.data(), true).entries,
             QStringList {QStringLiteral("e3 binary present")});
    QVERIFY(!hasKeyPair(QStringLiteral("svc/e1")));
    QVERIFY(!hasKeyPair(QStringLiteral("svc/e2")));
}

// Without a settings object, each service's entries are in settings of its own.
void EntriesTest::defaultSettingsPerService()
{
    const QString one = QStringLiteral("EntriesOne%1").arg(QCoreApplication::applicationPid());
    const QString two = QStringLiteral("EntriesTwo%1").arg(QCoreApplication::applicationPid());
    QCOMPARE(write(one, QStringLiteral("k1"), nullptr).error, NoError);
    QCOMPARE(write(two, QStringLiteral("k2"), nullptr).error, NoError);
    QCOMPARE(list(one, nullptr, true).entries, QStringList {QStringLiteral("k1 binary present")});
    QCOMPARE(deleteAll(one, nullptr).error, NoError);
    QCOMPARE(list(one, nullptr).entries, QStringList());
    QCOMPARE(list(two, nullptr).entries, QStringList {QStringLiteral("k2 binary")});
    QCOMPARE(deleteAll(two, nullptr).error, NoError);
    for (const QString &service : {one, two})
        QFile::remove(QSettings(service, QString()).fileName());
}

QTEST_GUILESS_MAIN(EntriesTest)
#include "tst_entries.moc"
