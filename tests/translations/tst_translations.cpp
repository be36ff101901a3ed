// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The German translation end to end: every message the backends produce, caused as the backend
// tests cause it, comes out in German through the .qm file the build made; an application that
// installs no translator, and the tool, run as real processes in a German locale, get German
// from the library itself.

#include <arcavel/arcavel.h>

#include "entryfixture.h"
#include "hostcontrol.h"
#include "testskip.h"
#include "toolprocess.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Arcavel;

namespace {

// How a row makes its job fail: a one-shot Java fault or a switch of the host platform, an
// entry that was never written, settings that cannot take the entry, a service name that
// would lead out of the default settings' directory, a payload past the limit, settings
// whose lock another holder keeps, or settings destroyed while the job runs.
struct Cause
{
    // Only Fault uses the fault member below. NoEntry, LeavingServiceName, TooLarge and LongAlias
    // take effect through the service, key or payload given to the job; the other kinds are set up
    // in the switch of backendMessages(), so a new kind needs its place in one or both.
    enum Kind {
        Fault,
        NoCipher,
        NoEntry,
        UnwritableSettings,
        UnreadableSettings,
        LeavingServiceName,
        TooLarge,
        LongAlias,
        LockedSettings,
        LostSettings,
        UnusableLock,
        UnopenableLock
    };
    // The default values keep Cause default-constructible, which the meta type needs, and let
    // Cause {Cause::NoCipher} leave out the fault.
    Kind kind = NoEntry;
    HostControl::Fault fault = HostControl::Fault::KeyStoreLoad;
};

Cause fault(HostControl::Fault which)
{
    return Cause {Cause::Fault, which};
}

// These constants are named like the enumerators but are whole Cause values: the rows pass
// NoCipher, while the switch tests Cause::NoCipher.
const Cause NoCipher {Cause::NoCipher};
const Cause NoEntry {Cause::NoEntry};
const Cause UnwritableSettings {Cause::UnwritableSettings};
const Cause UnreadableSettings {Cause::UnreadableSettings};
const Cause LeavingServiceName {Cause::LeavingServiceName};
const Cause TooLarge {Cause::TooLarge};
const Cause LongAlias {Cause::LongAlias};
const Cause LockedSettings {Cause::LockedSettings};
const Cause LostSettings {Cause::LostSettings};

const Cause UnusableLock {Cause::UnusableLock};
const Cause UnopenableLock {Cause::UnopenableLock};

// A settings format whose reader rejects every file: the way to QSettings::FormatError.
bool rejectAll(QIODevice &, QSettings::SettingsMap &)
{
    // False from a read function is what makes QSettings set its status to FormatError.
    return false;
}

// Reports success without writing, so an error status with this format comes from the reader.
bool writeNothing(QIODevice &, const QSettings::SettingsMap &)
{
    return true;
}

} // namespace

// Stands outside the unnamed namespace, because the macro specializes a Qt template in the global
// one, and ahead of the first addColumn<Cause>() and QFETCH that need it.
Q_DECLARE_METATYPE(Cause)

class TranslationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() and cleanupTestCase() once around the whole run, init() and
    // cleanup() around each data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void backendMessages_data();
    void backendMessages();
    void libraryInstallsTranslation_data();
    void libraryInstallsTranslation();
    void toolInGerman_data();
    void toolInGerman();
    void toolHelpAndVersionInGerman();

private:
    // Takes ownership of the job; the settings stay the caller's and have to outlive the call.
    QString run(Job *job, QSettings *settings, const QString &key);

    // The application keeps only a pointer to an installed translator, so this one lives as long
    // as the test object and is taken out in cleanupTestCase().
    QTranslator m_german;
    QSettings::Format m_rejectingFormat = QSettings::InvalidFormat;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
};

void TranslationTest::initTestCase()
{
    QVERIFY2(m_german.load(QStringLiteral("arcavel_de"), QStringLiteral(ARCAVEL_QM_DIR)),
             ARCAVEL_QM_DIR "/arcavel_de.qm");
    QVERIFY(QCoreApplication::installTranslator(&m_german));
    // Done once for the run rather than for each row: QSettings has no call to give a registered
    // format back, and it returns InvalidFormat when it can take no more.
    m_rejectingFormat
            = QSettings::registerFormat(QStringLiteral("rejected"), rejectAll, writeNothing);
    QVERIFY(m_rejectingFormat != QSettings::InvalidFormat);
    // The locked row's job gives up after this instead of an application's 10 s.
    HostControl::setSettingsLockTimeout(300);
}

