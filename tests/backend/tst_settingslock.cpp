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

// The names in directory dir; "(no directory)" when it is not one.
QStringList filesIn(const QString &dir)
{
    if (!QFileInfo(dir).isDir() || QFileInfo(dir).isSymLink())
        return {QStringLiteral("(no directory)")};
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                               | QDir::NoDotAndDotDot);
}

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

// Whether user can run the tool (its directories may be closed to that user: a checkout in a
// directory of mode 0700); skips the test visibly with the reason when not.
bool otherUserRunsTool(uid_t user)
{
    const pid_t child = fork();
    if (child == 0) {
        const int nowhere = ::open("/dev/null", O_RDWR);
        if (nowhere < 0 || dup2(nowhere, STDIN_FILENO) < 0 || dup2(nowhere, STDOUT_FILENO) < 0
            || dup2(nowhere, STDERR_FILENO) < 0 || setgid(user) != 0 || setuid(user) != 0)
            _exit(126);
        execl(ARCAVEL_TOOL_PATH, ARCAVEL_TOOL_PATH, "--version", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0)
        return true;
    const QByteArray reason = "uid " + QByteArray::number(user)
            + " cannot run " ARCAVEL_TOOL_PATH " (exit "
            + QByteArray::number(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
            + "): a directory above it is closed to that user";
    QTest::qSkip(reason.constData(), __FILE__, __LINE__);
    return false;
}

} // namespace

Q_DECLARE_METATYPE(JobKind)

namespace {

enum class LockPath { Fifo, Directory, DanglingLink, LinkToFile, Device };
// What a killed process may have left where the directory of the private copies belongs.
enum class Left { OneCopy, ManyCopies, File, LinkToDirectory };
enum class QtLock { Directory, Link, Garbage, OtherUsers, StaleOwn };

} // namespace

Q_DECLARE_METATYPE(LockPath)
Q_DECLARE_METATYPE(QtLock)
Q_DECLARE_METATYPE(Left)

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
    void damagedFile_data();
    void damagedFile();
    void qtLockFile_data();
    void qtLockFile();
    void linkInSharedDirectory_data();
    void linkInSharedDirectory();
    void nothingLeftBehind_data();
    void nothingLeftBehind();
    void leftoversRemovedByAnyJob_data();
    void leftoversRemovedByAnyJob();
    void leftoversRemovedByReads_data();
    void leftoversRemovedByReads();
    void privateDirectoryEmptyAfterChange_data();
    void privateDirectoryEmptyAfterChange();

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
    QTest::newRow("read, settings named through a linked directory")
            << JobKind::Read << false << true << false;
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
    // A write names the file through a link to it, a read through a link to its directory.
    const bool linkedDirectory = throughLink && kind == JobKind::Read;
    const QString link = m_dir->filePath(QStringLiteral("link.ini"));
    const QString linkDirectory = m_dir->filePath(QStringLiteral("link-dir"));
    QScopedPointer<QSettings> linked;
    if (linkedDirectory) {
        QVERIFY(QFile::link(m_dir->path(), linkDirectory));
        linked.reset(new QSettings(linkDirectory + QStringLiteral("/secrets.ini"),
                                   QSettings::IniFormat));
    } else if (throughLink) {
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

    if (asOtherUser && !otherUserRunsTool(otherUser))
        return;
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

void SettingsLockTest::damagedFile_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("emptied");
    // Whether QSettings reports a fault on the file: then a change is refused before the key
    // store, and the file stays as it is.
    QTest::addColumn<bool>("fault");

    QTest::newRow("junk line") << QByteArray() << QByteArray("junk line\n") << false << false
                               << true;
    QTest::newRow("section without ]")
            << QByteArray() << QByteArray("[unterminated\nx=1\n") << false << false << true;
    QTest::newRow("cut escape") << QByteArray() << QByteArray("[cut]\nv=@ByteArray(ab\\x") << false
                                << false << false;
    QTest::newRow("NUL bytes") << QByteArray() << QByteArray("[nul]\nv=a\0b\n", 11) << false
                               << false << false;
    QTest::newRow("binary garbage")
            << QByteArray() << QByteArray("\xff\xfe\x00\x01\x80[\x9c\n=\x01\x02", 11) << false
            << false << true;
    // Before a section line, a UTF-8 byte-order mark makes that line a fault for QSettings.
    QTest::newRow("byte-order mark")
            << QByteArray("\xef\xbb\xbf") << QByteArray() << false << false << true;
    QTest::newRow("empty file") << QByteArray() << QByteArray() << false << true << false;
    QTest::newRow("CRLF lines") << QByteArray() << QByteArray() << true << false << false;
}

void SettingsLockTest::damagedFile()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, suffix);
    QFETCH(bool, crlf);
    QFETCH(bool, emptied);
    QFETCH(bool, fault);

    // The entry k in its own section, as QSettings writes it; the damage around it.
    QCOMPARE(entry(JobKind::Write, "secret").error, NoError);
    m_settings.reset();
    QByteArray bytes = contents(m_settingsFile);
    QVERIFY(bytes.startsWith("[k]\n"));
    if (crlf)
        bytes.replace("\n", "\r\n");
    bytes = emptied ? QByteArray() : prefix + bytes + suffix;
    {
        QFile file(m_settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    // The application's object parses the file first, and QSettings reports a fault only to
    // the first object that parses it: the check must not rely on another object of the process.
    m_settings.reset(new QSettings(m_settingsFile, QSettings::IniFormat));
    m_settings->allKeys();
    QCOMPARE(m_settings->status() != QSettings::NoError, fault);
    const QString pairFile = HostControl::keyStoreEntryFile(QStringLiteral("svc/k"));
    const QByteArray pairBefore = contents(pairFile);
    QVERIFY(!pairBefore.isEmpty());

    const Outcome read = entry(JobKind::Read);
    if (emptied) {
        QCOMPARE(read.error, EntryNotFound);
    } else {
        QVERIFY2(read.error == NoError, qPrintable(read.errorString));
        QCOMPARE(read.data, QByteArray("secret"));
    }

    const Outcome written = runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("new"),
                                   m_settings.data(), "other");
    const Outcome removed = entry(JobKind::Delete);
    if (fault) {
        QCOMPARE(written.error, OtherError);
        QCOMPARE(written.errorString,
                 QStringLiteral("Could not store data in settings: format error"));
        QCOMPARE(removed.error, OtherError);
        QCOMPARE(removed.errorString,
                 QStringLiteral("Could not delete data from settings: format error"));
        QVERIFY(!hasKeyPair(QStringLiteral("svc/new")));
        QCOMPARE(contents(pairFile), pairBefore);
        QCOMPARE(contents(m_settingsFile), bytes);
        return;
    }
    QVERIFY2(written.error == NoError, qPrintable(written.errorString));
    QVERIFY2(removed.error == NoError, qPrintable(removed.errorString));
    QVERIFY(!hasKeyPair(QStringLiteral("svc/k")));
    QSettings fresh(m_settingsFile, QSettings::IniFormat);
    QVERIFY(fresh.contains(QStringLiteral("new/data")));
    QVERIFY(!fresh.contains(QStringLiteral("k/data")));
    QCOMPARE(runJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("new"), m_settings.data())
                     .data,
             QByteArray("other"));
}

