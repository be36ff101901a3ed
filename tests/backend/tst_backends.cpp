// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The write, read and delete jobs end to end: driven through the public API only, on the real
// JVM with the host "AndroidKeyStore" in a temporary directory and the settings in a temporary
// INI file. Failures with no natural cause are made by the host platform's fault controls.

#include <arcavel/arcavel.h>

#include "contexttranslator.h"
#include "entryfixture.h"
#include "hostcontrol.h"
#include "jobrunner.h"

#include <QAndroidJniEnvironment>
#include <QAndroidJniObject>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Arcavel;

namespace {

// What can go wrong, and how a test makes it happen: a one-shot Java fault of the host
// platform, or one of its switches.
struct Cause
{
    // The default makes a default-constructed Cause arm nothing. Qt's metatype system needs that
    // default constructor to carry a Cause in a test table.
    enum Kind { Nothing, Fault, NoActivity, NoCipher } kind = Nothing;
    // Read by arm() when kind is Fault and ignored for the other kinds, so the initial value has
    // no effect on them.
    HostControl::Fault fault = HostControl::Fault::KeyStoreLoad;
};

// Lets a table row name a fault in the same column as the constants below. Brace initialization of
// a struct with default member values needs C++14 or later.
Cause fault(HostControl::Fault fault)
{
    return Cause {Cause::Fault, fault};
}

// The braces set kind and leave fault at its default. Outside the struct, Nothing is a whole
// Cause; Cause::Nothing is just its kind.
const Cause Nothing {Cause::Nothing};
const Cause NoActivity {Cause::NoActivity};
const Cause NoCipher {Cause::NoCipher};

// Makes the next failure ready. Tests call it after their preparing writes, so that those do not
// meet the failure. A fault is one-shot, but the two switches are a state, so a test that expects
// success afterwards calls HostControl::reset() first, as writeFailures() does before its retry.
void arm(const Cause &cause)
{
    switch (cause.kind) {
    case Cause::Nothing:
        break;
    case Cause::Fault:
        HostControl::failNext(cause.fault);
        break;
    case Cause::NoActivity:
        HostControl::setActivityAvailable(false);
        break;
    case Cause::NoCipher:
        HostControl::setCipherAvailable(false);
        break;
    }
}

} // namespace

// Qt Test keeps table values in QVariants, which need these declarations for types of our own. The
// macro specializes a template of Qt's, so it stands at global scope, outside the unnamed
// namespace and before the first addColumn() or QFETCH with the type.
Q_DECLARE_METATYPE(Cause)
Q_DECLARE_METATYPE(JobKind)
Q_DECLARE_METATYPE(HostControl::Fault)

class BackendTest : public QObject, protected EntryFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after a test function, once per row of its table,
    // so a row does not build on what the row before it stored.
    void init();
    void cleanup();

    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // ending and is not a test itself. The two names have to change together, or the test runs
    // without its rows.
    void roundTrip_data();
    void roundTrip();
    void writeFailures_data();
    void writeFailures();
    void failedWriteKeepsEarlierValue_data();
    void failedWriteKeepsEarlierValue();
    void writeWithoutActivity();
    void failedContainsAliasMakesNewKeyPair();
    void secondWriteReusesKeyPair();
    void readFailures_data();
    void readFailures();
    void undecryptable_data();
    void undecryptable();
    void readWithoutEntryLeavesKeyStoreAlone();
    void deleteFailures_data();
    void deleteFailures();
    void deleteOnSettingsThatCannotBeWrittenChangesNothing();
    void deleteSparesKeysThatExtendIt();
    void fileWrittenDuringTheKeyStoreStep_data();
    void fileWrittenDuringTheKeyStoreStep();
    void plainWriterDuringTheChangeKeepsItsChange_data();
    void plainWriterDuringTheChangeKeepsItsChange();
    void entryWhoseKeyPairIsGone_data();
    void entryWhoseKeyPairIsGone();
    void readRunAgainReportsItsOwnOutcome();
    void sharedAlias();
    void jobsRunInOrder();
    void defaultPerServiceSettings();
    void settingsFailedBeforeTheJob_data();
    void settingsFailedBeforeTheJob();
    void damagedSettingsAreNeverRewritten_data();
    void damagedSettingsAreNeverRewritten();
    void storedTypeMissingOrUnknown_data();
    void storedTypeMissingOrUnknown();
    void messagesAreTranslatedInTheirContexts();

private:
    Outcome run(Job *job);
    Outcome write(const QString &service, const QString &key, const QByteArray &bytes,
                  QSettings *settings = nullptr);
    Outcome writeText(const QString &key, const QString &text);
    Outcome read(const QString &service, const QString &key, QSettings *settings = nullptr);
    Outcome remove(const QString &service, const QString &key, QSettings *settings = nullptr);
    QString unwritableSettingsFile() const;
};

void BackendTest::init()
{
    // When this fails, Qt Test does not run the test function, so the tests can use m_settings,
    // m_dir and m_settingsFile without checking them.
    QVERIFY(setUpEntries());
}

void BackendTest::cleanup()
{
    tearDownEntries();
}

// runJob() waits for the end of the job and deletes it. The helpers below can therefore create
// jobs without an owner, and a caller must not touch a job after passing it here; what it needs is
// in the Outcome.
Outcome BackendTest::run(Job *job)
{
    return runJob(job);
}

// Null settings mean the fixture's m_settings here, not the settings named after the service as in
// the public API. A test of those default settings has to build its job itself, as
// defaultPerServiceSettings() does.
Outcome BackendTest::write(const QString &service, const QString &key, const QByteArray &bytes,
                           QSettings *settings)
{
    auto *job = new WritePasswordJob(service);
    job->setKey(key);
    job->setSettings(settings ? settings : m_settings.data());
    job->setBinaryData(bytes);
    return run(job);
}

// Goes through setTextData(), which roundTrip() expects to be stored with the type "Text", where
// write() gives "Binary".
Outcome BackendTest::writeText(const QString &key, const QString &text)
{
    auto *job = new WritePasswordJob(QStringLiteral("svc"));
    job->setKey(key);
    job->setSettings(m_settings.data());
    job->setTextData(text);
    return run(job);
}

Outcome BackendTest::read(const QString &service, const QString &key, QSettings *settings)
{
    auto *job = new ReadPasswordJob(service);
    job->setKey(key);
    job->setSettings(settings ? settings : m_settings.data());
    return run(job);
}

Outcome BackendTest::remove(const QString &service, const QString &key, QSettings *settings)
{
    auto *job = new DeletePasswordJob(service);
    job->setKey(key);
    job->setSettings(settings ? settings : m_settings.data());
    return run(job);
}

QString BackendTest::unwritableSettingsFile() const
{
    // Beneath a regular file nobody can create a file, not even root.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    // Opening creates the empty file, and the destructor closes it. A path that leads through it
    // then fails with ENOTDIR, a matter of structure and not of permission bits. The folder stays
    // writable for the other files of the test.
    QFile file(blocker);
    file.open(QIODevice::WriteOnly);
    return blocker + QStringLiteral("/secrets.ini");
}

