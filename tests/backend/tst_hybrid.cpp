// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Payloads of any size up to the limit, end to end through the public API on the real JVM:
// one RSA block for what fits in one, an RSA-encrypted AES key with AES/GCM beyond. The stored
// forms are checked in the settings file, against damage, against entries written before there
// were two forms, and by an independent decryption in Python.

#include <arcavel/arcavel.h>

#include "entryfixture.h"
#include "hostcontrol.h"
#include "jobrunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace Arcavel;

namespace {

constexpr int limit = 1 << 20;
constexpr int rsaBlock = 256; // the host key store makes 2048-bit pairs
constexpr int nonceSize = 12;
constexpr int tagSize = 16;
const char tooLarge[] = "The secret is too large: at most 1 MiB (1048576 bytes) can be stored";

// Every byte value, zeros included, in an order that does not repeat every 256 bytes.
QByteArray binaryPayload(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + (i >> 8) * 7 + 1) & 0xff);
    return bytes;
}

// Text whose UTF-8 form has exactly size bytes, with characters of one to four bytes.
QString textPayload(int size)
{
    static const QString pieces[] = {QStringLiteral("a"), QString::fromUtf8("é"),
                                     QString::fromUtf8("秘"), QString::fromUtf8("🔑")};
    QString text(QLatin1String("")); // empty, not null: still a text payload
    int bytes = 0;
    for (int i = 0; bytes < size; ++i) {
        const QString &piece = pieces[i % 4];
        const int length = piece.toUtf8().size();
        text += bytes + length <= size ? piece : QStringLiteral("x");
        bytes += bytes + length <= size ? length : 1;
    }
    return text;
}

// Flips one bit of the byte at index, counted from the end when negative.
QByteArray flipped(QByteArray bytes, int index)
{
    if (index < 0)
        index += bytes.size();
    bytes[index] = char(bytes.at(index) ^ 0x08);
    return bytes;
}

} // namespace

// The values a damage is made from: the entry's own hybrid value, the value of an entry with
// another key pair, and two values that the entry held before, one hybrid, one single block.
struct Stored
{
    QByteArray value;
    QByteArray other;
    QByteArray earlier;
    QByteArray single;
};
using Damage = std::function<QByteArray(const Stored &)>;
Q_DECLARE_METATYPE(Damage)
using Arm = std::function<void()>;
Q_DECLARE_METATYPE(Arm)

class HybridTest : public QObject, protected EntryFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sizes_data();
    void sizes();
    void damage_data();
    void damage();
    void faults_data();
    void faults();
    void singleBlockEntriesStillRead();
    void independentDecryption_data();
    void independentDecryption();

private:
    Outcome run(Job *job);
    Outcome write(const QString &key, const QByteArray &bytes, const QString &text = QString());
    Outcome read(const QString &key);
    QByteArray stored(const QString &key) const
    {
        return QSettings(m_settingsFile, QSettings::IniFormat)
                .value(key + QStringLiteral("/data"))
                .toByteArray();
    }
    void store(const QString &key, const QByteArray &value)
    {
        m_settings->setValue(key + QStringLiteral("/data"), value);
        m_settings->sync();
    }
};

void HybridTest::init()
{
    QVERIFY(setUpEntries());
}

void HybridTest::cleanup()
{
    tearDownEntries();
}

Outcome HybridTest::run(Job *job)
{
    job->setSettings(m_settings.data());
    Outcome outcome = runJob(job);
    if (outcome.finishedCount != 1) {
        // Fails whatever the test expects.
        outcome.error = OtherError;
        outcome.errorString = QStringLiteral("the job did not finish once");
    }
    return outcome;
}

// A text payload when text is not null, otherwise the bytes.
Outcome HybridTest::write(const QString &key, const QByteArray &bytes, const QString &text)
{
    auto *job = new WritePasswordJob(QStringLiteral("svc"));
    job->setKey(key);
    if (text.isNull())
        job->setBinaryData(bytes);
    else
        job->setTextData(text);
    return run(job);
}

Outcome HybridTest::read(const QString &key)
{
    auto *job = new ReadPasswordJob(QStringLiteral("svc"));
    job->setKey(key);
    return run(job);
}