void SettingsLockTest::qtLockFile_data()
{
    QTest::addColumn<QtLock>("lock");
    QTest::addColumn<QString>("message"); // empty: the job goes through

    const QString notUsable = QStringLiteral(
            "Could not lock the settings: the lock file of QSettings is not a regular file of "
            "this user");
    QTest::newRow("directory") << QtLock::Directory << notUsable;
    QTest::newRow("link") << QtLock::Link << notUsable;
    QTest::newRow("another user's") << QtLock::OtherUsers << notUsable;
    // Neither a live process's nor one that Qt can tell to be stale: nobody lets it go.
    QTest::newRow("garbage of this user's")
            << QtLock::Garbage
            << QStringLiteral("Could not lock the settings: another process holds the lock file of "
                              "QSettings");
    QTest::newRow("stale, of a process that has ended") << QtLock::StaleOwn << QString();
}

void SettingsLockTest::qtLockFile()
{
    QFETCH(QtLock, lock);
    QFETCH(QString, message);

    QCOMPARE(entry(JobKind::Write, "secret").error, NoError);
    const QString lockFile = m_settingsFile + QStringLiteral(".lock");
    const auto plant = [&](const QByteArray &text) {
        QFile file(lockFile);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    switch (lock) {
    case QtLock::Directory:
        QVERIFY(QDir().mkdir(lockFile));
        break;
    case QtLock::Link:
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), lockFile));
        break;
    case QtLock::OtherUsers:
        if (geteuid() != 0) {
            ARCAVEL_SKIP("only root makes a file of another user's");
        }
        QVERIFY(plant("1\n"));
        QCOMPARE(::chown(QFile::encodeName(lockFile).constData(), 65534, 65534), 0);
        break;
    case QtLock::Garbage:
        QVERIFY(plant("\x01garbage\xff"));
        break;
    case QtLock::StaleOwn: {
        // As QLockFile writes it, for a process of this host that has ended.
        const pid_t ended = fork();
        if (ended == 0)
            _exit(0);
        int status = 0;
        QCOMPARE(waitpid(ended, &status, 0), ended);
        QVERIFY(plant(QByteArray::number(ended) + "\narcavel\n"
                      + QSysInfo::machineHostName().toUtf8() + '\n'));
        break;
    }
    }
    const QByteArray before = contents(m_settingsFile);
    const QByteArray pairBefore = contents(HostControl::keyStoreEntryFile(QStringLiteral("svc/k")));

    QElapsedTimer waited;
    waited.start();
    const Outcome write = runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("new"),
                                 m_settings.data(), "other");
    const Outcome removed = entry(JobKind::Delete);
    if (message.isEmpty()) {
        QVERIFY2(write.error == NoError, qPrintable(write.errorString));
        QVERIFY2(removed.error == NoError, qPrintable(removed.errorString));
        QVERIFY(!QFileInfo::exists(lockFile));
        return;
    }
    QCOMPARE(write.error, OtherError);
    QCOMPARE(write.errorString, message);
    QCOMPARE(removed.error, OtherError);
    QCOMPARE(removed.errorString, message);
    // Within the lock's wait, not QLockFile's 30 s for a stale lock.
    QVERIFY2(waited.elapsed() < 25000, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(!hasKeyPair(QStringLiteral("svc/new")));
    QCOMPARE(contents(HostControl::keyStoreEntryFile(QStringLiteral("svc/k"))), pairBefore);
    QCOMPARE(contents(m_settingsFile), before);
    QCOMPARE(QDir(m_dir->path())
                     .entryList({QStringLiteral("secrets.ini*")},
                                QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList({QStringLiteral("secrets.ini"),
                          QStringLiteral("secrets.ini.arcavel-change"),
                          QStringLiteral("secrets.ini.arcavel-lock"),
                          QStringLiteral("secrets.ini.lock")}));
    QCOMPARE(filesIn(m_settingsFile + QStringLiteral(".arcavel-change")), QStringList());
    // A read takes no part in QSettings' lock.
    QCOMPARE(entry(JobKind::Read).data, QByteArray("secret"));
}

void SettingsLockTest::linkInSharedDirectory_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<uid_t>("linkOwner");
    QTest::addColumn<uid_t>("directoryOwner");
    QTest::addColumn<bool>("followed");

    // As the kernel's protected-symlinks rule: refused only in a sticky directory that everybody
    // may write, for a link that is neither the user's nor the directory owner's.
    QTest::newRow("another user's link in a sticky shared directory")
            << true << uid_t(65534) << uid_t(0) << false;
    QTest::newRow("the directory owner's link in a sticky shared directory")
            << true << uid_t(65534) << uid_t(65534) << true;
    QTest::newRow("the user's own link in a sticky shared directory")
            << true << uid_t(0) << uid_t(0) << true;
    QTest::newRow("another user's link in a directory without the sticky bit")
            << false << uid_t(65534) << uid_t(0) << true;
}