void TranslationTest::init()
{
    // A new directory for each row, for the key store as well as the settings, so that no entry,
    // key pair or lock file of one row is met by the next. The directory of the row before is
    // deleted here.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    HostControl::setKeyStoreDirectory(m_dir->filePath(QStringLiteral("keystore")));
    m_settings.reset(
            new QSettings(m_dir->filePath(QStringLiteral("secrets.ini")), QSettings::IniFormat));
}

void TranslationTest::cleanup()
{
    // Runs after failed and skipped rows too. backendMessages() does not itself put back what it
    // switches, such as setCipherAvailable(false).
    HostControl::reset();
    // Destroyed while m_dir still exists, since the destructor of QSettings writes pending changes
    // to the file.
    m_settings.reset();
}

void TranslationTest::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_german);
}

// The job's message, or a note of what went wrong instead.
QString TranslationTest::run(Job *job, QSettings *settings, const QString &key)
{
    // The job is owned here and its auto-delete is turned off, so that errorString() can still be
    // read after the signal and the job is deleted exactly once, on the timeout path as well.
    std::unique_ptr<Job> owned(job);
    job->setAutoDelete(false);
    job->setSettings(settings);
    job->setKey(key);
    // The spy has to exist before start(). Its wait() counts only a signal that arrives during the
    // wait, so this relies on finished coming from the event loop; one emitted inside start()
    // would end in the note below after 60 s.
    QSignalSpy spy(job, &Job::finished);
    job->start();
    if (!spy.wait(60000))
        return QStringLiteral("(the job did not finish)");
    // Null after a job that succeeded; backendMessages() relies on that for its first write.
    return job->errorString();
}