void BackendTest::roundTrip_data()
{
    // roundTrip() asks isNull(), not isEmpty(): a null QString sends the row to the bytes column,
    // while an empty text that is not null would be written as text.
    QTest::addColumn<QString>("text"); // a text payload when not null
    QTest::addColumn<QByteArray>("bytes"); // otherwise a binary one
    QTest::addColumn<QByteArray>("expectedData");
    QTest::addColumn<QString>("expectedText");
    // Qt Test stores a plain string literal in a row as a QString, so "Text" fits this column. A
    // QByteArray column needs an explicit QByteArray.
    QTest::addColumn<QString>("storedType");

    // The characters take one to four bytes in UTF-8, and the last is a surrogate pair in a
    // QString. A step that went through Latin-1 would lose some of them.
    const QString nonLatin1 = QString::fromUtf8("Grüße, Ελλάδα, 秘密, 🔑");
    QTest::newRow("non-Latin-1 text")
            << nonLatin1 << QByteArray() << nonLatin1.toUtf8() << nonLatin1 << "Text";
    // The data has to come back whole, 12 bytes: 6 for "before", the NUL, 5 for "after". The text
    // is expected to end at the NUL.
    const QString withNul = QStringLiteral("before") + QChar(0) + QStringLiteral("after");
    QTest::newRow("text with U+0000")
            << withNul << QByteArray() << withNul.toUtf8() << QStringLiteral("before") << "Text";

    QByteArray low, high;
    // The two arrays cover all 256 byte values: i = 0 gives 0 and 128, i = 127 gives 127 and 255.
    // Where char is signed, the upper half becomes negative numbers with the same bits.
    for (int i = 0; i < 128; ++i) {
        low.append(char(i));
        high.append(char(128 + i));
    }
    // The text ends before the leading NUL byte.
    QTest::newRow("bytes 0-127") << QString() << low << low << QStringLiteral("") << "Binary";
    // These bytes are not valid UTF-8, so the expected text is what fromUtf8() makes of them,
    // replacement characters included. The data column still demands the original bytes.
    QTest::newRow("bytes 128-255")
            << QString() << high << high << QString::fromUtf8(high) << "Binary";
    const QByteArray full(245, '\xa5');
    QTest::newRow("245 bytes, one full block")
            << QString() << full << full << QString::fromUtf8(full) << "Binary";
    // An empty payload is stored like any other and reads back as no data at all.
    QTest::newRow("empty") << QString() << QByteArray("") << QByteArray() << QString() << "Binary";
}

// Looks at the stored form and at the round trip separately: first the file through a second
// QSettings object, then the result of a read job. An error that writing and reading made alike
// would pass the second check but not the first.
void BackendTest::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expectedData);
    QFETCH(QString, expectedText);
    QFETCH(QString, storedType);

    const Outcome written = text.isNull() ? write(QStringLiteral("svc"), QStringLiteral("k"), bytes)
                                          : writeText(QStringLiteral("k"), text);
    QCOMPARE(written.finishedCount, 1);
    QCOMPARE(written.error, NoError);
    // A success leaves a null string. QCOMPARE with QString() could not show that, because Qt
    // takes null and empty strings as equal.
    QVERIFY(written.errorString.isNull());

    QSettings stored(m_settingsFile, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("k/type")).toString(), storedType);
    const QByteArray ciphertext = stored.value(QStringLiteral("k/data")).toByteArray();
    // The same size for all rows, from the empty payload to the one of 245 bytes: the size of the
    // stored value does not give away the length of a short secret.
    QCOMPARE(ciphertext.size(), 256);
    // A byte array contains the empty one at position 0, so the check would fail for the empty
    // payload.
    if (!expectedData.isEmpty())
        QVERIFY(!ciphertext.contains(expectedData));

    const Outcome got = read(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(got.finishedCount, 1);
    QCOMPARE(got.error, NoError);
    QCOMPARE(got.data, expectedData);
    // QCOMPARE takes a null and an empty QByteArray as equal, so nullness is compared on its own.
    // The "empty" row writes a payload that is empty but not null and expects a null one back.
    QCOMPARE(got.data.isNull(), expectedData.isNull());
    QCOMPARE(got.text, expectedText);
}

void BackendTest::writeFailures_data()
{
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<bool>("unwritableSettings");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("keyPairAfter");

    // Fills in what the fault rows share, a payload of 16 bytes and settings that can be written.
    // The last two rows differ in just these and are spelled out.
    const auto row
            = [](const char *name, Cause cause, int error, const char *message, bool keyPairAfter) {
                  QTest::newRow(name) << cause << 16 << false << error
                                      << QString::fromLatin1(message) << keyPairAfter;
              };
    // The rows follow a write through its steps: open the key store, make the key pair, fetch it,
    // encrypt. The first five fail before a pair exists, hence false in their last column.
    row("key store unavailable", fault(HostControl::Fault::KeyStoreGetInstance), AccessDenied,
        "Could not open keystore", false);
    row("key store load fails", fault(HostControl::Fault::KeyStoreLoad), AccessDenied,
        "Could not open keystore", false);
    row("no key generator", fault(HostControl::Fault::KeyPairGeneratorGetInstance), OtherError,
        "Could not create private key generator", false);
    row("generator refuses its parameters", fault(HostControl::Fault::KeyPairGeneratorInitialize),
        OtherError, "Could not generate new private key", false);
    row("generation fails", fault(HostControl::Fault::KeyPairGeneratorGenerateKeyPair), OtherError,
        "Could not generate new private key", false);
    // From here on the key pair exists and stays: nothing is rolled back.
    row("entry not retrievable", fault(HostControl::Fault::KeyStoreGetEntry), AccessDenied,
        "Could not retrieve private key from keystore", true);
    // A cipher that cannot be had and one that refuses its key share a message, as do failures
    // while writing and while closing. The row name, not the message, tells which step broke.
    row("no cipher", NoCipher, OtherError, "Could not create encryption cipher", true);
    row("cipher refuses the key", fault(HostControl::Fault::CipherInit), OtherError,
        "Could not create encryption cipher", true);
    row("cipher write fails", fault(HostControl::Fault::CipherUpdate), OtherError,
        "Could not encrypt data", true);
    row("cipher close fails", fault(HostControl::Fault::CipherDoFinal), OtherError,
        "Could not encrypt data", true);

    // Refused before the key store is opened: not even a key pair is made.
    QTest::newRow("payload over 1 MiB")
            << Nothing << (1 << 20) + 1 << false << int(OtherError)
            << QStringLiteral(
                       "The secret is too large: at most 1 MiB (1048576 bytes) can be stored")
            << false;
    // Settings that cannot be written take no lock file either: refused before the key store
    // is opened as well.
    QTest::newRow("settings not writable")
            << Nothing << 16 << true << int(AccessDenied)
            << QStringLiteral("Could not store data in settings: access error") << false;
}