void SettingsLockTest::linkInSharedDirectory()
{
    QFETCH(bool, sticky);
    QFETCH(uid_t, linkOwner);
    QFETCH(uid_t, directoryOwner);
    QFETCH(bool, followed);

    if (geteuid() != 0) {
        ARCAVEL_SKIP("only root makes a link of another user's");
    }
    // team.ini in the shared directory points at a dotfile of the user's that does not exist.
    const QString shared = m_dir->filePath(QStringLiteral("shared"));
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(QDir().mkdir(home));
    const QByteArray sharedPath = QFile::encodeName(shared);
    QCOMPARE(::chmod(sharedPath.constData(), sticky ? 01777 : 0777), 0);
    QCOMPARE(::chown(sharedPath.constData(), directoryOwner, directoryOwner), 0);
    const QString link = shared + QStringLiteral("/team.ini");
    const QString target = home + QStringLiteral("/.bash_login");
    QVERIFY(QFile::link(target, link));
    QCOMPARE(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);

    QSettings settings(link, QSettings::IniFormat);
    for (const JobKind kind : {JobKind::Write, JobKind::Read, JobKind::Delete}) {
        const Outcome outcome
                = runJob(kind, QStringLiteral("svc"), QStringLiteral("k"), &settings, "secret");
        if (followed) {
            QVERIFY2(outcome.error == NoError, qPrintable(outcome.errorString));
            if (kind == JobKind::Read)
                QCOMPARE(outcome.data, QByteArray("secret"));
            continue;
        }
        QCOMPARE(outcome.error, AccessDenied);
        QCOMPARE(outcome.errorString,
                 QStringLiteral("Could not use the settings: the settings file is another "
                                "user's link in a shared directory"));
    }
    if (followed) {
        // Written through the link, which stays a link; the delete left the file without
        // values, and so removed it.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k"), &settings,
                        "again")
                         .error,
                 NoError);
        QVERIFY(QFileInfo::exists(target));
        return;
    }
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot
                                    | QDir::System),
             QStringList({QStringLiteral("team.ini")}));
    QVERIFY(!hasKeyPair(QStringLiteral("svc/k")));
}