void TranslationTest::backendMessages_data()
{
    // The name selects the job class in backendMessages(). A name that is not matched there runs a
    // DeletePasswordJob, so a misspelt one does not fail by itself.
    QTest::addColumn<QString>("job");
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<QString>("german");

    using F = HostControl::Fault;
    const QString write = QStringLiteral("write");
    const QString read = QStringLiteral("read");
    const QString remove = QStringLiteral("delete");
    // The values are streamed in the order of the columns above. The German texts are narrow
    // literals with umlauts, hence fromUtf8().
    const auto row = [](const char *name, const QString &job, Cause cause, const char *german) {
        QTest::newRow(name) << job << cause << QString::fromUtf8(german);
    };

    row("write: key store", write, fault(F::KeyStoreLoad),
        "Schlüsselspeicher konnte nicht geöffnet werden");
    row("write: generator", write, fault(F::KeyPairGeneratorGetInstance),
        "Generator für private Schlüssel konnte nicht erstellt werden");
    row("write: generation", write, fault(F::KeyPairGeneratorGenerateKeyPair),
        "Neuer privater Schlüssel konnte nicht erzeugt werden");
    row("write: entry", write, fault(F::KeyStoreGetEntry),
        "Privater Schlüssel konnte nicht aus dem Schlüsselspeicher abgerufen werden");
    row("write: cipher", write, NoCipher,
        "Chiffre für die Verschlüsselung konnte nicht erstellt werden");
    row("write: encryption", write, fault(F::CipherDoFinal),
        "Daten konnten nicht verschlüsselt werden");
    // The part after the colon follows the status of the QSettings object: AccessError gives
    // "Zugriffsfehler", FormatError in the next row gives "Formatfehler".
    row("write: settings not writable", write, UnwritableSettings,
        "Daten konnten nicht in den Einstellungen gespeichert werden: Zugriffsfehler");
    row("write: settings not readable", write, UnreadableSettings,
        "Daten konnten nicht in den Einstellungen gespeichert werden: Formatfehler");
    row("write: too large", write, TooLarge,
        "Das Geheimnis ist zu groß: höchstens 1 MiB (1048576 Bytes) können gespeichert werden");
    // The suite plays API 30, whose key store takes no longer alias.
    row("write: service and key too long", write, LongAlias,
        "Dienst und Schlüssel sind zu lang für den Schlüsselspeicher dieser Android-Version");
    row("write: service name", write, LeavingServiceName,
        "Dienstname für die voreingestellten Einstellungen nicht verwendbar: er beginnt mit \"/\" "
        "oder hat ein Segment \"..\"");
    // Takes at least the 300 ms set in initTestCase(), as the test holds the lock until the job
    // has given up.
    row("write: settings locked", write, LockedSettings,
        "Einstellungen konnten nicht gesperrt werden: ein anderer Prozess hält die Sperre");
    row("write: settings destroyed", write, LostSettings,
        "Das Einstellungsobjekt wurde gelöscht, während der Auftrag lief");

    row("read: no entry", read, NoEntry, "Eintrag nicht gefunden");
    // Another fault than in the write row with this message: failing to get the key store instance
    // and failing to load it are both reported as a key store that could not be opened.
    row("read: key store", read, fault(F::KeyStoreGetInstance),
        "Schlüsselspeicher konnte nicht geöffnet werden");
    row("read: entry", read, fault(F::KeyStoreGetEntry),
        "Privater Schlüssel konnte nicht aus dem Schlüsselspeicher abgerufen werden");
    row("read: cipher", read, NoCipher,
        "Chiffre für die Entschlüsselung konnte nicht erstellt werden");
    row("read: decryption", read, fault(F::CipherUpdate),
        "Daten konnten nicht entschlüsselt werden");

    row("delete: key store", remove, fault(F::KeyStoreLoad),
        "Schlüsselspeicher konnte nicht geöffnet werden");
    row("delete: key pair", remove, fault(F::KeyStoreDeleteEntry),
        "Privater Schlüssel konnte nicht aus dem Schlüsselspeicher entfernt werden");
    row("read: lock path a directory", read, UnusableLock,
        "Einstellungen konnten nicht gesperrt werden: die Sperrdatei ist keine gewöhnliche Datei");
    row("delete: lock file not to be opened", remove, UnopenableLock,
        "Einstellungen konnten nicht gesperrt werden: die Sperrdatei kann nicht geöffnet oder "
        "gesperrt werden");
    row("delete: settings not writable", remove, UnwritableSettings,
        "Daten konnten nicht aus den Einstellungen gelöscht werden: Zugriffsfehler");
    row("delete: settings not readable", remove, UnreadableSettings,
        "Daten konnten nicht aus den Einstellungen gelöscht werden: Formatfehler");

    // The list checks the key pairs here, so that it reaches the key store.
    const QString list = QStringLiteral("list");
    const QString removeAll = QStringLiteral("delete all");
    row("list: key store", list, fault(F::KeyStoreLoad),
        "Schlüsselspeicher konnte nicht geöffnet werden");
    row("list: key-pair check", list, fault(F::KeyStoreContainsAlias),
        "Die Schlüsselpaare im Schlüsselspeicher konnten nicht geprüft werden");
    // The settings path is a directory here, which cannot be read as a file either, so the cause
    // named for writing also fails a job that only reads.
    row("list: settings not to be read", list, UnwritableSettings,
        "Daten konnten nicht aus den Einstellungen gelesen werden: Zugriffsfehler");
    row("list: settings not readable", list, UnreadableSettings,
        "Daten konnten nicht aus den Einstellungen gelesen werden: Formatfehler");
    row("delete all: key store", removeAll, fault(F::KeyStoreGetInstance),
        "Schlüsselspeicher konnte nicht geöffnet werden");
    // Needs a key pair to remove, the one that the first write of backendMessages() made for the
    // key "k".
    row("delete all: key pair", removeAll, fault(F::KeyStoreDeleteEntry),
        "Privater Schlüssel konnte nicht aus dem Schlüsselspeicher entfernt werden");
}