void HybridTest::sizes_data()
{
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("size"); // in bytes, UTF-8 for text

    for (const bool text : {true, false}) {
        for (const int size : {0, 1, 245, 246, 2000, 65536, limit, limit + 1}) {
            QTest::addRow("%s, %d bytes", text ? "text" : "binary", size) << text << size;
        }
    }
}

// Up to 245 bytes one RSA block as ever, beyond that the RSA block, the nonce and the GCM
// ciphertext with its tag; past the limit an error that leaves the earlier value in place.
void HybridTest::sizes()
{
    QFETCH(bool, text);
    QFETCH(int, size);
    const QString textData = text ? textPayload(size) : QString();
    const QByteArray payload = text ? textData.toUtf8() : binaryPayload(size);
    QCOMPARE(payload.size(), size);

    QCOMPARE(write(QStringLiteral("k"), QByteArray(), QStringLiteral("earlier")).error, NoError);
    const QByteArray earlier = stored(QStringLiteral("k"));
    const Outcome written = write(QStringLiteral("k"), payload, textData);
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    const QByteArray value = settings.value(QStringLiteral("k/data")).toByteArray();

    if (size > limit) {
        QCOMPARE(written.error, OtherError);
        QCOMPARE(written.errorString, QString::fromLatin1(tooLarge));
        QCOMPARE(value, earlier);
        QCOMPARE(settings.value(QStringLiteral("k/type")).toString(), QStringLiteral("Text"));
        QCOMPARE(read(QStringLiteral("k")).text, QStringLiteral("earlier"));
        return;
    }

    QCOMPARE(written.error, NoError);
    QCOMPARE(settings.value(QStringLiteral("k/type")).toString(),
             text ? QStringLiteral("Text") : QStringLiteral("Binary"));
    QCOMPARE(value.size(), size <= 245 ? rsaBlock : rsaBlock + nonceSize + size + tagSize);
    if (size >= 16)
        QVERIFY(!value.contains(payload.left(16)));

    const Outcome got = read(QStringLiteral("k"));
    QCOMPARE(got.error, NoError);
    QCOMPARE(got.data.size(), size);
    QVERIFY(got.data == payload);
    if (text)
        QVERIFY(got.text == textData);
}

void HybridTest::damage_data()
{
    QTest::addColumn<Damage>("damage");
    const auto row = [](const char *name, Damage damage) { QTest::newRow(name) << damage; };

    row("RSA block, one byte changed", [](const Stored &s) { return flipped(s.value, 100); });
    row("nonce, one byte changed", [](const Stored &s) { return flipped(s.value, rsaBlock + 5); });
    row("body, one byte changed",
        [](const Stored &s) { return flipped(s.value, rsaBlock + nonceSize + 700); });
    row("tag, one byte changed", [](const Stored &s) { return flipped(s.value, -1); });
    row("truncated by one byte", [](const Stored &s) { return s.value.left(s.value.size() - 1); });
    row("one byte appended", [](const Stored &s) { return s.value + '\0'; });
    row("shorter than the hybrid form",
        [](const Stored &s) { return s.value.left(rsaBlock + nonceSize + tagSize - 1); });
    // Another key pair's private key does not decrypt it: RSA fails.
    row("RSA block of another entry",
        [](const Stored &s) { return s.other.left(rsaBlock) + s.value.mid(rsaBlock); });
    // This entry's key pair decrypts it to the AES key of the earlier value: GCM fails.
    row("RSA block of the entry's earlier value",
        [](const Stored &s) { return s.earlier.left(rsaBlock) + s.value.mid(rsaBlock); });
    // This entry's key pair decrypts it to a 10-byte payload, which is no AES-256 key.
    row("RSA block of a single-block value",
        [](const Stored &s) { return s.single + s.value.mid(rsaBlock); });
    row("whole value of another entry", [](const Stored &s) { return s.other; });
}