void SettingsLockTest::nothingLeftBehind_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("otherValue"); // a value of the application's own in the file too
    QTest::addColumn<QStringList>("files");

    const QStringList none;
    // The directory of the private copies stays beside the file, empty.
    const QStringList kept {QStringLiteral("secrets.ini"),
                            QStringLiteral("secrets.ini.arcavel-change"),
                            QStringLiteral("secrets.ini.arcavel-lock")};
    QTest::newRow("read of a file that does not exist") << JobKind::Read << false << none;
    QTest::newRow("delete of a file's last entry") << JobKind::Delete << false << none;
    QTest::newRow("delete of an entry beside another value") << JobKind::Delete << true << kept;
}

void SettingsLockTest::nothingLeftBehind()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, otherValue);
    QFETCH(QStringList, files);

    if (kind == JobKind::Delete)
        QCOMPARE(entry(JobKind::Write, "secret").error, NoError);
    if (otherValue) {
        m_settings->setValue(QStringLiteral("app/value"), 1);
        m_settings->sync();
    }
    const Outcome outcome = entry(kind);
    QCOMPARE(outcome.error, kind == JobKind::Read ? EntryNotFound : NoError);
    QCOMPARE(QDir(m_dir->path())
                     .entryList({QStringLiteral("secrets.ini*")},
                                QDir::AllEntries | QDir::Hidden | QDir::System),
             files);
    // The object holds what the file holds.
    QVERIFY(!m_settings->contains(QStringLiteral("k/data")));
    QCOMPARE(m_settings->contains(QStringLiteral("app/value")), otherValue);

    // The default settings of a service, in a settings directory of the test's own.
    const QString config = m_dir->filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkdir(config));
    Tool tool(HostControl::keyStoreDirectory(), config);
    tool.setLockTimeout(LockTimeoutMs);
    if (kind == JobKind::Delete)
        QCOMPARE(tool.run({QStringLiteral("write"), QStringLiteral("mail"), QStringLiteral("k")},
                          "secret")
                         .exitCode,
                 0);
    const ToolResult run = tool.run({QLatin1String(kind == JobKind::Read ? "read" : "delete"),
                                     QStringLiteral("mail"), QStringLiteral("k")});
    QCOMPARE(run.exitCode, kind == JobKind::Read ? int(EntryNotFound) : 0);
    QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void SettingsLockTest::leftoversRemovedByReads_data()
{
    QTest::addColumn<Left>("left");
    QTest::addColumn<bool>("list"); // a list of the entries rather than a read of one
    const struct
    {
        const char *name;
        Left left;
    } lefts[] = {{"one private copy", Left::OneCopy},
                 // More names than one read of the directory returns.
                 {"many private copies", Left::ManyCopies},
                 {"a file in place of the directory", Left::File},
                 {"a link to a directory in its place", Left::LinkToDirectory}};
    for (const auto &left : lefts) {
        QTest::addRow("%s, read", left.name) << left.left << false;
        QTest::addRow("%s, list", left.name) << left.left << true;
    }
}

