// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Random sequences of writes, reads and deletes, checked step by step against a small model of
// what the library promises: over services and keys chosen to collide, on two settings files,
// with one-shot faults of the host platform. After every step the job's outcome, every value
// in both settings files and every key pair in the key store must be the model's.
//
// The seed is printed; ARCAVEL_TEST_SEED=<seed> runs the same sequence again.

#include <arcavel/arcavel.h>

#include "hostcontrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>

using namespace Arcavel;
using HostControl::Fault;

namespace {

// The largest payload that a write stores.
constexpr int MaxPayload = 1 << 20;
// Payloads up to this size are stored as one RSA-2048 block (PKCS #1 v1.5); longer ones as an
// RSA-encrypted AES key, a nonce and the AES/GCM ciphertext with its tag.
constexpr int MaxSingleBlock = 245;

int storedSize(int payloadSize)
{
    return payloadSize <= MaxSingleBlock ? 256 : 256 + 12 + payloadSize + 16;
}

// Every run takes this many steps, however fast the machine.
constexpr int Steps = 800;

const QStringList Services {"svc", "a", "a/b"};
// x/data and x/type live below the values of x; a//b and a/b, /k and k name one settings entry
// each (with different key pairs), a\b does not; service a/b with key c and service a with
// key b/c share a key pair.
const QStringList Keys {"x", "x/data", "x/type", "c", "b/c", "a/b", "a//b", "a\\b", "/k", "k", ""};

enum Kind { Write, Read, Delete };

// A fault armed for one step only, or none.
struct Cause
{
    enum Type { Nothing, OneShot, NoCipher } type = Nothing;
    Fault fault = Fault::KeyStoreLoad;
    const char *name = "";

    bool is(Fault f) const { return type == OneShot && fault == f; }
};

struct Step
{
    Kind kind = Read;
    QString service;
    QString key;
    int settings = 0;
    bool binary = true;
    QByteArray payload;
    Cause cause;