// Works in four steps: store an entry under "svc" and "k", set up the cause, build the job named
// by the row, then compare its message. Only the row with the destroyed settings leaves run()
// aside for its last job.
void TranslationTest::backendMessages()
{
    using F = HostControl::Fault;
    QFETCH(QString, job);
    QFETCH(Cause, cause);
    QFETCH(QString, german);

    // An entry to read or delete, and a key pair to delete.
    auto *first = new WritePasswordJob(QStringLiteral("svc"));
    first->setTextData(QStringLiteral("secret"));
    // Has to finish without an error before the cause is set up; otherwise the message compared at
    // the end could belong to a broken start.
    QVERIFY(run(first, m_settings.get(), QStringLiteral("k")).isNull());

    std::unique_ptr<QSettings> failing;
    // Stays -1 unless the row takes the lock. The guard closes the descriptor on each way out,
    // including the early return of a failed QVERIFY, and closing it gives up the lock.
    int lock = -1;
    const auto unlock = qScopeGuard([&lock] {
        if (lock >= 0)
            ::close(lock);
    });
    // Comes after the first write on purpose: a one-shot fault set earlier would be used up by
    // that write, and the job under test would then succeed.
    switch (cause.kind) {
    case Cause::Fault:
        HostControl::failNext(cause.fault);
        break;
    case Cause::NoCipher:
        HostControl::setCipherAvailable(false);
        break;
    // Nothing to prepare for these four; the service, the key or the payload chosen further down
    // causes the failure.
    case Cause::NoEntry:
    case Cause::LeavingServiceName:
    case Cause::TooLarge:
    case Cause::LongAlias:
        break;
    case Cause::LockedSettings:
        // Another open file description conflicts with the job's, as another process's would.
        lock = ::open(QFile::encodeName(m_settings->fileName() + QStringLiteral(".arcavel-lock")),
                      O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        // LOCK_NB makes this fail at once instead of hanging. The 0 also shows that the first
        // write no longer holds its lock.
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        break;
    case Cause::LostSettings:
        // Has to be in place before the job starts, so that the job stops inside key generation
        // and the settings can be destroyed at a known point.
        HostControl::hold(F::KeyPairGeneratorGenerateKeyPair);
        // A settings object of its own, which can be destroyed in mid-job while m_settings stays
        // whole for cleanup().
        failing.reset(
                new QSettings(m_dir->filePath(QStringLiteral("lost.ini")), QSettings::IniFormat));
        break;
    case Cause::UnusableLock:
    case Cause::UnopenableLock: {
        const QString lockFile = m_settings->fileName() + QStringLiteral(".arcavel-lock");
        // The first write left its lock file behind. It has to go, so that a directory or an
        // unreadable file can take its place under the same name.
        QVERIFY(QFile::remove(lockFile));
        if (cause.kind == Cause::UnusableLock) {
            QVERIFY(QDir().mkdir(lockFile));
            break;
        }
        // Root opens any file.
        if (geteuid() == 0) {
            ARCAVEL_SKIP("root can open every lock file");
        }
        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // An empty set of permissions leaves neither read nor write access to the owner. It is set
        // after closing, and the temporary directory can still be removed, as deleting a file
        // needs rights on its directory only.
        QVERIFY(file.setPermissions(QFile::Permissions()));
        break;
    }
    case Cause::UnwritableSettings: {
        // A directory where the file should be: no one can write it, not even root.
        const QString path = m_dir->filePath(QStringLiteral("directory.ini"));
        QVERIFY(QDir().mkpath(path));
        failing.reset(new QSettings(path, QSettings::IniFormat));
        // Checks the cause itself: the constructor has already tried the path, so the error is
        // there before the job sees the object.
        QCOMPARE(failing->status(), QSettings::AccessError);
        break;
    }
    case Cause::UnreadableSettings: {
        QFile file(m_dir->filePath(QStringLiteral("unreadable")));
        // The one byte matters: QSettings does not hand an empty file to the read function, so the
        // status would remain NoError.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        failing.reset(new QSettings(file.fileName(), m_rejectingFormat));
        QCOMPARE(failing->status(), QSettings::FormatError);
        break;
    }
    }

    // A write goes to a key without a key pair, so that it makes one.
    const QString service = cause.kind == Cause::LeavingServiceName ? QStringLiteral("../escape")
                                                                    : QStringLiteral("svc");
    Job *subject = nullptr;
    QString key = QStringLiteral("k");
    if (job == QLatin1String("write")) {
        auto *writer = new WritePasswordJob(service);
        // One byte past the limit: 1024 * 1024 + 1 is 1048577, while the message allows 1048576.
        if (cause.kind == Cause::TooLarge)
            writer->setBinaryData(QByteArray(1024 * 1024 + 1, 'x'));
        else
            writer->setTextData(QStringLiteral("new secret"));
        subject = writer;
        // 300 letters make the key alone long enough for the alias limit. The other writes use
        // "fresh", which the first write did not touch, so that the key pair generator rows reach
        // the generator.
        key = cause.kind == Cause::LongAlias ? QString(300, QLatin1Char('k'))
                                             : QStringLiteral("fresh");
    } else if (job == QLatin1String("read")) {
        subject = new ReadPasswordJob(service);
    } else if (job == QLatin1String("list")) {
        auto *lister = new ListEntriesJob(service);
        // Without this check the row with the KeyStoreContainsAlias fault would have no call to
        // fail.
        lister->setKeyPairCheckEnabled(true);
        subject = lister;
    } else if (job == QLatin1String("delete all")) {
        subject = new DeleteAllEntriesJob(service);
    } else {
        subject = new DeletePasswordJob(service);
    }
    // Replaces the key chosen above. The service does hold an entry, "k", so the job misses the
    // key and not the whole service.
    if (cause.kind == Cause::NoEntry)
        key = QStringLiteral("never written");
    // The service name is checked only for the default settings, named after the service.
    QSettings *settings = failing ? failing.get() : m_settings.get();
    if (cause.kind == Cause::LeavingServiceName)
        settings = nullptr;
    // run() cannot serve here, because the settings must be destroyed between start() and the
    // finished signal.
    if (cause.kind == Cause::LostSettings) {
        // Destroyed while the job's key generation is held.
        std::unique_ptr<Job> owned(subject);
        subject->setAutoDelete(false);
        subject->setSettings(settings);
        subject->setKey(key);
        QSignalSpy spy(subject, &Job::finished);
        subject->start();
        // The order is fixed: wait until the job stands in key generation, destroy the settings,
        // then release it. Destroying them earlier would test another moment, and without the
        // release the job would not finish and the wait below would run out.
        QVERIFY(waitUntilHeld(F::KeyPairGeneratorGenerateKeyPair));
        failing.reset();
        HostControl::release(F::KeyPairGeneratorGenerateKeyPair);
        QVERIFY(spy.wait(60000));
        QCOMPARE(subject->errorString(), german);
        return;
    }
    QCOMPARE(run(subject, settings, key), german);
}

void TranslationTest::toolInGerman_data()
{
    // In these rows the exit code is 1 when the command ran but found no entry, and 2 when the
    // call itself was refused.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("german");

    // Both the tool's own, from the translation the library installs; the first names what was
    // not found, where the library's message does not.
    QTest::newRow("entry not found")
            << QStringList {QStringLiteral("read"), QStringLiteral("svc"), QStringLiteral("k")} << 1
            << QString::fromUtf8("arcavel: Eintrag nicht gefunden: Schlüssel \"k\" des Dienstes "
                                 "\"svc\"");
    QTest::newRow("unknown command")
            << QStringList {QStringLiteral("frob"), QStringLiteral("svc"), QStringLiteral("k")} << 2
            << QString::fromUtf8("arcavel: unbekannter Befehl frob");
    // The tool runs as a child process without a terminal on its standard input, so it refuses
    // instead of asking.
    QTest::newRow("delete-all without a terminal")
            << QStringList {QStringLiteral("delete-all"), QStringLiteral("svc")} << 2
            << QString::fromUtf8("arcavel: die Standardeingabe ist kein Terminal, an dem gefragt "
                                 "werden kann; delete-all braucht dort --force");
}

void TranslationTest::toolInGerman()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, german);

    // The same directory that init() gave to the host platform, new for this row, so the entry is
    // missing for certain.
    Tool tool(m_dir->filePath(QStringLiteral("keystore")));
    // The tool follows LC_ALL and LANG; the locale need not be installed.
    tool.setLocale(QStringLiteral("de_DE.UTF-8"));
    // The settings option comes before the command and keeps the tool to a file in the temporary
    // directory instead of the default settings.
    const ToolResult result = tool.run(
            QStringList {QStringLiteral("--settings"), m_dir->filePath(QStringLiteral("tool.ini"))}
            + arguments);
    QCOMPARE(result.exitCode, exitCode);
    // A usage error goes on with the usage text; the first line is the message.
    QCOMPARE(QString::fromUtf8(result.message()), german);
}