void SettingsLockTest::leftoversRemovedByReads()
{
    QFETCH(Left, left);
    QFETCH(bool, list);

    QCOMPARE(entry(JobKind::Write, "secret").error, NoError);
    const QString changes = m_settingsFile + QStringLiteral(".arcavel-change");
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(QFile::copy(m_settingsFile, elsewhere + QStringLiteral("/kept")));
    QStringList copies;
    switch (left) {
    case Left::OneCopy:
        copies << QStringLiteral("3");
        break;
    case Left::ManyCopies:
        for (int i = 0; i < 300; ++i)
            copies << QStringLiteral("copy-of-the-settings-file-%1")
                              .arg(i, 4, 10, QLatin1Char('0'));
        break;
    case Left::File:
        QVERIFY(QDir(changes).removeRecursively());
        QVERIFY(QFile::copy(m_settingsFile, changes));
        break;
    case Left::LinkToDirectory:
        QVERIFY(QDir(changes).removeRecursively());
        QVERIFY(QFile::link(elsewhere, changes));
        break;
    }
    for (const QString &copy : qAsConst(copies))
        QVERIFY(QFile::copy(m_settingsFile, changes + QLatin1Char('/') + copy));
    // A change that is killed has taken away the mark that the directory is empty (the sticky
    // bit), as a change of an earlier version never set it.
    if (!copies.isEmpty()) {
        QVERIFY(QFileInfo(changes).isDir());
        QVERIFY(QFile::setPermissions(
                changes, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    QCOMPARE(filesIn(changes).size(), left == Left::File ? 1 : qMax(copies.size(), 1));
    const QByteArray settingsBefore = contents(m_settingsFile);

    if (list) {
        auto *job = new ListEntriesJob(QStringLiteral("svc"));
        job->setSettings(m_settings.data());
        QList<EntryInfo> entries;
        QObject::connect(job, &Job::finished, job, [&entries, job] { entries = job->entries(); });
        const Outcome listed = runJob(job);
        QCOMPARE(listed.error, NoError);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().key(), QStringLiteral("k"));
    } else {
        const Outcome read = entry(JobKind::Read);
        QVERIFY2(read.error == NoError, qPrintable(read.errorString));
        QCOMPARE(read.data, QByteArray("secret"));
    }
    // The copies are gone and the directory stays, empty and closed to others; what was in its
    // place is gone, and a link's target is not touched.
    if (left == Left::OneCopy || left == Left::ManyCopies)
        QCOMPARE(filesIn(changes), QStringList());
    else
        QVERIFY(!QFileInfo::exists(changes) && !QFileInfo(changes).isSymLink());
    QCOMPARE(filesIn(elsewhere), QStringList {QStringLiteral("kept")});
    QCOMPARE(contents(m_settingsFile), settingsBefore);
}

void SettingsLockTest::privateDirectoryEmptyAfterChange_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<QString>("key");
    QTest::newRow("write") << JobKind::Write << QStringLiteral("k2");
    QTest::newRow("delete") << JobKind::Delete << QStringLiteral("k");
    // QSettings does not rewrite the private copy then: it is still a second link of the file,
    // which a rename over the file leaves where it is.
    QTest::newRow("delete of a key that is not stored")
            << JobKind::Delete << QStringLiteral("none");
}

void SettingsLockTest::privateDirectoryEmptyAfterChange()
{
    QFETCH(JobKind, kind);
    QFETCH(QString, key);

    QCOMPARE(entry(JobKind::Write, "secret").error, NoError);
    m_settings->setValue(QStringLiteral("app/value"), 1);
    m_settings->sync();
    const Outcome changed = runJob(kind, QStringLiteral("svc"), key, m_settings.data(), "other");
    QVERIFY2(changed.error == NoError, qPrintable(changed.errorString));
    // Empty, and marked so: the jobs after this one need not look into it.
    const QString changes = m_settingsFile + QStringLiteral(".arcavel-change");
    QCOMPARE(filesIn(changes), QStringList());
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(changes).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(S_ISVTX | S_IRWXU));
}