    QString describe() const;
};

struct Outcome
{
    Error error = NoError;
    QString errorString;
    QByteArray data;
};

// What a step must end with; for a read of data made for another key pair, a decryption that
// happens to find valid padding (PKCS #1 v1.5 has no integrity check) may pass as well.
struct Expected
{
    Error error = NoError;
    QString errorString;
    QByteArray data;
    bool mayPassByChance = false;
};

// QSettings' own key rules: repeated slashes are one, none at either end. (A backslash is a
// character like any other here; only on Windows does QSettings take it for a slash.)
QString settingsKey(const QString &key)
{
    QString result;
    for (const QString &part : key.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        result += (result.isEmpty() ? QString() : QStringLiteral("/")) + part;
    return result;
}

struct StoredEntry
{
    QString alias; // of the key pair the ciphertext was made for
    int pair = 0; // which key pair under that alias
    QByteArray payload;
    bool binary = true;
    QByteArray ciphertext; // as found in the file after the write
};

// What the library promises to keep.
struct Model
{
    std::map<QString, int> pairs; // alias -> which key pair it holds
    std::map<QString, StoredEntry> entries[2]; // per settings file, by settings key
    int nextPair = 1;

    Expected apply(const Step &step);
};

Expected failure(Error error, const char *message)
{
    return Expected {error, QString::fromLatin1(message), QByteArray(), false};
}

Expected Model::apply(const Step &step)
{
    const QString alias = step.service + QLatin1Char('/') + step.key;
    const QString entryKey = settingsKey(step.key);
    auto &settings = entries[step.settings];
    const Cause &cause = step.cause;

    if (step.kind == Read && settings.find(entryKey) == settings.end())
        return failure(EntryNotFound, "Entry not found");
    // Refused before anything is opened.
    if (step.kind == Write && step.payload.size() > MaxPayload)
        return failure(OtherError,
                       "The secret is too large: at most 1 MiB (1048576 bytes) can be stored");
    if (cause.is(Fault::KeyStoreGetInstance) || cause.is(Fault::KeyStoreLoad))
        return failure(AccessDenied, "Could not open keystore");

    switch (step.kind) {
    case Write: {
        if (pairs.count(alias) == 0 || cause.is(Fault::KeyStoreContainsAlias)) {
            if (cause.is(Fault::KeyPairGeneratorGetInstance))
                return failure(OtherError, "Could not create private key generator");
            if (cause.is(Fault::KeyPairGeneratorInitialize)
                || cause.is(Fault::KeyPairGeneratorGenerateKeyPair))
                return failure(OtherError, "Could not generate new private key");
            pairs[alias] = nextPair++; // stays, whatever fails later
        }
        if (cause.is(Fault::KeyStoreGetEntry))
            return failure(AccessDenied, "Could not retrieve private key from keystore");
        if (cause.type == Cause::NoCipher || cause.is(Fault::CipherInit))
            return failure(OtherError, "Could not create encryption cipher");
        // One block goes through a cipher stream, whose update an empty payload never
        // reaches; the AES key of a longer payload through one doFinal.
        const bool singleBlock = step.payload.size() <= MaxSingleBlock;
        if ((singleBlock && cause.is(Fault::CipherUpdate) && !step.payload.isEmpty())
            || cause.is(Fault::CipherDoFinal))
            return failure(OtherError, "Could not encrypt data");
        settings[entryKey] = StoredEntry {alias, pairs[alias], step.payload, step.binary, {}};
        return Expected();
    }
    case Read: {
        const auto pair = pairs.find(alias);
        if (pair == pairs.end() || cause.is(Fault::KeyStoreGetEntry))
            return failure(AccessDenied, "Could not retrieve private key from keystore");
        if (cause.type == Cause::NoCipher || cause.is(Fault::CipherInit))
            return failure(OtherError, "Could not create decryption cipher");
        const StoredEntry &entry = settings[entryKey];
        const bool singleBlock = entry.payload.size() <= MaxSingleBlock;
        if ((singleBlock && cause.is(Fault::CipherUpdate)) || cause.is(Fault::CipherDoFinal))
            return failure(OtherError, "Could not decrypt data");
        if (entry.alias != alias || entry.pair != pair->second) {
            // One block has no integrity check; the AES/GCM tag of a longer one has.
            Expected other = failure(OtherError, "Could not decrypt data");
            other.mayPassByChance = singleBlock;
            return other;
        }
        return Expected {NoError, QString(), entry.payload, false};
    }
    case Delete:
        // Only a key pair that is there is removed. The host plays the newest API level, whose
        // containsAlias answers "absent" for a key-store error: the pair then stays.
        if (cause.is(Fault::KeyStoreContainsAlias)) {
            settings.erase(entryKey);
            return Expected();
        }
        if (pairs.count(alias) != 0 && cause.is(Fault::KeyStoreDeleteEntry))
            return failure(OtherError, "Could not remove private key from keystore");
        pairs.erase(alias);
        settings.erase(entryKey); // exactly this entry
        return Expected();
    }
    return Expected();
}

QString Step::describe() const
{
    static const char *const kinds[] = {"write", "read", "delete"};
    QString text = QStringLiteral("%1 service '%2' key '%3' settings %4")
                           .arg(QLatin1String(kinds[kind]), service, key)
                           .arg(settings);
    if (kind == Write)
        text += QStringLiteral(" %1 payload of %2 bytes")
                        .arg(QLatin1String(binary ? "binary" : "text"))
                        .arg(payload.size());
    if (cause.type == Cause::NoCipher)
        text += QStringLiteral(", no cipher");
    else if (cause.type == Cause::OneShot)
        text += QStringLiteral(", fault %1").arg(QLatin1String(cause.name));
    return text;
}

} // namespace

class ModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void randomSequence();

private:
    Step randomStep();
    QByteArray randomPayload(bool binary);
    Outcome run(const Step &step);
    QString compareSettings(int index);
    QString compareKeyStore(const std::map<QString, int> &pairsBefore);

    QRandomGenerator m_random;
    quint32 m_seed = 0;
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings[2];
    Model m_model;
    // The jobs are kept and run again and again, as an application may.
    std::map<QString, std::unique_ptr<Job>> m_jobs;
    std::map<QString, QByteArray> m_pairFiles; // alias -> its file's content, as last seen
    int m_copies = 0;
};

void ModelTest::initTestCase()
{
    const QByteArray given = qgetenv("ARCAVEL_TEST_SEED");
    bool ok = false;
    m_seed = given.toUInt(&ok);
    if (!ok)
        m_seed = QRandomGenerator::system()->generate();
    m_random.seed(m_seed);
    qInfo("seed %u (ARCAVEL_TEST_SEED=%u repeats this run)", m_seed, m_seed);

    QVERIFY(m_dir.isValid());
    HostControl::setKeyStoreDirectory(m_dir.filePath(QStringLiteral("keystore")));
    for (int i = 0; i < 2; ++i)
        m_settings[i].reset(new QSettings(m_dir.filePath(QStringLiteral("settings%1.ini").arg(i)),
                                          QSettings::IniFormat));
}

void ModelTest::cleanupTestCase()
{
    HostControl::reset();
    m_jobs.clear();
}

