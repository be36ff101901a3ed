// The cross-process lock of the jobs, end to end: the jobs run in this process on the real JVM;
// the other processes are the command-line tool, or flock(1) holding the lock.

#include <arcavel/arcavel.h>

#include "hostcontrol.h"
#include "jobrunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Arcavel;

namespace {

struct ToolResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

const char LockMessage[] = "Could not lock the settings: another process holds the lock";

qint64 modifiedMsecs(const QString &file)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

bool setModifiedMsecs(const QString &file, qint64 msecs)
{
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(msecs / 1000);
    times[1].tv_nsec = long(msecs % 1000) * 1000000;
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}

} // namespace

Q_DECLARE_METATYPE(JobKind)

class SettingsLockTest : public QObject
{
    Q_OBJECT
public:
private Q_SLOTS:
    void init();
    void cleanup();

    void heldByAnotherProcess_data();
    void heldByAnotherProcess();
    void noLockFilePossible();
    void applicationSettingsSeeOtherProcesses_data();
    void applicationSettingsSeeOtherProcesses();
    void releasedBeforeFinished();
    void changeMovesModificationTimeForward();

private:
    // A job on key k of service svc in the test's settings file.
    Outcome entry(JobKind kind, const QByteArray &payload = QByteArray())
    {
        return runJob(kind, QStringLiteral("svc"), QStringLiteral("k"), m_settings.data(), payload);
    }
    ToolResult tool(const QStringList &arguments, const QByteArray &input = QByteArray());
    bool hasKeyPair(const QString &alias) const
    {
        return QFile::exists(HostControl::keyStoreEntryFile(alias));
    }

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_settingsFile;
    QScopedPointer<QSettings> m_settings;
};

void SettingsLockTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    HostControl::setKeyStoreDirectory(m_dir->filePath(QStringLiteral("keystore")));
    m_settingsFile = m_dir->filePath(QStringLiteral("secrets.ini"));
    m_settings.reset(new QSettings(m_settingsFile, QSettings::IniFormat));
}

void SettingsLockTest::cleanup()
{
    m_settings.reset();
}

ToolResult SettingsLockTest::tool(const QStringList &arguments, const QByteArray &input)
{
    // Input from a file: the first write into a pipe to a child makes QProcess ignore SIGPIPE
    // in the whole process, which the VM in this process reports as a changed signal handler.
    const QString inputFile = m_dir->filePath(QStringLiteral("tool-input"));
    QFile file(inputFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
        return ToolResult();
    file.close();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"), HostControl::keyStoreDirectory());
    process.setProcessEnvironment(env);
    process.setStandardInputFile(inputFile);
    process.start(
            QStringLiteral(ARCAVEL_TOOL_PATH),
            QStringList {QStringLiteral("--binary"), QStringLiteral("--settings"), m_settingsFile}
                    + arguments);
    ToolResult result;
    if (!process.waitForStarted())
        return result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    if (result.err.contains("WARNING in native method")
        || result.err.contains("arcavel: JNI check: "))
        qWarning("VM warning in the tool's output:\n%s", result.err.constData());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

void SettingsLockTest::heldByAnotherProcess_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("defaultSettings");

    QTest::newRow("write, given settings") << JobKind::Write << false;
    QTest::newRow("delete, given settings") << JobKind::Delete << false;
    QTest::newRow("read, default settings of the service") << JobKind::Read << true;
}

void SettingsLockTest::heldByAnotherProcess()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, defaultSettings);

    const QString service
            = QStringLiteral("LockedService%1").arg(QCoreApplication::applicationPid());
    QSettings *settings = defaultSettings ? nullptr : m_settings.data();
    QCOMPARE(runJob(JobKind::Write, service, QStringLiteral("k"), settings, "before").error,
             NoError);
    const QString settingsFile = defaultSettings ? QSettings(service, QString()).fileName()
                                                 : m_settingsFile;
    QVERIFY(QFile::exists(settingsFile));
    QFile before(settingsFile);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray contentBefore = before.readAll();
    const QString pairFile = HostControl::keyStoreEntryFile(service + QStringLiteral("/k"));
    QFile pair(pairFile);
    QVERIFY(pair.open(QIODevice::ReadOnly));
    const QByteArray pairBefore = pair.readAll();

    // Another process holds the lock until its standard input closes.
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {settingsFile + QStringLiteral(".arcavel-lock"), QStringLiteral("-c"),
                  QStringLiteral("echo locked; exec cat")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("locked\n"));

    // A new key for the write: not even its key pair may be made.
    const QString key = kind == JobKind::Write ? QStringLiteral("new") : QStringLiteral("k");
    const Outcome locked = runJob(kind, service, key, settings, "after");
    QCOMPARE(locked.finishedCount, 1);
    QCOMPARE(locked.error, OtherError);
    QCOMPARE(locked.errorString, QString::fromLatin1(LockMessage));
    QVERIFY(locked.data.isNull());
    QVERIFY(!hasKeyPair(service + QStringLiteral("/new")));
    QFile after(settingsFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), contentBefore);
    QVERIFY(pair.seek(0));
    QCOMPARE(pair.readAll(), pairBefore);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(60000));
    QCOMPARE(holder.exitCode(), 0);
    const Outcome free = runJob(kind, service, key, settings, "after");
    QCOMPARE(free.error, NoError);
    if (kind == JobKind::Read)
        QCOMPARE(free.data, QByteArray("before"));
    if (defaultSettings)
        QCOMPARE(runJob(JobKind::Delete, service, QStringLiteral("k"), nullptr, QByteArray()).error,
                 NoError);
}

