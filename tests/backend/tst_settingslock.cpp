// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The cross-process lock of the jobs, end to end: the jobs run in this process on the real JVM;
// the other processes are the command-line tool, or flock(1) holding the lock.

#include <arcavel/arcavel.h>

#include "entryfixture.h"
#include "hostcontrol.h"
#include "jobrunner.h"
#include "scratchmount.h"
#include "testskip.h"
#include "toolprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Arcavel;

namespace {

const char LockMessage[] = "Could not lock the settings: another process holds the lock";
const char UnusableMessage[] = "Could not lock the settings: the lock file is not a regular file";
const char UnopenableMessage[]
        = "Could not lock the settings: the lock file cannot be opened or locked";

QByteArray contents(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// How long the jobs of these tests wait for another process's lock, in this process and in
// the tool's: the outcome is the same as after an application's 10 s.
constexpr int LockTimeoutMs = 300;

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

namespace {

enum class LockPath { Fifo, Directory, DanglingLink, LinkToFile, Device };

} // namespace

Q_DECLARE_METATYPE(LockPath)

class SettingsLockTest : public QObject, protected EntryFixture
{
    Q_OBJECT
public:
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void heldByAnotherProcess_data();
    void heldByAnotherProcess();
    void unusableLockPath_data();
    void unusableLockPath();
    void lockFileThatCannotBeOpened_data();
    void lockFileThatCannotBeOpened();
    void readOnlySettings();
    void settingsFileNameWithNul_data();
    void settingsFileNameWithNul();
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
};

void SettingsLockTest::initTestCase()
{
    HostControl::setSettingsLockTimeout(LockTimeoutMs);
}

void SettingsLockTest::init()
{
    QVERIFY(setUpEntries());
}

void SettingsLockTest::cleanup()
{
    tearDownEntries();
}

ToolResult SettingsLockTest::tool(const QStringList &arguments, const QByteArray &input)
{
    Tool tool(HostControl::keyStoreDirectory());
    tool.setLockTimeout(LockTimeoutMs);
    return tool.run(
            QStringList {QStringLiteral("--binary"), QStringLiteral("--settings"), m_settingsFile}
                    + arguments,
            input);
}

void SettingsLockTest::heldByAnotherProcess_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("defaultSettings");
    QTest::addColumn<bool>("throughLink");
    // The job in a tool process of its own instead of this one.
    QTest::addColumn<bool>("byTool");

    QTest::newRow("write, given settings") << JobKind::Write << false << false << false;
    QTest::newRow("delete, given settings") << JobKind::Delete << false << false << false;
    QTest::newRow("read, default settings of the service")
            << JobKind::Read << true << false << false;
    // The lock is the file's, not its name's: another spelling of it waits as well.
    QTest::newRow("write, settings named through a link")
            << JobKind::Write << false << true << false;
    QTest::newRow("write, given settings, by the tool") << JobKind::Write << false << false << true;
}

void SettingsLockTest::heldByAnotherProcess()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, defaultSettings);
    QFETCH(bool, throughLink);
    QFETCH(bool, byTool);

    const QString service
            = QStringLiteral("LockedService%1").arg(QCoreApplication::applicationPid());
    QSettings *settings = defaultSettings ? nullptr : m_settings.data();
    const QString link = m_dir->filePath(QStringLiteral("link.ini"));
    QScopedPointer<QSettings> linked;
    if (throughLink) {
        QVERIFY(QFile::link(QStringLiteral("secrets.ini"), link));
        linked.reset(new QSettings(link, QSettings::IniFormat));
    }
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
    QVERIFY2(holder.waitForStarted(), qPrintable(holder.errorString()));
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("locked\n"));

    // A new key for the write: not even its key pair may be made.
    const QString key = kind == JobKind::Write ? QStringLiteral("new") : QStringLiteral("k");
    QElapsedTimer waited;
    waited.start();
    if (byTool) {
        const ToolResult locked = tool({QStringLiteral("write"), service, key}, "after");
        QCOMPARE(locked.exitCode, int(OtherError));
        QCOMPARE(locked.message(), "arcavel: " + QByteArray(LockMessage));
    } else {
        const Outcome locked
                = runJob(kind, service, key, throughLink ? linked.data() : settings, "after");
        QCOMPARE(locked.finishedCount, 1);
        QCOMPARE(locked.error, OtherError);
        QCOMPARE(locked.errorString, QString::fromLatin1(LockMessage));
        QVERIFY(locked.data.isNull());
    }
    // It gave up only after waiting.
    QVERIFY2(waited.elapsed() >= LockTimeoutMs, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!hasKeyPair(service + QStringLiteral("/new")));
    QFile after(settingsFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), contentBefore);
    QVERIFY(pair.seek(0));
    QCOMPARE(pair.readAll(), pairBefore);
    QVERIFY(!QFile::exists(link + QStringLiteral(".arcavel-lock")));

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

