// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The jobs on the API level that ARCAVEL_HOST_API_LEVEL names (CTest runs this suite once per
// level), where devices of different levels differ: a delete whose key pair is gone, as after
// a restore from backup; a write under an Arabic or Persian default locale; a service and key
// longer than an older key store takes. The level is fixed for the process, as on a device:
// the library reads it once. ARCAVEL_TEST_DEVICE_DELAYS=1 adds the host's device-like delays
// (half a second per key generation, 40 ms per other key-store or cipher call).

#include <arcavel/arcavel.h>

#include "entryfixture.h"
#include "hostcontrol.h"
#include "jobrunner.h"
#include "toolprocess.h"

#include <QAndroidJniObject>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace Arcavel;

namespace {

const QString s_service = QStringLiteral("svc");
const QString s_tooLong
        = QStringLiteral("Service and key are too long for the keystore of this Android version");

QString javaDefaultLocale()
{
    return QAndroidJniObject::callStaticObjectMethod("java/util/Locale", "getDefault",
                                                     "()Ljava/util/Locale;")
            .callObjectMethod<jstring>("toLanguageTag")
            .toString();
}

void setDefaultLocale(const QString &tag)
{
    const QAndroidJniObject locale = QAndroidJniObject::callStaticObjectMethod(
            "java/util/Locale", "forLanguageTag", "(Ljava/lang/String;)Ljava/util/Locale;",
            QAndroidJniObject::fromString(tag).object());
    QAndroidJniObject::callStaticMethod<void>("java/util/Locale", "setDefault",
                                              "(Ljava/util/Locale;)V", locale.object());
}

// The length of service + "/" + key in the old key-store daemon's file names: every UTF-8
// byte outside '0'..'~' takes two characters.
int daemonLength(const QString &alias)
{
    int length = 0;
    for (const char c : alias.toUtf8())
        length += c >= '0' && c <= '~' ? 1 : 2;
    return length;
}

} // namespace

class ApiLevelTest : public QObject, protected EntryFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip();
    void entryWhoseKeyPairIsGone();
    void defaultLocale_data();
    void defaultLocale();
    void localeComesBackWhenGenerationFails();
    void longServiceAndKey_data();
    void longServiceAndKey();
    void toolOnTheLevel();

private:
    Outcome run(JobKind kind, const QString &key, const QByteArray &payload = QByteArray())
    {
        return runJob(kind, s_service, key, m_settings.data(), payload);
    }
    bool hasKeyPair(const QString &key) const
    {
        return EntryFixture::hasKeyPair(s_service + QLatin1Char('/') + key);
    }

    int m_level = 0;
    QString m_callerLocale;
};

void ApiLevelTest::initTestCase()
{
    m_level = HostControl::apiLevel();
    qInfo("API level %d%s", m_level,
          qEnvironmentVariableIntValue("ARCAVEL_TEST_DEVICE_DELAYS") == 1 ? ", device delays" : "");
    QCOMPARE(m_level,
             qEnvironmentVariableIsSet("ARCAVEL_HOST_API_LEVEL")
                     ? qEnvironmentVariableIntValue("ARCAVEL_HOST_API_LEVEL")
                     : 36);
    m_callerLocale = javaDefaultLocale();
}

void ApiLevelTest::init()
{
    QVERIFY(setUpEntries());
    if (qEnvironmentVariableIntValue("ARCAVEL_TEST_DEVICE_DELAYS") == 1)
        HostControl::setDelays(500, 40);
}

void ApiLevelTest::cleanup()
{
    tearDownEntries();
    setDefaultLocale(m_callerLocale);
}