void BackendTest::writeFailures()
{
    QFETCH(Cause, cause);
    QFETCH(int, payloadSize);
    QFETCH(bool, unwritableSettings);
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(bool, keyPairAfter);

    // Stays null in the rows with writable settings, and write() then takes m_settings. Declared
    // outside the if because the object has to outlive the job and the checks.
    QScopedPointer<QSettings> blocked;
    if (unwritableSettings)
        blocked.reset(new QSettings(unwritableSettingsFile(), QSettings::IniFormat));
    arm(cause);

    const Outcome outcome = write(QStringLiteral("svc"), QStringLiteral("k"),
                                  QByteArray(payloadSize, 'x'), blocked.data());
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(int(outcome.error), error);
    QCOMPARE(outcome.errorString, message);
    QCOMPARE(hasKeyPair(QStringLiteral("svc/k")), keyPairAfter);
    QVERIFY(!fileHolds(QStringLiteral("k")));

    // The failure was the fault's alone: the same write works now, on the key pair left
    // behind if there is one.
    HostControl::reset();
    // Taken before the retry, which may make a pair itself. Where the failed write got as far as
    // making one, the retry has to find and use exactly these bytes.
    const QByteArray leftBehind = keyPairFile(QStringLiteral("svc/k"));
    // Without a settings argument this goes to m_settings, so the row with unwritable settings can
    // succeed here as well.
    const Outcome retry = write(QStringLiteral("svc"), QStringLiteral("k"), QByteArray(16, 'x'));
    QCOMPARE(retry.error, NoError);
    if (keyPairAfter)
        QCOMPARE(keyPairFile(QStringLiteral("svc/k")), leftBehind);
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray(16, 'x'));
}

// The faults of key generation are left out: the earlier write has already made the pair, and a
// second write reuses it (see secondWriteReusesKeyPair()), so such a fault would not be met.
void BackendTest::failedWriteKeepsEarlierValue_data()
{
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("error");

    QTest::newRow("key store load fails")
            << fault(HostControl::Fault::KeyStoreLoad) << 8 << int(AccessDenied);
    QTest::newRow("entry not retrievable")
            << fault(HostControl::Fault::KeyStoreGetEntry) << 8 << int(AccessDenied);
    QTest::newRow("no cipher") << NoCipher << 8 << int(OtherError);
    QTest::newRow("cipher refuses the key")
            << fault(HostControl::Fault::CipherInit) << 8 << int(OtherError);
    QTest::newRow("cipher write fails")
            << fault(HostControl::Fault::CipherUpdate) << 8 << int(OtherError);
    QTest::newRow("cipher close fails")
            << fault(HostControl::Fault::CipherDoFinal) << 8 << int(OtherError);
    // (1 << 20) + 1 is 1048577, one byte over the limit of 1048576, so it is the smallest payload
    // that is refused.
    QTest::newRow("payload over 1 MiB") << Nothing << (1 << 20) + 1 << int(OtherError);
}

void BackendTest::failedWriteKeepsEarlierValue()
{
    QFETCH(Cause, cause);
    QFETCH(int, payloadSize);
    QFETCH(int, error);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "earlier").error, NoError);
    QSettings before(m_settingsFile, QSettings::IniFormat);
    // Kept for the comparison after the failure. Equal bytes show that the entry was not written
    // again, and the read at the end shows that the key pair still fits it.
    const QByteArray ciphertext = before.value(QStringLiteral("k/data")).toByteArray();

    arm(cause);
    const Outcome failed
            = write(QStringLiteral("svc"), QStringLiteral("k"), QByteArray(payloadSize, 'n'));
    QCOMPARE(failed.finishedCount, 1);
    QCOMPARE(int(failed.error), error);

    HostControl::reset();
    QSettings after(m_settingsFile, QSettings::IniFormat);
    QCOMPARE(after.value(QStringLiteral("k/data")).toByteArray(), ciphertext);
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray("earlier"));
}

void BackendTest::writeWithoutActivity()
{
    // An application storing a secret from a service has no activity: the key pair is made with
    // the application's context instead.
    arm(NoActivity);
    // Nothing switches the activity on again, so the read and the delete below also run without
    // one.
    const Outcome written = write(QStringLiteral("svc"), QStringLiteral("k"), "from a service");
    QCOMPARE(written.finishedCount, 1);
    QCOMPARE(written.error, NoError);
    QVERIFY(written.errorString.isNull());
    QVERIFY(hasKeyPair(QStringLiteral("svc/k")));
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray("from a service"));
    QCOMPARE(remove(QStringLiteral("svc"), QStringLiteral("k")).error, NoError);
    QVERIFY(!hasKeyPair(QStringLiteral("svc/k")));
}

void BackendTest::failedContainsAliasMakesNewKeyPair()
{
    // A failed existence query counts as "absent", so a new pair replaces the old one.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "one").error, NoError);
    const QByteArray firstPair = keyPairFile(QStringLiteral("svc/k"));
    // Armed after the first write, so that it is the second one's query that fails.
    HostControl::failNext(HostControl::Fault::KeyStoreContainsAlias);
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "two").error, NoError);
    // A value encrypted for the old pair cannot be decrypted with the new one. That costs nothing
    // here, since the same write replaces the entry: the read below gets "two".
    QVERIFY(keyPairFile(QStringLiteral("svc/k")) != firstPair);
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray("two"));
}

void BackendTest::secondWriteReusesKeyPair()
{
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "one").error, NoError);
    const QByteArray pair = keyPairFile(QStringLiteral("svc/k"));
    // Without this, two missing files would compare as equal after the second write and the test
    // would prove nothing.
    QVERIFY(!pair.isEmpty());

    // The certificate made by the first write.
    QAndroidJniObject keyStore = QAndroidJniObject::callStaticObjectMethod(
            "java/security/KeyStore", "getInstance", "(Ljava/lang/String;)Ljava/security/KeyStore;",
            QAndroidJniObject::fromString(QStringLiteral("AndroidKeyStore")).object());
    // Java requires load() before any use of a KeyStore; getCertificate() on one that is not
    // loaded throws. The null argument says that there are no load parameters.
    keyStore.callMethod<void>("load", "(Ljava/security/KeyStore$LoadStoreParameter;)V", nullptr);
    QAndroidJniObject cert = keyStore.callObjectMethod(
            "getCertificate", "(Ljava/lang/String;)Ljava/security/cert/Certificate;",
            QAndroidJniObject::fromString(QStringLiteral("svc/k")).object());
    // Checked before cert is used: JNI allows hardly any call while a Java exception is pending,
    // and an exception tells more than an invalid object would.
    QVERIFY(HostControl::takeJavaException().isEmpty());
    QVERIFY(cert.isValid());
    QCOMPARE(cert.callObjectMethod("getSubjectX500Principal",
                                   "()Ljavax/security/auth/x500/X500Principal;")
                     .toString(),
             QStringLiteral("CN=Arcavel, O=Android Authority"));
    QCOMPARE(cert.callObjectMethod("getSerialNumber", "()Ljava/math/BigInteger;").toString(),
             QStringLiteral("1"));
    // Calls a getter that returns a java.util.Date and turns its milliseconds since 1970 into a
    // UTC time, so the local time zone cannot shift the comparisons below.
    const auto date = [&cert](const char *getter) {
        const qint64 ms
                = cert.callObjectMethod(getter, "()Ljava/util/Date;").callMethod<jlong>("getTime");
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    };
    const QDateTime notBefore = date("getNotBefore");
    // The validity begins when the pair is made. Ten minutes either way leave room for a slow run
    // and for rounding in the certificate.
    QVERIFY(qAbs(notBefore.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    // 99 years on the calendar's year field; a leap day start may move a day.
    QVERIFY(qAbs(date("getNotAfter").secsTo(notBefore.addYears(99))) <= 86400);
    QVERIFY(HostControl::takeJavaException().isEmpty());

    // The second write meets the existing alias. An unchanged file shows that no new pair was
    // made, and the read shows that the new value fits the old pair.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "two").error, NoError);
    QCOMPARE(keyPairFile(QStringLiteral("svc/k")), pair);
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray("two"));
}