void HybridTest::damage()
{
    QFETCH(Damage, damage);

    Stored values;
    QCOMPARE(write(QStringLiteral("k"), binaryPayload(10)).error, NoError);
    values.single = stored(QStringLiteral("k"));
    QCOMPARE(write(QStringLiteral("k"), binaryPayload(2000)).error, NoError);
    values.earlier = stored(QStringLiteral("k"));
    QCOMPARE(write(QStringLiteral("k"), binaryPayload(1999)).error, NoError);
    values.value = stored(QStringLiteral("k"));
    QCOMPARE(write(QStringLiteral("other"), binaryPayload(2000)).error, NoError);
    values.other = stored(QStringLiteral("other"));
    QCOMPARE(values.single.size(), rsaBlock);
    QCOMPARE(values.value.size(), rsaBlock + nonceSize + 1999 + tagSize);
    store(QStringLiteral("k"), damage(values));

    const Outcome outcome = read(QStringLiteral("k"));
    QCOMPARE(outcome.error, OtherError);
    QCOMPARE(outcome.errorString, QStringLiteral("Could not decrypt data"));
    QVERIFY(outcome.data.isNull());
    QVERIFY(outcome.text.isNull());

    store(QStringLiteral("k"), values.value);
    QVERIFY(read(QStringLiteral("k")).data == binaryPayload(1999));
}

void HybridTest::faults_data()
{
    QTest::addColumn<bool>("reading");
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    const Arm cipherInit = [] { HostControl::failNext(HostControl::Fault::CipherInit); };
    const Arm noCipher = [] { HostControl::setCipherAvailable(false); };
    const Arm doFinal = [] { HostControl::failNext(HostControl::Fault::CipherDoFinal); };
    // Puts the fault provider first without a fault that these jobs reach: GCM comes from the
    // JDK's provider beside it, and the key is wrapped in one call, without update.
    const Arm update = [] { HostControl::failNext(HostControl::Fault::CipherUpdate); };
    QTest::newRow("write, cipher refuses the key")
            << false << cipherInit << int(OtherError) << "Could not create encryption cipher";
    QTest::newRow("write, no cipher")
            << false << noCipher << int(OtherError) << "Could not create encryption cipher";
    QTest::newRow("write, wrapping the key fails")
            << false << doFinal << int(OtherError) << "Could not encrypt data";
    QTest::newRow("write, fault provider in place") << false << update << int(NoError) << "";
    QTest::newRow("read, cipher refuses the key")
            << true << cipherInit << int(OtherError) << "Could not create decryption cipher";
    QTest::newRow("read, no cipher")
            << true << noCipher << int(OtherError) << "Could not create decryption cipher";
    QTest::newRow("read, unwrapping the key fails")
            << true << doFinal << int(OtherError) << "Could not decrypt data";
    QTest::newRow("read, fault provider in place") << true << update << int(NoError) << "";
}

void HybridTest::faults()
{
    QFETCH(bool, reading);
    QFETCH(Arm, arm);
    QFETCH(int, error);
    QFETCH(QString, message);

    QCOMPARE(write(QStringLiteral("k"), binaryPayload(2000)).error, NoError);
    const QByteArray value = stored(QStringLiteral("k"));
    arm();
    const Outcome outcome = reading ? read(QStringLiteral("k"))
                                    : write(QStringLiteral("k"), binaryPayload(3000));
    QCOMPARE(int(outcome.error), error);
    QCOMPARE(outcome.errorString, error == NoError ? QString() : message);
    if (reading && error == NoError)
        QVERIFY(outcome.data == binaryPayload(2000));
    HostControl::reset();

    if (error != NoError)
        QCOMPARE(stored(QStringLiteral("k")), value);
    const QByteArray expected = !reading && error == NoError ? binaryPayload(3000)
                                                             : binaryPayload(2000);
    QVERIFY(read(QStringLiteral("k")).data == expected);
}