void ApiLevelTest::roundTrip()
{
    QCOMPARE(run(JobKind::Write, QStringLiteral("k"), "secret").error, NoError);
    const Outcome read = run(JobKind::Read, QStringLiteral("k"));
    QCOMPARE(read.error, NoError);
    QCOMPARE(read.data, QByteArray("secret"));
    QCOMPARE(run(JobKind::Delete, QStringLiteral("k")).error, NoError);
    QVERIFY(!hasKeyPair(QStringLiteral("k")));
    QCOMPARE(run(JobKind::Read, QStringLiteral("k")).error, EntryNotFound);
    // Deleting what is not there, neither entry nor key pair.
    QCOMPARE(run(JobKind::Delete, QStringLiteral("k")).error, NoError);
}

// As after a backup restored onto another device: the settings hold the entry, the key store
// has no key pair for it. On API 23 to 30 the key store refuses to delete a missing alias; the
// delete removes the entry all the same, on every level.
void ApiLevelTest::entryWhoseKeyPairIsGone()
{
    const QString key = QStringLiteral("restored");
    QCOMPARE(run(JobKind::Write, key, "secret").error, NoError);
    QVERIFY(QFile::remove(HostControl::keyStoreEntryFile(s_service + QLatin1Char('/') + key)));

    const Outcome read = run(JobKind::Read, key);
    QCOMPARE(read.error, AccessDenied);
    QCOMPARE(read.errorString, QStringLiteral("Could not retrieve private key from keystore"));

    // A one-shot fault on the key store's delete: a delete that asked for it would fail.
    HostControl::failNext(HostControl::Fault::KeyStoreDeleteEntry);
    const Outcome removed = run(JobKind::Delete, key);
    QCOMPARE(removed.finishedCount, 1);
    QCOMPARE(removed.error, NoError);
    QCOMPARE(removed.errorString, QString());
    QVERIFY(!fileHolds(key));
    QCOMPARE(run(JobKind::Read, key).error, EntryNotFound);

    // Written again, the entry has a key pair of its own, which the next delete removes.
    HostControl::reset();
    QCOMPARE(run(JobKind::Write, key, "again").error, NoError);
    QCOMPARE(run(JobKind::Read, key).data, QByteArray("again"));
    QCOMPARE(run(JobKind::Delete, key).error, NoError);
    QVERIFY(!hasKeyPair(key));
}

void ApiLevelTest::defaultLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("ar-EG") << "ar-EG";
    QTest::newRow("fa-IR") << "fa-IR";
    QTest::newRow("de-DE") << "de-DE";
}

// Below API 24 the library makes the key pair with Locale.ENGLISH as the default, and puts the
// caller's back; from 24 on it leaves the default alone.
void ApiLevelTest::defaultLocale()
{
    QFETCH(QString, locale);
    setDefaultLocale(locale);
    QCOMPARE(javaDefaultLocale(), locale);

    // What the default is while the key pair is made, seen from another thread.
    HostControl::hold(HostControl::Fault::KeyPairGeneratorGenerateKeyPair);
    QString during;
    std::thread observer([&during] {
        HostControl::awaitHeld(HostControl::Fault::KeyPairGeneratorGenerateKeyPair);
        during = javaDefaultLocale();
        HostControl::release(HostControl::Fault::KeyPairGeneratorGenerateKeyPair);
    });
    Job *job = makeJob(JobKind::Write, s_service, QStringLiteral("k"), m_settings.data(),
                       "under any locale");
    QSignalSpy finished(job, &Job::finished);
    job->start();
    const bool ended = finished.wait(120000);
    if (!ended)
        HostControl::reset(); // lets the observer go
    observer.join();
    QVERIFY(ended);
    QCOMPARE(job->error(), NoError);
    delete job;

    QCOMPARE(during, m_level < 24 ? QStringLiteral("en") : locale);
    QCOMPARE(javaDefaultLocale(), locale);
    const Outcome read = run(JobKind::Read, QStringLiteral("k"));
    QCOMPARE(read.error, NoError);
    QCOMPARE(read.data, QByteArray("under any locale"));
}