// The columns of the read and delete failure tables, with the two rows every job shares: the
// key store cannot be had or cannot be loaded.
static void addKeyStoreOpenRows()
{
    // Qt Test wants the columns before the first row, so a _data slot calls this function first
    // and adds its own rows afterwards. Those rows must fill the same three columns in this order.
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("key store unavailable") << fault(HostControl::Fault::KeyStoreGetInstance)
                                           << int(AccessDenied) << "Could not open keystore";
    QTest::newRow("key store load fails") << fault(HostControl::Fault::KeyStoreLoad)
                                          << int(AccessDenied) << "Could not open keystore";
}

void BackendTest::readFailures_data()
{
    addKeyStoreOpenRows();
    QTest::newRow("entry not retrievable")
            << fault(HostControl::Fault::KeyStoreGetEntry) << int(AccessDenied)
            << "Could not retrieve private key from keystore";
    QTest::newRow("no cipher") << NoCipher << int(OtherError)
                               << "Could not create decryption cipher";
    QTest::newRow("cipher refuses the key")
            << fault(HostControl::Fault::CipherInit) << int(OtherError)
            << "Could not create decryption cipher";
    // A cipher may have given out some plain text before it fails, so there is one row for a
    // failure on the way and one for the end. For both, readFailures() expects null data and text,
    // not a partial secret.
    QTest::newRow("decryption fails while reading") << fault(HostControl::Fault::CipherUpdate)
                                                    << int(OtherError) << "Could not decrypt data";
    QTest::newRow("decryption fails at the end") << fault(HostControl::Fault::CipherDoFinal)
                                                 << int(OtherError) << "Could not decrypt data";
}

void BackendTest::readFailures()
{
    QFETCH(Cause, cause);
    QFETCH(int, error);
    QFETCH(QString, message);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret").error, NoError);
    // Armed after the write because a write opens the key store and uses a cipher too, and would
    // use up the one-shot fault itself.
    arm(cause);
    const Outcome outcome = read(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(int(outcome.error), error);
    QCOMPARE(outcome.errorString, message);
    QVERIFY(outcome.data.isNull());
    QVERIFY(outcome.text.isNull());

    // A read changes nothing lasting.
    HostControl::reset();
    // Run after reset(), this shows that the failed read left both the stored entry and the key
    // pair as they were.
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray("secret"));
}

void BackendTest::undecryptable_data()
{
    // The word picks the branch in undecryptable(). A word that is not named there ends in the
    // last branch, which truncates, so a new kind of damage needs a branch of its own.
    QTest::addColumn<QString>("damage");

    QTest::newRow("missing key pair") << "missing key pair";
    QTest::newRow("damaged ciphertext") << "damaged";
    QTest::newRow("ciphertext of another entry") << "swapped";
    QTest::newRow("empty stored value") << "empty";
    QTest::newRow("truncated ciphertext") << "truncated";
}

void BackendTest::undecryptable()
{
    QFETCH(QString, damage);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret").error, NoError);
    // Serves two purposes: its ciphertext stands in for the first entry's in the "swapped" row,
    // and the last line of the test checks that damage to one entry leaves the other readable.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("other"), "another").error, NoError);
    QByteArray ciphertext = m_settings->value(QStringLiteral("k/data")).toByteArray();
    if (damage == QLatin1String("missing key pair")) {
        // Takes the key pair away without the library, so the settings entry stays whole and just
        // its key is missing.
        QVERIFY(QFile::remove(HostControl::keyStoreEntryFile(QStringLiteral("svc/k"))));
    } else {
        // The damaged row flips one bit and keeps the size: a byte 0x21 at position 100 would
        // become 0x61. The swapped row puts in a well-formed ciphertext made with another pair.
        // The truncated row cuts the last byte, which leaves 255 of 256.
        if (damage == QLatin1String("damaged"))
            ciphertext[100] = char(ciphertext.at(100) ^ 0x40);
        else if (damage == QLatin1String("swapped"))
            ciphertext = m_settings->value(QStringLiteral("other/data")).toByteArray();
        else if (damage == QLatin1String("empty"))
            ciphertext = QByteArray("");
        else
            ciphertext.chop(1);
        // Replaces the data and leaves the stored type alone, so the type plays no part in the
        // failure. sync() brings the change into the file before the job starts.
        m_settings->setValue(QStringLiteral("k/data"), ciphertext);
        m_settings->sync();
    }

    const Outcome outcome = read(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(outcome.finishedCount, 1);
    // A missing pair fails one step earlier than bad data, when the key is fetched and not when it
    // is used, so it has a code and a message of its own.
    if (damage == QLatin1String("missing key pair")) {
        QCOMPARE(outcome.error, AccessDenied);
        QCOMPARE(outcome.errorString,
                 QStringLiteral("Could not retrieve private key from keystore"));
    } else {
        QCOMPARE(outcome.error, OtherError);
        QCOMPARE(outcome.errorString, QStringLiteral("Could not decrypt data"));
    }
    QVERIFY(outcome.data.isNull());
    // The other entry is untouched.
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("other")).data, QByteArray("another"));
}

void BackendTest::readWithoutEntryLeavesKeyStoreAlone()
{
    // A key pair exists, but the settings hold no entry: not found, and the key store is
    // never opened, so the fault armed for it is still waiting afterwards.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret").error, NoError);
    QScopedPointer<QSettings> empty(
            new QSettings(m_dir->filePath(QStringLiteral("empty.ini")), QSettings::IniFormat));
    HostControl::failNext(HostControl::Fault::KeyStoreGetInstance);

    const Outcome outcome = read(QStringLiteral("svc"), QStringLiteral("k"), empty.data());
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, EntryNotFound);
    QCOMPARE(outcome.errorString, QStringLiteral("Entry not found"));
    QVERIFY(outcome.data.isNull());

    // This read finds its entry in m_settings and so gets as far as the key store, where it meets
    // the fault that the read before it left waiting.
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).errorString,
             QStringLiteral("Could not open keystore"));
}

void BackendTest::deleteFailures_data()
{
    addKeyStoreOpenRows();
    QTest::newRow("key pair not removable")
            << fault(HostControl::Fault::KeyStoreDeleteEntry) << int(OtherError)
            << "Could not remove private key from keystore";
}