QByteArray ModelTest::randomPayload(bool binary)
{
    int size = 0;
    switch (m_random.bounded(8)) {
    case 0:
        size = 0;
        break;
    case 1:
        size = MaxSingleBlock;
        break;
    case 2:
        size = MaxSingleBlock + 1;
        break;
    case 3:
        size = 2000 + m_random.bounded(100);
        break;
    case 4:
        if (m_random.bounded(4) == 0) {
            size = MaxPayload + 1;
            break;
        }
        Q_FALLTHROUGH();
    default:
        size = 1 + m_random.bounded(40);
        break;
    }
    QByteArray payload;
    if (binary) {
        for (int i = 0; i < size; ++i)
            payload.append(char(m_random.bounded(256)));
        return payload;
    }
    if (size > MaxPayload)
        return QByteArray(size, binary ? '\xa5' : 'a');
    // Text: UTF-8 of one to four bytes a character, filled up to the size with ASCII.
    static const QStringList characters
            = QString::fromUtf8("a b c X Y Z 0 1 9 . - é ß Ω 秘 密 🔑").split(QLatin1Char(' '));
    while (payload.size() < size) {
        const QByteArray bytes
                = characters.at(int(m_random.bounded(uint(characters.size())))).toUtf8();
        payload.append(payload.size() + bytes.size() <= size ? bytes : QByteArray("a"));
    }
    return payload;
}

Step ModelTest::randomStep()
{
    Step step;
    const int kind = m_random.bounded(100);
    step.kind = kind < 45 ? Write : kind < 80 ? Read : Delete;
    step.service = Services.at(m_random.bounded(Services.size()));
    step.key = Keys.at(m_random.bounded(Keys.size()));
    step.settings = m_random.bounded(4) == 0 ? 1 : 0;
    step.binary = m_random.bounded(2) == 0;
    if (step.kind == Write)
        step.payload = randomPayload(step.binary);
    const int cause = m_random.bounded(100);
    if (cause < 4) {
        step.cause.type = Cause::NoCipher;
    } else if (cause < 30) {
        step.cause.type = Cause::OneShot;
        const QList<Fault> &faults = HostControl::allFaults();
        step.cause.fault = faults.at(m_random.bounded(int(faults.size())));
        step.cause.name = HostControl::faultName(step.cause.fault);
    }
    return step;
}

Outcome ModelTest::run(const Step &step)
{
    const QString id
            = QStringLiteral("%1 %2 %3").arg(step.kind).arg(step.service).arg(step.settings);
    std::unique_ptr<Job> &job = m_jobs[id];
    if (!job) {
        switch (step.kind) {
        case Write:
            job.reset(new WritePasswordJob(step.service));
            break;
        case Read:
            job.reset(new ReadPasswordJob(step.service));
            break;
        case Delete:
            job.reset(new DeletePasswordJob(step.service));
            break;
        }
        job->setAutoDelete(false);
        job->setSettings(m_settings[step.settings].get());
    }
    job->setKey(step.key);
    if (auto *writer = qobject_cast<WritePasswordJob *>(job.get())) {
        if (step.binary)
            writer->setBinaryData(step.payload);
        else
            writer->setTextData(QString::fromUtf8(step.payload));
    }

    if (step.cause.type == Cause::NoCipher)
        HostControl::setCipherAvailable(false);
    else if (step.cause.type == Cause::OneShot)
        HostControl::failNext(step.cause.fault);
    QSignalSpy spy(job.get(), &Job::finished);
    job->start();
    Outcome outcome;
    outcome.error = Error(-1);
    if (spy.wait(60000) && spy.count() == 1) {
        outcome.error = job->error();
        outcome.errorString = job->errorString();
        if (auto *reader = qobject_cast<ReadPasswordJob *>(job.get()))
            outcome.data = reader->binaryData();
    }
    // An armed fault that the step did not reach must not reach the next one.
    HostControl::reset();
    return outcome;
}