// The usage text and the version, on standard output.
void TranslationTest::toolHelpAndVersionInGerman()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the single LC_ variables, so those may stay as they are. LANGUAGE
    // is removed because it could still put another language first.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    // Gives the lines of standard output, or an empty list when the tool did not finish in time or
    // returned another code than 0.
    const auto output = [&env](const QString &option) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(ARCAVEL_TOOL_PATH), {option});
        tool.closeWriteChannel();
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            return QStringList();
        return QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    };
    const QString name = QFileInfo(QStringLiteral(ARCAVEL_TOOL_PATH)).fileName();

    const QStringList help = output(QStringLiteral("--help"));
    // Also guards first() below, which must not be called on an empty list.
    QVERIFY(!help.isEmpty());
    QCOMPARE(help.first(),
             QString::fromUtf8("Aufruf: %1 [--binary] [--settings DATEI] [--verbose] "
                               "write|read|delete DIENST SCHLÜSSEL")
                     .arg(name));
    // contains() on a string list compares whole lines, so the column spacing has to match exactly
    // too.
    QVERIFY(help.contains(QString::fromUtf8("  -h, --help        diese Hilfe anzeigen")));
    QVERIFY(help.contains(QString::fromUtf8("  --force           delete-all: nicht fragen (ohne "
                                            "Terminal nötig)")));

    const QStringList version = output(QStringLiteral("--version"));
    // split() gives one element more than there are newlines: 3 means two newlines, and index 1 is
    // the text between them.
    QCOMPARE(version.size(), 3);
    // Qt's versions are taken from this test, at build time and at run time, so the tool has to be
    // built and run with the same Qt as the test.
    QCOMPARE(version.at(1),
             QString::fromUtf8("Erstellt mit Qt %1, läuft mit Qt %2.")
                     .arg(QLatin1String(QT_VERSION_STR), QLatin1String(qVersion())));
}