void BackendTest::deleteFailures()
{
    QFETCH(Cause, cause);
    QFETCH(int, error);
    QFETCH(QString, message);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret").error, NoError);
    // The key pair and the entry both exist by now, so each row breaks a delete that has something
    // to lose.
    arm(cause);
    const Outcome outcome = remove(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(int(outcome.error), error);
    QCOMPARE(outcome.errorString, message);
    // Nothing was removed: the secret is still there.
    QVERIFY(hasKeyPair(QStringLiteral("svc/k")));
    // In the row where the pair cannot be removed, this shows the order of a delete: the pair goes
    // first and the entry after it. The other order would leave a pair without an entry and the
    // secret lost.
    QVERIFY(fileHolds(QStringLiteral("k")));
    HostControl::reset();
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray("secret"));

    const Outcome removed = remove(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(removed.error, NoError);
    QVERIFY(!hasKeyPair(QStringLiteral("svc/k")));
    QVERIFY(!fileHolds(QStringLiteral("k")));
    // Deleting what is not there is no error.
    QCOMPARE(remove(QStringLiteral("svc"), QStringLiteral("k")).error, NoError);
}

void BackendTest::deleteOnSettingsThatCannotBeWrittenChangesNothing()
{
    // The settings live in a folder; once loaded, the folder is replaced by a regular file, so
    // that neither the settings nor their lock file can be written, also for root. The delete
    // fails before it removes the key pair. (The settings part failing after the key pair is
    // gone is a full disk's case.)
    const QString folder = m_dir->filePath(QStringLiteral("settings"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/secrets.ini");
    QScopedPointer<QSettings> settings(new QSettings(file, QSettings::IniFormat));
    // Creates the file and loads it into this settings object while the folder is still a folder.
    // The delete below starts from an object that knows the entry.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret", settings.data()).error,
             NoError);
    const QByteArray pair = keyPairFile(QStringLiteral("svc/k"));
    // Moved and not removed, so that the file can be put back for the last check.
    QVERIFY(QDir().rename(folder, folder + QStringLiteral(".moved")));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const Outcome outcome = remove(QStringLiteral("svc"), QStringLiteral("k"), settings.data());
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, AccessDenied);
    QCOMPARE(outcome.errorString,
             QStringLiteral("Could not delete data from settings: access error"));
    // The same bytes as before, so the delete gave up before it touched the key pair.
    QCOMPARE(keyPairFile(QStringLiteral("svc/k")), pair);

    // Destroyed while the blocker is still in place: the destructor of a QSettings writes unsaved
    // changes, and they must not reach the file that is put back next.
    settings.reset();
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().rename(folder + QStringLiteral(".moved"), folder));
    // A new object loads the file from disk, so the read below judges what was stored and not what
    // the old object remembered.
    settings.reset(new QSettings(file, QSettings::IniFormat));
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k"), settings.data()).data,
             QByteArray("secret"));
}

void BackendTest::entryWhoseKeyPairIsGone_data()
{
    // 6 bytes fit into one block, while 4096 are far more than the 245 that roundTrip_data() calls
    // a full one. The lost key pair is thus tried on both stored forms.
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("single block") << QByteArray("secret");
    QTest::newRow("hybrid") << QByteArray(4096, 'h');
}

// As after a backup restored onto another device: the settings hold the entry, the key store
// has no key pair for it. A read fails with its own message and changes nothing; a write makes
// a new key pair and replaces the entry; a delete removes the entry.
void BackendTest::entryWhoseKeyPairIsGone()
{
    QFETCH(QByteArray, payload);
    // The alias of a key pair is service, slash and key.
    const QString alias = QStringLiteral("svc/k");
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), payload).error, NoError);
    const QString entryFile = HostControl::keyStoreEntryFile(alias);
    QVERIFY(QFile::remove(entryFile));
    // Taken after the key pair is removed, so it is the state that the read starts from. It holds
    // a digest of each file in the test's directory, so a lock file or a temporary copy left by
    // the read would show as well as a changed entry.
    const QStringList before = treeSnapshot(m_dir->path());

    const Outcome lost = read(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(lost.finishedCount, 1);
    QCOMPARE(lost.error, AccessDenied);
    QCOMPARE(lost.errorString, QStringLiteral("Could not retrieve private key from keystore"));
    QVERIFY(lost.data.isEmpty());
    QCOMPARE(treeSnapshot(m_dir->path()), before);

    const Outcome rewritten = write(QStringLiteral("svc"), QStringLiteral("k"), "replaced");
    QCOMPARE(rewritten.error, NoError);
    QVERIFY(hasKeyPair(alias));
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).data, QByteArray("replaced"));

    // The rewrite has made a pair under the same alias, hence in the same file. It is removed
    // again so that the delete also meets an entry without a pair.
    QVERIFY(QFile::remove(entryFile));
    const Outcome removed = remove(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(removed.error, NoError);
    QVERIFY(!fileHolds(QStringLiteral("k")));
    QVERIFY(!hasKeyPair(alias));
    // With the entry gone the read reports just that. Had the delete left the entry, the read
    // would fail with AccessDenied for the missing key.
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).error, EntryNotFound);
}

void BackendTest::deleteSparesKeysThatExtendIt()
{
    // x/data and x/type are stored below the values of x.
    const QStringList keys {"x", "x/data", "x/type"};
    // Key x is stored as x/data and x/type, and key x/data as x/data/data and x/data/type. The
    // name x/data is thus a value of one entry and the group of another.
    for (const QString &key : keys)
        QCOMPARE(write(QStringLiteral("svc"), key, key.toUtf8()).error, NoError);

    // QSettings::remove() takes everything below a name along: removing x would lose all three
    // entries, and even removing just x/data would lose x/data/data. The two reads in the loop
    // below fail if the delete does either.
    QCOMPARE(remove(QStringLiteral("svc"), QStringLiteral("x")).error, NoError);
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("x")).error, EntryNotFound);
    for (const QString &key : {QStringLiteral("x/data"), QStringLiteral("x/type")}) {
        const Outcome kept = read(QStringLiteral("svc"), key);
        QCOMPARE(kept.error, NoError);
        QCOMPARE(kept.data, key.toUtf8());
    }
}

void BackendTest::fileWrittenDuringTheKeyStoreStep_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<HostControl::Fault>("step");
    // False replaces the file by another one under the same name. True overwrites the same file
    // with as many bytes, so that its size gives no hint of the change and the modification time
    // has to show it.
    QTest::addColumn<bool>("inPlace");
    const auto generate = HostControl::Fault::KeyPairGeneratorGenerateKeyPair;
    const auto deleteEntry = HostControl::Fault::KeyStoreDeleteEntry;
    QTest::newRow("write, file replaced") << JobKind::Write << generate << false;
    QTest::newRow("write, same size in place") << JobKind::Write << generate << true;
    QTest::newRow("delete, file replaced") << JobKind::Delete << deleteEntry << false;
    QTest::newRow("delete, same size in place") << JobKind::Delete << deleteEntry << true;
}