void SettingsLockTest::unusableLockPath_data()
{
    QTest::addColumn<LockPath>("path");
    QTest::addColumn<JobKind>("kind");

    const struct
    {
        const char *name;
        LockPath path;
    } paths[] = {{"FIFO", LockPath::Fifo},
                 {"directory", LockPath::Directory},
                 {"link to nothing", LockPath::DanglingLink},
                 {"link to a file", LockPath::LinkToFile},
                 {"device", LockPath::Device}};
    const struct
    {
        const char *name;
        JobKind kind;
    } kinds[] = {{"write", JobKind::Write}, {"read", JobKind::Read}, {"delete", JobKind::Delete}};
    for (const auto &path : paths) {
        for (const auto &kind : kinds)
            QTest::addRow("%s, %s", path.name, kind.name) << path.path << kind.kind;
    }
}

void SettingsLockTest::unusableLockPath()
{
    QFETCH(LockPath, path);
    QFETCH(JobKind, kind);

    QCOMPARE(entry(JobKind::Write, "secret").error, NoError);
    const QString lockFile = m_settingsFile + QStringLiteral(".arcavel-lock");
    QVERIFY(QFile::remove(lockFile));
    const QByteArray lockPath = QFile::encodeName(lockFile);
    const QString target = m_dir->filePath(QStringLiteral("target"));
    switch (path) {
    case LockPath::Fifo:
        // Another user may plant one in a shared directory: opened for reading, it would block
        // until somebody opens it for writing.
        QCOMPARE(::mkfifo(lockPath.constData(), 0600), 0);
        break;
    case LockPath::Directory:
        QVERIFY(QDir().mkdir(lockFile));
        break;
    case LockPath::DanglingLink:
        QVERIFY(QFile::link(target, lockFile));
        break;
    case LockPath::LinkToFile: {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(target, lockFile));
        break;
    }
    case LockPath::Device:
        if (geteuid() != 0) {
            ARCAVEL_SKIP("only root makes a device node");
        }
        QCOMPARE(::mknod(lockPath.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        break;
    }
    const QByteArray settingsBefore = contents(m_settingsFile);
    const QByteArray pairBefore = contents(HostControl::keyStoreEntryFile(QStringLiteral("svc/k")));

    // A write of a new key: not even its key pair may be made.
    const QString key = kind == JobKind::Write ? QStringLiteral("new") : QStringLiteral("k");
    const Outcome refused = runJob(kind, QStringLiteral("svc"), key, m_settings.data(), "after");
    QCOMPARE(refused.finishedCount, 1);
    QCOMPARE(refused.error, OtherError);
    QCOMPARE(refused.errorString, QString::fromLatin1(UnusableMessage));
    QVERIFY(refused.data.isNull());
    QCOMPARE(contents(m_settingsFile), settingsBefore);
    QCOMPARE(contents(HostControl::keyStoreEntryFile(QStringLiteral("svc/k"))), pairBefore);
    QVERIFY(!hasKeyPair(QStringLiteral("svc/new")));
    if (path == LockPath::DanglingLink)
        QVERIFY(!QFileInfo::exists(target));
    if (path == LockPath::LinkToFile)
        QCOMPARE(QFileInfo(target).size(), qint64(0));
}

void SettingsLockTest::lockFileThatCannotBeOpened_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::newRow("write") << JobKind::Write;
    QTest::newRow("read") << JobKind::Read;
    QTest::newRow("delete") << JobKind::Delete;
}