// Every value in the file, read from a copy (QSettings would answer from its cache of the file).
QString ModelTest::compareSettings(int index)
{
    const QString copy = m_dir.filePath(QStringLiteral("copy%1.ini").arg(++m_copies));
    const QString file = m_settings[index]->fileName();
    if (QFile::exists(file) && !QFile::copy(file, copy))
        return QStringLiteral("cannot copy %1").arg(file);
    QString problem;
    {
        QSettings stored(copy, QSettings::IniFormat);
        if (stored.status() != QSettings::NoError)
            return QStringLiteral("settings %1 do not parse").arg(index);
        QStringList expectedKeys;
        for (const auto &item : m_model.entries[index]) {
            expectedKeys << settingsKey(item.first + QStringLiteral("/type"))
                         << settingsKey(item.first + QStringLiteral("/data"));
        }
        expectedKeys.sort();
        QStringList keys = stored.allKeys();
        keys.sort();
        if (keys != expectedKeys) {
            problem = QStringLiteral("settings %1 hold [%2], the model [%3]")
                              .arg(index)
                              .arg(keys.join(QStringLiteral(", ")),
                                   expectedKeys.join(QStringLiteral(", ")));
        }
        for (auto &item : m_model.entries[index]) {
            if (!problem.isEmpty())
                break;
            StoredEntry &entry = item.second;
            const QVariant type = stored.value(settingsKey(item.first + QStringLiteral("/type")));
            const QVariant data = stored.value(settingsKey(item.first + QStringLiteral("/data")));
            if (type.toString() != QLatin1String(entry.binary ? "Binary" : "Text"))
                problem = QStringLiteral("entry '%1' has type '%2'")
                                  .arg(item.first, type.toString());
            else if (data.userType() != QMetaType::QByteArray
                     || data.toByteArray().size() != storedSize(entry.payload.size()))
                problem = QStringLiteral("entry '%1' holds no ciphertext").arg(item.first);
            else if (entry.ciphertext.isNull())
                entry.ciphertext = data.toByteArray(); // the step wrote it
            else if (entry.ciphertext != data.toByteArray())
                problem = QStringLiteral("entry '%1' changed behind the model's back")
                                  .arg(item.first);
        }
    }
    QFile::remove(copy);
    return problem;
}

QString ModelTest::compareKeyStore(const std::map<QString, int> &pairsBefore)
{
    const QDir dir(HostControl::keyStoreDirectory());
    QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.sort();
    QStringList expected;
    for (const auto &pair : m_model.pairs)
        expected << QFileInfo(HostControl::keyStoreEntryFile(pair.first)).fileName();
    expected.sort();
    if (files != expected) {
        return QStringLiteral("the key store holds [%1], the model [%2]")
                .arg(files.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")));
    }
    for (const auto &pair : m_model.pairs) {
        QFile file(HostControl::keyStoreEntryFile(pair.first));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the key pair of '%1'").arg(pair.first);
        const QByteArray content = file.readAll();
        const auto before = pairsBefore.find(pair.first);
        const bool same = before != pairsBefore.end() && before->second == pair.second;
        const auto seen = m_pairFiles.find(pair.first);
        if (same && (seen == m_pairFiles.end() || seen->second != content))
            return QStringLiteral("the key pair of '%1' changed").arg(pair.first);
        if (!same && seen != m_pairFiles.end() && seen->second == content)
            return QStringLiteral("the key pair of '%1' was not made anew").arg(pair.first);
        m_pairFiles[pair.first] = content;
    }
    for (auto it = m_pairFiles.begin(); it != m_pairFiles.end();) {
        if (m_model.pairs.count(it->first) == 0)
            it = m_pairFiles.erase(it);
        else
            ++it;
    }
    return QString();
}

void ModelTest::randomSequence()
{
    QElapsedTimer clock;
    clock.start();
    QStringList history;
    int steps = 0;
    int passedByChance = 0;
    for (; steps < Steps; ++steps) {
        const Step step = randomStep();
        history << QStringLiteral("%1: %2").arg(steps).arg(step.describe());
        const std::map<QString, int> pairsBefore = m_model.pairs;
        const Expected expected = m_model.apply(step);
        const Outcome outcome = run(step);

        QString problem;
        if (expected.mayPassByChance && outcome.error == NoError) {
            ++passedByChance;
        } else if (outcome.error != expected.error || outcome.errorString != expected.errorString) {
            problem = QStringLiteral("ended with %1 '%2', the model says %3 '%4'")
                              .arg(outcome.error)
                              .arg(outcome.errorString)
                              .arg(expected.error)
                              .arg(expected.errorString);
        } else if (step.kind == Read && outcome.error == NoError && outcome.data != expected.data) {
            problem = QStringLiteral("read %1 bytes, the model says %2 bytes")
                              .arg(outcome.data.size())
                              .arg(expected.data.size());
        }
        for (int i = 0; i < 2 && problem.isEmpty(); ++i)
            problem = compareSettings(i);
        if (problem.isEmpty())
            problem = compareKeyStore(pairsBefore);
        if (!problem.isEmpty()) {
            QFAIL(qPrintable(
                    QStringLiteral("seed %1 (ARCAVEL_TEST_SEED=%1), step %2: %3\n%4")
                            .arg(m_seed)
                            .arg(steps)
                            .arg(problem,
                                 history.mid(history.size() - 12).join(QLatin1Char('\n')))));
        }
    }
    qInfo("%d steps in %lld ms; %d reads of another key pair's data passed by chance", steps,
          clock.elapsed(), passedByChance);
}

QTEST_GUILESS_MAIN(ModelTest)
#include "tst_model.moc"