void BackendTest::fileWrittenDuringTheKeyStoreStep()
{
    QFETCH(JobKind, kind);
    QFETCH(HostControl::Fault, step);
    QFETCH(bool, inPlace);

    // The check before the key store has parsed the file; then a writer that takes no settings
    // lock (another process's QSettings, an editor) changes a value while the key store works.
    // The change is made on what the file holds then, not on what the check parsed.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "first").error, NoError);
    // A value that belongs to no job. The outside writer changes it to "bbbb", and the job must
    // carry that change over.
    m_settings->setValue(QStringLiteral("other/value"), QStringLiteral("aaaa"));
    m_settings->sync();
    QCOMPARE(m_settings->status(), QSettings::NoError);

    // Set before the job starts, so that the job cannot run past the step before the file has been
    // changed.
    HostControl::hold(step);
    // The key has to lead the job through the held step. A write generates a pair just for a key
    // that has none, hence "new"; a delete removes a pair that exists, hence "k".
    const QString key = kind == JobKind::Write ? QStringLiteral("new") : QStringLiteral("k");
    Job *job = makeJob(kind, QStringLiteral("svc"), key, m_settings.data(), "second");
    // Connected before start() so that the end of the job cannot be missed.
    QSignalSpy finished(job, &Job::finished);
    job->start();
    QVERIFY(waitUntilHeld(step));

    QFile file(m_settingsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const int at = bytes.indexOf("value=aaaa");
    QVERIFY(at >= 0);
    // Both strings have ten characters, "value=" with six and four letters, so the file keeps its
    // size.
    bytes.replace(at, 10, "value=bbbb");
    if (inPlace) {
        // ReadWrite keeps the contents when it opens the file, where WriteOnly alone would cut it
        // to nothing. The file stays the same one and has its full size throughout.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
    } else {
        // Writes a temporary file beside the target, which commit() renames over it. Whoever has
        // the old file open goes on seeing the old contents.
        QSaveFile replaced(m_settingsFile);
        QVERIFY(replaced.open(QIODevice::WriteOnly));
        QCOMPARE(replaced.write(bytes), qint64(bytes.size()));
        QVERIFY(replaced.commit());
    }
    // Has to come before the wait below: a job that is held cannot finish.
    HostControl::release(step);
    QVERIFY(finished.wait(120000));
    QCOMPARE(job->error(), NoError);
    delete job;

    QSettings fresh(m_settingsFile, QSettings::IniFormat);
    QCOMPARE(fresh.value(QStringLiteral("other/value")).toString(), QStringLiteral("bbbb"));
    // The caller's own settings object has to show the outside change too, not just the file.
    QCOMPARE(m_settings->value(QStringLiteral("other/value")).toString(), QStringLiteral("bbbb"));
    // The write added "new" and the delete removed "k", so the key is in the file exactly when the
    // job was a write.
    QCOMPARE(fileHolds(key), kind == JobKind::Write);
    // The directory of the private copies stays, empty.
    const QDir changes(m_settingsFile + QStringLiteral(".arcavel-change"));
    QVERIFY(changes.exists());
    // Hidden adds names with a leading dot and System adds broken links and sockets, so that
    // leftovers of these kinds are not overlooked.
    QCOMPARE(changes.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                               | QDir::NoDotAndDotDot),
             QStringList());
}

void BackendTest::plainWriterDuringTheChangeKeepsItsChange_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<HostControl::Fault>("step");
    QTest::newRow("write") << JobKind::Write << HostControl::Fault::KeyPairGeneratorGenerateKeyPair;
    QTest::newRow("delete") << JobKind::Delete << HostControl::Fault::KeyStoreDeleteEntry;
}

void BackendTest::plainWriterDuringTheChangeKeepsItsChange()
{
    QFETCH(JobKind, kind);
    QFETCH(HostControl::Fault, step);

    // A plain QSettings of another process takes no settings lock, only QSettings' own lock
    // file while it writes. Here it holds that lock as the job's change begins and writes the
    // file only once the job has asked for the lock (its first look at the lock file): had the
    // change looked at the file before asking, it would put its copy over the writer's change.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "first").error, NoError);
    const QString lockPath = m_settingsFile + QStringLiteral(".lock");
    HostControl::hold(step);
    const QString key = kind == JobKind::Write ? QStringLiteral("new") : QStringLiteral("k");
    Job *job = makeJob(kind, QStringLiteral("svc"), key, m_settings.data(), "second");
    QSignalSpy finished(job, &Job::finished);
    job->start();

    // Set in the writer thread and read here after writer->wait() has returned. That join orders
    // the accesses, so plain bools are enough.
    bool locked = false, asked = false, written = false;
    // A thread of its own because the writer blocks, while this thread has to run the event loop
    // in finished.wait() for the job.
    QThread *const writer = QThread::create([&] {
        // Waits until the job stands in the key store. What the job did with the files before this
        // point is over and cannot be taken for its request for the lock.
        HostControl::awaitHeld(step);
        QLockFile qtLock(lockPath);
        // The lock is taken and the watch is set while the job is still held, so the job cannot
        // open the lock file unseen in between.
        locked = qtLock.lock();
        const int watch = ::inotify_init1(IN_CLOEXEC);
        // inotify watches a file that exists, which the lock just taken has created. Setting the
        // watch after lock() also keeps the writer's own opening of the file out of the events.
        const bool watching = watch >= 0
                && ::inotify_add_watch(watch, QFile::encodeName(lockPath).constData(), IN_OPEN)
                        >= 0;
        // Done even when the lock or the watch failed. The job can then end, and the checks after
        // the join tell what went wrong.
        HostControl::release(step);
        if (watching) {
            // poll() returns 1 as soon as the job opens the lock file and 0 after two minutes;
            // read() then takes the event.
            pollfd ready = {watch, POLLIN, 0};
            char events[4096];
            // Only so that a broken build fails instead of hanging.
            asked = ::poll(&ready, 1, 120000) == 1 && ::read(watch, events, sizeof events) > 0;
        }
        if (watch >= 0)
            ::close(watch);
        // qtLock is still held during this block and is released by its destructor at the end of
        // the lambda. The job therefore gets the lock when the new file is already in place.
        if (asked) {
            QFile file(m_settingsFile);
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            file.close();
            QSaveFile replaced(m_settingsFile);
            // Appends a section to what the file holds now. QSettings reads the line writer=1 in
            // [plain] as the key plain/writer, which the checks at the end look up.
            written = !bytes.isEmpty() && replaced.open(QIODevice::WriteOnly)
                    && replaced.write(bytes + "\n[plain]\nwriter=1\n") > 0 && replaced.commit();
        }
    });
    writer->start();
    QVERIFY(finished.wait(120000));
    // Joins the thread before the results are read and before it is deleted; a QThread must not be
    // destroyed while it runs.
    QVERIFY(writer->wait(120000));
    delete writer;
    QVERIFY(locked);
    QVERIFY2(asked, "the job never asked for QSettings' lock");
    QVERIFY(written);
    QCOMPARE(job->error(), NoError);
    delete job;

    QSettings fresh(m_settingsFile, QSettings::IniFormat);
    QCOMPARE(fresh.value(QStringLiteral("plain/writer")).toInt(), 1);
    QCOMPARE(m_settings->value(QStringLiteral("plain/writer")).toInt(), 1);
    QCOMPARE(fileHolds(key), kind == JobKind::Write);
}

void BackendTest::readRunAgainReportsItsOwnOutcome()
{
    // The same job object: not found at first, found once the entry is written.
    ReadPasswordJob job(QStringLiteral("svc"));
    job.setKey(QStringLiteral("k"));
    job.setSettings(m_settings.data());
    // The job is on the stack and is started three times, so it must not delete itself after a
    // run.
    job.setAutoDelete(false);
    QSignalSpy spy(&job, &Job::finished);

    job.start();
    QVERIFY(spy.wait(60000));
    QCOMPARE(job.error(), EntryNotFound);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret").error, NoError);
    job.start();
    // wait() waits for a further emission, so one spy serves all three runs.
    QVERIFY(spy.wait(60000));
    QCOMPARE(job.error(), NoError);
    // The first run left an error and its text behind; a success has to clear both.
    QVERIFY(job.errorString().isNull());
    QCOMPARE(job.binaryData(), QByteArray("secret"));

    // Found, then deleted: the run that fails hands out nothing of the run before it.
    QCOMPARE(remove(QStringLiteral("svc"), QStringLiteral("k")).error, NoError);
    job.start();
    QVERIFY(spy.wait(60000));
    QCOMPARE(job.error(), EntryNotFound);
    QVERIFY(job.binaryData().isNull());
    QVERIFY(job.textData().isNull());
}