void SettingsLockTest::leftoversRemovedByAnyJob_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::newRow("read") << JobKind::Read;
    QTest::newRow("write") << JobKind::Write;
    QTest::newRow("delete") << JobKind::Delete;
}

void SettingsLockTest::leftoversRemovedByAnyJob()
{
    QFETCH(JobKind, kind);

    // What a process killed during a change left: the second name that earlier versions kept
    // the old file under (it holds a decryptable old version), and a private copy.
    QCOMPARE(entry(JobKind::Write, "old").error, NoError);
    const QString keep = m_settingsFile + QStringLiteral(".arcavel-keep");
    const QString changes = m_settingsFile + QStringLiteral(".arcavel-change");
    QCOMPARE(::link(QFile::encodeName(m_settingsFile).constData(),
                    QFile::encodeName(keep).constData()),
             0);
    // The directory of the private copies stays beside the file between jobs, empty.
    QCOMPARE(filesIn(changes), QStringList());
    QVERIFY(QFile::copy(m_settingsFile, changes + QStringLiteral("/7")));
    QCOMPARE(entry(JobKind::Write, "new").error, NoError);
    QVERIFY(!QFileInfo::exists(keep));
    QCOMPARE(filesIn(changes), QStringList());

    // Once more, in a directory that others may enter: it is not used as it is.
    QVERIFY(QFile::copy(m_settingsFile, keep));
    QVERIFY(QFile::setPermissions(changes,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
    QVERIFY(QFile::copy(m_settingsFile, changes + QStringLiteral("/8")));
    const Outcome outcome = entry(kind, "newer");
    QVERIFY2(outcome.error == NoError, qPrintable(outcome.errorString));
    QVERIFY(!QFileInfo::exists(keep));
    // A write makes it anew, closed to others; a read removes it, and so does the delete of
    // the file's last entry, which removes the file.
    if (kind != JobKind::Write) {
        QVERIFY(!QFileInfo::exists(changes));
        QCOMPARE(QFileInfo::exists(m_settingsFile), kind == JobKind::Read);
    } else {
        QCOMPARE(filesIn(changes), QStringList());
        QCOMPARE(QFileInfo(changes).permissions()
                         & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                            | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }
}

QTEST_GUILESS_MAIN(SettingsLockTest)
#include "tst_settingslock.moc"