void SettingsLockTest::lockFileThatCannotBeOpened()
{
    QFETCH(JobKind, kind);

    // Settings that a second user may change, whose lock file that user cannot open: the
    // user's jobs must not go on without the lock. As root the user is a real other one (uid
    // 65534, through the tool); otherwise the lock file has mode 000, which its owner cannot
    // open either.
    const bool asOtherUser = geteuid() == 0;
    const uid_t otherUser = 65534;
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    const QString settingsFile = shared + QStringLiteral("/secrets.ini");
    const QString lockFile = settingsFile + QStringLiteral(".arcavel-lock");
    const QByteArray keyStore = QFile::encodeName(shared + QStringLiteral("/keystore"));
    const QByteArray settingsPath = QFile::encodeName(settingsFile);

    // The tool as the other user, or as this one; the exit code, -1 when it did not end.
    const auto tool = [&](const char *command, const char *key, const QByteArray &input,
                          QByteArray *err) {
        int in[2];
        int errPipe[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
            return -1;
        const pid_t child = fork();
        if (child == 0) {
            const int nowhere = ::open("/dev/null", O_WRONLY);
            if (dup2(in[0], STDIN_FILENO) < 0 || dup2(nowhere, STDOUT_FILENO) < 0
                || dup2(errPipe[1], STDERR_FILENO) < 0)
                _exit(126);
            if (asOtherUser && (setgid(otherUser) != 0 || setuid(otherUser) != 0))
                _exit(126);
            setenv("ARCAVEL_HOST_KEYSTORE_DIR", keyStore.constData(), 1);
            setenv("HOME", QFile::encodeName(shared).constData(), 1);
            execl(ARCAVEL_TOOL_PATH, ARCAVEL_TOOL_PATH, "--binary", "--settings",
                  settingsPath.constData(), command, "svc", key, static_cast<char *>(nullptr));
            _exit(127);
        }
        ::close(in[0]);
        ::close(errPipe[1]);
        const bool written = ::write(in[1], input.constData(), size_t(input.size()))
                == ssize_t(input.size());
        ::close(in[1]);
        err->clear();
        char buffer[4096];
        for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
            err->append(buffer, int(n));
        ::close(errPipe[0]);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !written || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    };

    if (asOtherUser) {
        QVERIFY(QFile::setPermissions(m_dir->path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              | QFile::ExeGroup | QFile::ExeOther));
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), otherUser, otherUser), 0);
    }
    QByteArray err;
    QCOMPARE(tool("write", "k", "secret", &err), 0);
    QVERIFY(QFile::exists(lockFile));
    if (asOtherUser) {
        // Replaced by one of root's that only root can open.
        QVERIFY(QFile::remove(lockFile));
        QFile own(lockFile);
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.close();
        QVERIFY(QFile::setPermissions(lockFile, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        QVERIFY(QFile::setPermissions(lockFile, QFile::Permissions()));
    }
    const QByteArray settingsBefore = contents(settingsFile);

    const char *command = kind == JobKind::Write ? "write"
            : kind == JobKind::Read              ? "read"
                                                 : "delete";
    const char *key = kind == JobKind::Write ? "new" : "k";
    QCOMPARE(tool(command, key, "after", &err), 7);
    QCOMPARE(err, "arcavel: " + QByteArray(UnopenableMessage) + '\n');
    QCOMPARE(contents(settingsFile), settingsBefore);
    QCOMPARE(tool("read", "k", QByteArray(), &err), 7); // still refused: nothing went on

    QVERIFY(QFile::remove(lockFile));
    QCOMPARE(tool("read", "k", QByteArray(), &err), 0);
}

void SettingsLockTest::readOnlySettings()
{
    // Settings on a file system mounted read-only (as root), or in a directory without write
    // permission (which root would not need): no lock file can be made, and none is needed to
    // read. Changes fail before the key store is touched.
    const QString mountPoint = m_dir->filePath(QStringLiteral("mnt"));
    QVERIFY(QDir().mkdir(mountPoint));
    ScratchMount mount(mountPoint, 256);
    if (!mount.mounted() && geteuid() == 0) {
        ARCAVEL_SKIP("cannot mount a file system of its own here");
    }
    const QString settingsFile = mountPoint + QStringLiteral("/secrets.ini");
    QScopedPointer<QSettings> settings(new QSettings(settingsFile, QSettings::IniFormat));
    QCOMPARE(runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k"), settings.data(),
                    "secret")
                     .error,
             NoError);
    QVERIFY(QFile::remove(settingsFile + QStringLiteral(".arcavel-lock")));
    settings.reset();
    if (mount.mounted())
        QVERIFY(mount.makeReadOnly());
    else
        QVERIFY(QFile::setPermissions(mountPoint, QFile::ReadOwner | QFile::ExeOwner));
    settings.reset(new QSettings(settingsFile, QSettings::IniFormat));
    const QByteArray before = contents(settingsFile);
    const QByteArray pairBefore = contents(HostControl::keyStoreEntryFile(QStringLiteral("svc/k")));

    const Outcome read
            = runJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("k"), settings.data());
    QCOMPARE(read.error, NoError);
    QCOMPARE(read.data, QByteArray("secret"));

    const Outcome write = runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("new"),
                                 settings.data(), "other");
    QCOMPARE(write.error, AccessDenied);
    QCOMPARE(write.errorString, QStringLiteral("Could not store data in settings: access error"));
    QVERIFY(!hasKeyPair(QStringLiteral("svc/new")));
    const Outcome removed
            = runJob(JobKind::Delete, QStringLiteral("svc"), QStringLiteral("k"), settings.data());
    QCOMPARE(removed.error, AccessDenied);
    QCOMPARE(removed.errorString,
             QStringLiteral("Could not delete data from settings: access error"));
    QCOMPARE(contents(HostControl::keyStoreEntryFile(QStringLiteral("svc/k"))), pairBefore);
    QCOMPARE(contents(settingsFile), before);
    settings.reset();
    if (!mount.mounted())
        QVERIFY(QFile::setPermissions(mountPoint,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void SettingsLockTest::settingsFileNameWithNul_data()
{
    QTest::addColumn<bool>("bystander");
    QTest::newRow("a file named as the name up to the NUL") << true;
    QTest::newRow("no such file") << false;
}

// The system ends a path at its first NUL: settings named "x\0.ini" would have the lock and the
// change work on the file "x" (which a write deleted). No lock file can be had for such a name:
// a read finds nothing, a change fails before the key store, and "x" stays as it was.
void SettingsLockTest::settingsFileNameWithNul()
{
    QFETCH(bool, bystander);

    const QString cut = m_dir->filePath(QStringLiteral("x"));
    if (bystander) {
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("another program's file\n"), qint64(23));
    }
    const QByteArray before = bystander ? contents(cut) : QByteArray();
    QSettings settings(cut + QString::fromUtf8("\0.ini", 5), QSettings::IniFormat);

    QCOMPARE(runJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("k"), &settings).error,
             EntryNotFound);
    const Outcome write
            = runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k"), &settings, "s");
    QCOMPARE(write.error, AccessDenied);
    QCOMPARE(write.errorString, QStringLiteral("Could not store data in settings: access error"));
    const Outcome removed
            = runJob(JobKind::Delete, QStringLiteral("svc"), QStringLiteral("k"), &settings);
    QCOMPARE(removed.error, AccessDenied);
    QCOMPARE(removed.errorString,
             QStringLiteral("Could not delete data from settings: access error"));

    QVERIFY(!hasKeyPair(QStringLiteral("svc/k")));
    QCOMPARE(QFile::exists(cut), bystander);
    if (bystander)
        QCOMPARE(contents(cut), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             bystander ? QStringList {QStringLiteral("x")} : QStringList());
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