void BackendTest::sharedAlias()
{
    // Service "a/b" with key "c" and service "a" with key "b/c" both name the key pair "a/b/c".
    QSettings first(m_dir->filePath(QStringLiteral("first.ini")), QSettings::IniFormat);
    // Two files, because the service is not part of the names inside a settings file: these
    // entries are stored as c/data and b/c/data.
    QSettings second(m_dir->filePath(QStringLiteral("second.ini")), QSettings::IniFormat);
    QCOMPARE(write(QStringLiteral("a/b"), QStringLiteral("c"), "first", &first).error, NoError);
    const QByteArray pair = keyPairFile(QStringLiteral("a/b/c"));
    QCOMPARE(write(QStringLiteral("a"), QStringLiteral("b/c"), "second", &second).error, NoError);
    // The second write finds the alias and reuses the pair. A new pair would make "first"
    // unreadable.
    QCOMPARE(keyPairFile(QStringLiteral("a/b/c")), pair);
    QCOMPARE(QDir(HostControl::keyStoreDirectory()).entryList(QDir::Files).size(), 1);

    QCOMPARE(read(QStringLiteral("a/b"), QStringLiteral("c"), &first).data, QByteArray("first"));
    QCOMPARE(read(QStringLiteral("a"), QStringLiteral("b/c"), &second).data, QByteArray("second"));

    // Deleting one removes the other's key pair too; its settings values stay.
    QCOMPARE(remove(QStringLiteral("a/b"), QStringLiteral("c"), &first).error, NoError);
    QVERIFY(second.contains(QStringLiteral("b/c/data")));
    const Outcome orphan = read(QStringLiteral("a"), QStringLiteral("b/c"), &second);
    QCOMPARE(orphan.error, AccessDenied);
    QCOMPARE(orphan.errorString, QStringLiteral("Could not retrieve private key from keystore"));
    // The write finds no pair under the alias and makes one, so the orphaned entry is replaced and
    // can be read again.
    QCOMPARE(write(QStringLiteral("a"), QStringLiteral("b/c"), "again", &second).error, NoError);
    QCOMPARE(read(QStringLiteral("a"), QStringLiteral("b/c"), &second).data, QByteArray("again"));
}

void BackendTest::jobsRunInOrder()
{
    // Queued jobs of all three kinds run one after another, each seeing the previous one's
    // effect: write, read, delete, read.
    auto *w = new WritePasswordJob(QStringLiteral("svc"), this);
    w->setKey(QStringLiteral("k"));
    w->setSettings(m_settings.data());
    w->setTextData(QStringLiteral("queued"));
    auto *r1 = new ReadPasswordJob(QStringLiteral("svc"), this);
    auto *d = new DeletePasswordJob(QStringLiteral("svc"), this);
    auto *r2 = new ReadPasswordJob(QStringLiteral("svc"), this);
    QList<Job *> jobs {w, r1, d, r2};
    QStringList seen;
    for (Job *job : jobs) {
        job->setKey(QStringLiteral("k"));
        job->setSettings(m_settings.data());
        // The results are read after the end, and qDeleteAll() below deletes the jobs.
        job->setAutoDelete(false);
        // Records the jobs as they finish, by class and error number. The read after the delete
        // gives "Arcavel::ReadPasswordJob:1", where 1 is EntryNotFound.
        connect(job, &Job::finished, this, [&seen](Job *done) {
            seen << QString::fromLatin1(done->metaObject()->className()) + QLatin1Char(':')
                            + QString::number(done->error());
        });
        // All four are started before the test returns to the event loop, so their order is the
        // library's work and not the test's.
        job->start();
    }
    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen,
             QStringList({"Arcavel::WritePasswordJob:0", "Arcavel::ReadPasswordJob:0",
                          "Arcavel::DeletePasswordJob:0", "Arcavel::ReadPasswordJob:1"}));
    QCOMPARE(r1->textData(), QStringLiteral("queued"));
    QVERIFY(r2->textData().isNull());
    // The jobs are also children of this object. Deleting a child takes it off its parent's list,
    // so none is deleted twice.
    qDeleteAll(jobs);
}

void BackendTest::defaultPerServiceSettings()
{
    // No settings object, or null given: the entry lives in settings named after the service
    // (XDG_CONFIG_HOME is the test's own folder).
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QVERIFY(!config.isEmpty());
    // The time in milliseconds makes the name new for each run, so no settings of an earlier run
    // are found.
    const QString service
            = QStringLiteral("DefaultSettings%1").arg(QDateTime::currentMSecsSinceEpoch());

    auto *job = new WritePasswordJob(service);
    job->setKey(QStringLiteral("k"));
    {
        // Dies at the end of the block, before the job runs. The job must not hold on to it once
        // null has been set.
        QSettings earlier(m_dir->filePath(QStringLiteral("earlier.ini")), QSettings::IniFormat);
        job->setSettings(&earlier);
        job->setSettings(nullptr);
    }
    QVERIFY(!job->settings());
    job->setTextData(QStringLiteral("per service"));
    QCOMPARE(run(job).error, NoError);

    // On Unix the native format is an INI file ending in .conf. Opening it by its path checks
    // where the library put the entry, not just that the library finds it again.
    QSettings perService(config + QLatin1Char('/') + service + QStringLiteral(".conf"),
                         QSettings::NativeFormat);
    QCOMPARE(perService.value(QStringLiteral("k/type")).toString(), QStringLiteral("Text"));
    QCOMPARE(perService.value(QStringLiteral("k/data")).toByteArray().size(), 256);

    auto *reader = new ReadPasswordJob(service);
    reader->setKey(QStringLiteral("k"));
    QCOMPARE(run(reader).text, QStringLiteral("per service"));
    // The same key under another service name must not find the entry, since that service has
    // settings of its own.
    auto *other = new ReadPasswordJob(service + QStringLiteral("-other"));
    other->setKey(QStringLiteral("k"));
    QCOMPARE(run(other).error, EntryNotFound);
    auto *remover = new DeletePasswordJob(service);
    remover->setKey(QStringLiteral("k"));
    QCOMPARE(run(remover).error, NoError);
    // This object loaded the file before the delete; sync() reads in what has changed since.
    perService.sync();
    QVERIFY(!perService.contains(QStringLiteral("k/data")));
}

void BackendTest::settingsFailedBeforeTheJob_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QString>("message");
    QTest::newRow("write") << false << "Could not store data in settings: access error";
    QTest::newRow("delete") << true << "Could not delete data from settings: access error";
}

void BackendTest::settingsFailedBeforeTheJob()
{
    QFETCH(bool, deleting);
    QFETCH(QString, message);

    // A directory where the settings file should be: the settings object has failed before
    // the job begins, also for root. The job must not report that as stored or removed.
    const QString path = m_dir->filePath(QStringLiteral("directory.ini"));
    QVERIFY(QDir().mkpath(path));
    QSettings failed(path, QSettings::IniFormat);
    QVERIFY(failed.status() != QSettings::NoError);

    // Goes to m_settings, not to the failed object, and makes the pair svc/k. The delete row
    // therefore has a key pair, and the failure below comes from the settings alone.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret").error, NoError);
    const Outcome outcome = deleting
            ? remove(QStringLiteral("svc"), QStringLiteral("k"), &failed)
            : write(QStringLiteral("svc"), QStringLiteral("k"), "x", &failed);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, AccessDenied);
    QCOMPARE(outcome.errorString, message);
    QVERIFY(!failed.contains(QStringLiteral("k/data")));
    // The directory must still be there, not replaced by a settings file.
    QVERIFY(QFileInfo(path).isDir());
}