// Entries that the single-block code wrote (tests/backend/data/singleblock) read as they did,
// and their key pairs carry on into the hybrid form.
void HybridTest::singleBlockEntriesStillRead()
{
    const QDir fixture(QStringLiteral(ARCAVEL_TEST_DATA_DIR "/singleblock"));
    const QDir keyStore(HostControl::keyStoreDirectory());
    QVERIFY(keyStore.mkpath(QStringLiteral(".")));
    const QDir fixtureKeys(fixture.filePath(QStringLiteral("keystore")));
    const QStringList entries = fixtureKeys.entryList({QStringLiteral("*.entry")}, QDir::Files);
    QCOMPARE(entries.size(), 2);
    for (const QString &name : entries) {
        const QString copy = keyStore.filePath(name);
        QVERIFY(QFile::copy(fixtureKeys.filePath(name), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    }
    m_settings.reset();
    QVERIFY(QFile::remove(m_settingsFile) || !QFile::exists(m_settingsFile));
    QVERIFY(QFile::copy(fixture.filePath(QStringLiteral("singleblock.ini")), m_settingsFile));
    QVERIFY(QFile::setPermissions(m_settingsFile, QFile::ReadOwner | QFile::WriteOwner));
    m_settings.reset(new QSettings(m_settingsFile, QSettings::IniFormat));

    const auto readLegacy = [this](const char *key) {
        auto *job = new ReadPasswordJob(QStringLiteral("legacy"));
        job->setKey(QLatin1String(key));
        return run(job);
    };
    const Outcome text = readLegacy("text");
    QCOMPARE(text.error, NoError);
    QCOMPARE(text.text, QString::fromUtf8("Grüße aus der alten Welt, 🔑"));
    QByteArray expectedBinary;
    for (int i = 0; i < 245; ++i)
        expectedBinary.append(char((i * 37 + 11) & 0xff));
    const Outcome binary = readLegacy("binary");
    QCOMPARE(binary.error, NoError);
    QCOMPARE(binary.data, expectedBinary);

    const QString entryFile = HostControl::keyStoreEntryFile(QStringLiteral("legacy/text"));
    QFile before(entryFile);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray pair = before.readAll();
    auto *writer = new WritePasswordJob(QStringLiteral("legacy"));
    writer->setKey(QStringLiteral("text"));
    writer->setBinaryData(binaryPayload(5000));
    QCOMPARE(run(writer).error, NoError);
    QFile after(entryFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), pair);
    QVERIFY(readLegacy("text").data == binaryPayload(5000));
    QCOMPARE(readLegacy("binary").data, expectedBinary);
}

void HybridTest::independentDecryption_data()
{
    QTest::addColumn<QString>("text"); // a text payload when not null
    QTest::addColumn<QByteArray>("bytes"); // otherwise a binary one
    QTest::addColumn<QString>("form");

    QTest::newRow("245 bytes") << QString() << binaryPayload(245) << "single block";
    QTest::newRow("246 bytes") << QString() << binaryPayload(246) << "hybrid";
    QTest::newRow("text of 2000 bytes") << textPayload(2000) << QByteArray() << "hybrid";
    QTest::newRow("1 MiB") << QString() << binaryPayload(limit) << "hybrid";
}

// Python's cryptography package decrypts what the job stored, from the key store's entry file
// and the settings file alone: the stored forms are what README.md says they are. Two writes of
// one payload use two random AES keys and nonces.
void HybridTest::independentDecryption()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, form);
    const QByteArray payload = text.isNull() ? bytes : text.toUtf8();

    QStringList keysAndNonces;
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(write(QStringLiteral("k"), bytes, text).error, NoError);
        m_settings->sync();

        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral(ARCAVEL_DECRYPT_ENTRY),
                      HostControl::keyStoreEntryFile(QStringLiteral("svc/k")), m_settingsFile,
                      QStringLiteral("k")});
        QVERIFY2(python.waitForStarted(),
                 qPrintable(QStringLiteral("python3 is needed (with python3-cryptography): ")
                            + python.errorString()));
        QVERIFY2(python.waitForFinished(120000), qPrintable(python.errorString()));
        const QStringList err
                = QString::fromUtf8(python.readAllStandardError()).split(QLatin1Char('\n'));
        QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
                 qPrintable(err.join(QLatin1Char('\n'))));
        QCOMPARE(err.value(0), form);
        const QByteArray decrypted = python.readAllStandardOutput();
        QCOMPARE(decrypted.size(), payload.size());
        QVERIFY(decrypted == payload);
        keysAndNonces << err.value(1);
    }
    if (form == QLatin1String("hybrid")) {
        const QStringList first = keysAndNonces.at(0).split(QLatin1Char(' '));
        const QStringList second = keysAndNonces.at(1).split(QLatin1Char(' '));
        QCOMPARE(first.size(), 4);
        QCOMPARE(second.size(), 4);
        QCOMPARE(first.at(1).size(), 64);
        QCOMPARE(first.at(3).size(), 24);
        QVERIFY(first.at(1) != second.at(1));
        QVERIFY(first.at(3) != second.at(3));
    }
}

QTEST_GUILESS_MAIN(HybridTest)
#include "tst_hybrid.moc"