void TranslationTest::libraryInstallsTranslation_data()
{
    // Each string is a NAME=value pair for the child's environment.
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<QString>("message");

    const QString german = QString::fromUtf8("Eintrag nicht gefunden");
    const QString english = QStringLiteral("Entry not found");
    // QLocale follows these; the locale need not be installed.
    QTest::newRow("LC_ALL") << QStringList {QStringLiteral("LC_ALL=de_DE.UTF-8")} << german;
    // Austrian German on purpose: the translation is named for the language alone and has to serve
    // its countries.
    QTest::newRow("LANG") << QStringList {QStringLiteral("LANG=de_AT.UTF-8")} << german;
    // LANGUAGE is a list in order of preference and outranks LANG. There is no Dutch translation,
    // so "nl:de" has to go on to German, and the French LANG must not decide.
    QTest::newRow("LANGUAGE, first with a translation")
            << QStringList {QStringLiteral("LANG=fr_FR.UTF-8"), QStringLiteral("LANGUAGE=nl:de")}
            << german;
    // Without a matching translation the source text remains, which is English.
    QTest::newRow("no translation")
            << QStringList {QStringLiteral("LC_ALL=fr_FR.UTF-8")} << english;
    QTest::newRow("C") << QStringList {QStringLiteral("LC_ALL=C.UTF-8")} << english;
}

// A process that installs no translator of its own, as an application would.
void TranslationTest::libraryInstallsTranslation()
{
    QFETCH(QStringList, locale);
    QFETCH(QString, message);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Cleared first, as an inherited LC_ALL would outrank the LANG that a row sets.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    // Splits at the first "=" only: "LANG=de_AT.UTF-8" gives the name "LANG" and the value
    // "de_AT.UTF-8".
    for (const QString &setting : locale)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    // This binary, started again: it keeps the locale given here.
    env.insert(QStringLiteral("ARCAVEL_TEST_OWN_LOCALE"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    // With the program name these make the three arguments by which main() recognizes the child.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--read-missing"), m_dir->filePath(QStringLiteral("child.ini"))});
    QVERIFY(child.waitForFinished(120000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), message + QLatin1Char('\n'));
}

namespace {

// The child of libraryInstallsTranslation(): reads an entry that does not exist and prints the
// message.
int readMissing(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // argv[2] exists, since main() comes here only with three arguments. The settings outlive the
    // job's work, because exec() returns only after the job has finished.
    QSettings settings(QString::fromLocal8Bit(argv[2]), QSettings::IniFormat);
    auto *job = new ReadPasswordJob(QStringLiteral("svc"));
    job->setSettings(&settings);
    job->setKey(QStringLiteral("missing"));
    QObject::connect(job, &Job::finished, &app, [&app](Job *done) {
        // Written as UTF-8 whatever the locale, as the parent decodes it that way.
        std::printf("%s\n", done->errorString().toUtf8().constData());
        // Returns 0 only for the missing entry, so that another failure shows in the exit code and
        // not just in the text. exit() works only while exec() runs, so this too relies on
        // finished coming from the event loop.
        app.exit(done->error() == EntryNotFound ? 0 : 1);
    });
    job->start();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Decided before Qt Test sees the arguments, as it would reject the unknown option, and before
    // an application object is made, as readMissing() makes its own. This is why the file has its
    // own main() instead of QTEST_MAIN.
    if (argc == 3 && std::strcmp(argv[1], "--read-missing") == 0)
        return readMissing(argc, argv);
    QCoreApplication app(argc, argv);
    TranslationTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_translations.moc"