void ApiLevelTest::localeComesBackWhenGenerationFails()
{
    setDefaultLocale(QStringLiteral("fa-IR"));
    HostControl::failNext(HostControl::Fault::KeyPairGeneratorGenerateKeyPair);
    const Outcome written = run(JobKind::Write, QStringLiteral("k"), "secret");
    QCOMPARE(written.error, OtherError);
    QCOMPARE(written.errorString, QStringLiteral("Could not generate new private key"));
    QCOMPARE(javaDefaultLocale(), QStringLiteral("fa-IR"));
    QVERIFY(!fileHolds(QStringLiteral("k")));
}

void ApiLevelTest::longServiceAndKey_data()
{
    QTest::addColumn<QString>("key");
    const QString e = QString::fromUtf8("\u00e9");
    // "svc/" takes 5 of the 223 that fit every device's file name.
    QTest::newRow("218 letters") << QString(218, QLatin1Char('k'));
    QTest::newRow("219 letters") << QString(219, QLatin1Char('k'));
    QTest::newRow("300 letters") << QString(300, QLatin1Char('k'));
    QTest::newRow("54 accented letters") << e.repeated(54);
    QTest::newRow("55 accented letters") << e.repeated(55);
    QTest::newRow("spaces and slashes") << QStringLiteral("a b/").repeated(40);
}

// Up to API 30 the library refuses, before generation, an alias that might not fit the key-store
// daemon's file names; later levels take any.
void ApiLevelTest::longServiceAndKey()
{
    QFETCH(QString, key);
    const bool refused = m_level <= 30 && daemonLength(s_service + QLatin1Char('/') + key) > 223;

    const Outcome written = run(JobKind::Write, key, "long");
    QCOMPARE(written.finishedCount, 1);
    if (refused) {
        QCOMPARE(written.error, OtherError);
        QCOMPARE(written.errorString, s_tooLong);
        QVERIFY(!hasKeyPair(key));
        QVERIFY(!fileHolds(key));
        QCOMPARE(run(JobKind::Read, key).error, EntryNotFound);
        QCOMPARE(run(JobKind::Delete, key).error, NoError);
        return;
    }
    QCOMPARE(written.error, NoError);
    QCOMPARE(run(JobKind::Read, key).data, QByteArray("long"));
    QCOMPARE(run(JobKind::Delete, key).error, NoError);
    QVERIFY(!hasKeyPair(key));
}

// The tool plays the level its environment names, as the suite does: it deletes an entry whose
// key pair is gone, and refuses a key too long for the level.
void ApiLevelTest::toolOnTheLevel()
{
    Tool tool(HostControl::keyStoreDirectory());
    tool.setVariable(QStringLiteral("ARCAVEL_HOST_API_LEVEL"), QString::number(m_level));
    const QString file = m_dir->filePath(QStringLiteral("tool.ini"));
    const QStringList settings {QStringLiteral("--settings"), file};

    QCOMPARE(tool.run(settings + QStringList {"write", "svc", "k"}, "secret").exitCode, 0);
    QVERIFY(QFile::remove(HostControl::keyStoreEntryFile(QStringLiteral("svc/k"))));
    const ToolResult removed = tool.run(settings + QStringList {"delete", "svc", "k"});
    QCOMPARE(removed.err, QByteArray());
    QCOMPARE(removed.exitCode, 0);
    QCOMPARE(tool.run(settings + QStringList {"read", "svc", "k"}).exitCode, int(EntryNotFound));

    const ToolResult longKey = tool.run(
            settings + QStringList {"write", "svc", QString(219, QLatin1Char('k'))}, "secret");
    if (m_level <= 30) {
        QCOMPARE(longKey.exitCode, int(OtherError));
        QCOMPARE(longKey.message(), "arcavel: " + s_tooLong.toUtf8());
    } else {
        QCOMPARE(longKey.exitCode, 0);
    }
}

QTEST_GUILESS_MAIN(ApiLevelTest)
#include "tst_apilevels.moc"