void SettingsLockTest::noLockFilePossible()
{
    // A directory where the lock file would go: the jobs work as they would without the lock.
    QVERIFY(QDir().mkpath(m_settingsFile + QStringLiteral(".arcavel-lock")));
    QCOMPARE(entry(JobKind::Write, "secret").error, NoError);
    const Outcome read = entry(JobKind::Read);
    QCOMPARE(read.error, NoError);
    QCOMPARE(read.data, QByteArray("secret"));
    QCOMPARE(entry(JobKind::Delete).error, NoError);
    QCOMPARE(entry(JobKind::Read).error, EntryNotFound);
}

void SettingsLockTest::applicationSettingsSeeOtherProcesses_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("rewritten by another process") << false;
    QTest::newRow("deleted by another process") << true;
}

void SettingsLockTest::applicationSettingsSeeOtherProcesses()
{
    QFETCH(bool, deleting);

    // The application keeps one settings object for its jobs, while another process changes
    // the file: each job sees the file as it is, not the object's old copy of it.
    QCOMPARE(entry(JobKind::Write, "one").error, NoError);
    QCOMPARE(entry(JobKind::Read).data, QByteArray("one"));

    const ToolResult changed = deleting
            ? tool({QStringLiteral("delete"), QStringLiteral("svc"), QStringLiteral("k")})
            : tool({QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("k")}, "two");
    QCOMPARE(changed.exitCode, 0);

    const Outcome read = entry(JobKind::Read);
    if (deleting) {
        QCOMPARE(read.error, EntryNotFound);
    } else {
        QCOMPARE(read.error, NoError);
        QCOMPARE(read.data, QByteArray("two"));
    }
}

void SettingsLockTest::releasedBeforeFinished()
{
    // A handler of finished that has another process use the same settings, and waits for it:
    // the job no longer holds the lock by then.
    auto *job = new WritePasswordJob(QStringLiteral("svc"));
    job->setKey(QStringLiteral("k"));
    job->setSettings(m_settings.data());
    job->setBinaryData("secret");
    ToolResult seen;
    connect(job, &Job::finished, this, [this, &seen]() {
        seen = tool({QStringLiteral("read"), QStringLiteral("svc"), QStringLiteral("k")});
    });
    QCOMPARE(runJob(job).error, NoError);
    QVERIFY2(seen.err.isEmpty(), seen.err.constData());
    QCOMPARE(seen.exitCode, 0);
    QCOMPARE(seen.out, QByteArray("secret"));
}

void SettingsLockTest::changeMovesModificationTimeForward()
{
    // QSettings in other processes tell a changed file by its size and its modification time
    // in milliseconds; a rewrite of the same size must therefore never keep or lower the time,
    // not even where the clock stands still or goes back (here: the file's time lies ahead).
    QCOMPARE(entry(JobKind::Write, "one").error, NoError);
    const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    QVERIFY(setModifiedMsecs(m_settingsFile, ahead));

    QCOMPARE(entry(JobKind::Read).data, QByteArray("one"));
    QCOMPARE(modifiedMsecs(m_settingsFile), ahead); // unchanged files keep their time

    QCOMPARE(entry(JobKind::Write, "two").error, NoError);
    QVERIFY2(modifiedMsecs(m_settingsFile) > ahead,
             qPrintable(QString::number(modifiedMsecs(m_settingsFile) - ahead)));
    QCOMPARE(entry(JobKind::Read).data, QByteArray("two"));
}

QTEST_GUILESS_MAIN(SettingsLockTest)
#include "tst_settingslock.moc"