void BackendTest::damagedSettingsAreNeverRewritten_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("defaultSettings");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    // Gives six rows, the three kinds on both sorts of settings. addRow() formats the name as
    // printf() does, for example "write, default settings".
    for (const bool defaultSettings : {false, true}) {
        const char *const where = defaultSettings ? "default settings" : "given settings";
        QTest::addRow("write, %s", where)
                << JobKind::Write << defaultSettings << int(OtherError)
                << QStringLiteral("Could not store data in settings: format error");
        QTest::addRow("delete, %s", where)
                << JobKind::Delete << defaultSettings << int(OtherError)
                << QStringLiteral("Could not delete data from settings: format error");
        // What Qt can still parse reads as before.
        QTest::addRow("read, %s", where)
                << JobKind::Read << defaultSettings << int(NoError) << QString();
    }
}

void BackendTest::damagedSettingsAreNeverRewritten()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, defaultSettings);
    QFETCH(int, error);
    QFETCH(QString, message);

    // The process id keeps runs at the same time apart, since the default settings are a file
    // named after the service.
    const QString service = defaultSettings
            ? QStringLiteral("Damaged%1").arg(QCoreApplication::applicationPid())
            : QStringLiteral("svc");
    // Asks Qt for the path instead of building it. With an empty application name the file is the
    // one named after the organization alone, here the service.
    const QString file = defaultSettings ? QSettings(service, QString()).fileName()
                                         : m_settingsFile;
    QCOMPARE(runJob(JobKind::Write, service, QStringLiteral("k"),
                    defaultSettings ? nullptr : m_settings.data(), "secret")
                     .error,
             NoError);
    {
        // A line QSettings cannot parse, and a section after it that it can.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::Append));
        QVERIFY(damaged.write("\nnot a setting [\n[other]\nq=1\n") > 0);
    }
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    const QByteArray pair = keyPairFile(service + QStringLiteral("/k"));

    // A new settings object, as the next process would make.
    QScopedPointer<QSettings> fresh(defaultSettings ? nullptr
                                                    : new QSettings(file, QSettings::IniFormat));
    // A write takes a key without a pair, so that a pair made in spite of the refusal would show
    // up as "/new". A read or delete needs the entry that is there.
    const QString key = kind == JobKind::Write ? QStringLiteral("new") : QStringLiteral("k");
    // For the default settings fresh holds null, which tells runJob() to use the settings named
    // after the service. The payload matters just for a write.
    const Outcome outcome = runJob(kind, service, key, fresh.data(), "new");
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(int(outcome.error), error);
    QCOMPARE(outcome.errorString, message);
    if (kind == JobKind::Read)
        QCOMPARE(outcome.data, QByteArray("secret"));
    QVERIFY(in.seek(0));
    QCOMPARE(in.readAll(), before);
    // Refused before the key store: no key pair made, none removed.
    QVERIFY(!hasKeyPair(service + QStringLiteral("/new")));
    // The delete must not have removed the pair. Gone or replaced, it would leave an entry that
    // nobody can decrypt.
    QCOMPARE(keyPairFile(service + QStringLiteral("/k")), pair);
    if (defaultSettings)
        QVERIFY(QFile::remove(file));
}

void BackendTest::storedTypeMissingOrUnknown_data()
{
    // A QVariant rather than a QString, because an invalid one can say "remove the value", which
    // differs from storing an empty text.
    QTest::addColumn<QVariant>("type"); // invalid: no type value at all
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("missing") << QVariant() << QByteArray("Unexpected mode string ''");
    QTest::newRow("unknown") << QVariant(QStringLiteral("Bogus"))
                             << QByteArray("Unexpected mode string 'Bogus'");
}

void BackendTest::storedTypeMissingOrUnknown()
{
    QFETCH(QVariant, type);
    QFETCH(QByteArray, logged);

    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "payload").error, NoError);
    if (type.isValid())
        m_settings->setValue(QStringLiteral("k/type"), type);
    else
        m_settings->remove(QStringLiteral("k/type"));
    // Brings the changed type into the file before the job reads it.
    m_settings->sync();

    // Read as text, with one critical log line, and still a success.
    QTest::ignoreMessage(QtCriticalMsg, logged.constData());
    // The ignoreMessage() above also demands the line: Qt Test fails the function when an
    // announced message does not arrive. It has to stand before the job that logs it.
    const Outcome outcome = read(QStringLiteral("svc"), QStringLiteral("k"));
    QCOMPARE(outcome.error, NoError);
    QCOMPARE(outcome.data, QByteArray("payload"));
}

void BackendTest::messagesAreTranslatedInTheirContexts()
{
    // Returns each text with its context in front, so the comparisons below show which class a
    // message was looked up under. A wrong context would otherwise go unnoticed, as the plain text
    // would be the same.
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Gives the later read and delete an entry and a key pair, so that they reach the armed faults
    // and do not end at a missing entry.
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "secret").error, NoError);

    HostControl::failNext(HostControl::Fault::KeyStoreLoad);
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "x").errorString,
             QStringLiteral("[Arcavel::WritePasswordJobPrivate] Could not open keystore"));
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), QByteArray((1 << 20) + 1, 'x'))
                     .errorString,
             QStringLiteral("[Arcavel::WritePasswordJobPrivate] The secret is too large: at most "
                            "1 MiB (1048576 bytes) can be stored"));
    HostControl::failNext(HostControl::Fault::CipherDoFinal);
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("k")).errorString,
             QStringLiteral("[Arcavel::ReadPasswordJobPrivate] Could not decrypt data"));
    // Needs no fault, because no entry has this key. The text equals the one in storeMessage(),
    // but the context expected here is the read job's.
    QCOMPARE(read(QStringLiteral("svc"), QStringLiteral("nothing")).errorString,
             QStringLiteral("[Arcavel::ReadPasswordJobPrivate] Entry not found"));
    HostControl::failNext(HostControl::Fault::KeyStoreDeleteEntry);
    QCOMPARE(remove(QStringLiteral("svc"), QStringLiteral("k")).errorString,
             QStringLiteral("[Arcavel::DeletePasswordJobPrivate] Could not remove private key from "
                            "keystore"));
    // The one message in this test that comes from the settings store, as its context shows.
    QSettings blocked(unwritableSettingsFile(), QSettings::IniFormat);
    QCOMPARE(write(QStringLiteral("svc"), QStringLiteral("k"), "x", &blocked).errorString,
             QStringLiteral(
                     "[Arcavel::PlainTextStore] Could not store data in settings: access error"));

    // Any test function run after this one in the same process would otherwise get the marked
    // texts and fail its comparisons.
    QCoreApplication::removeTranslator(&translator);
}

// Creates a QCoreApplication, without which there would be no event loop to deliver the finished
// signals, and needs no display. The moc file is included below because the class with Q_OBJECT is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(BackendTest)
#include "tst_backends.moc"
