// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The command-line tool as real processes that are killed or run at once: what the settings
// file and the host key store hold afterwards. Random moments and operations come from a
// printed seed; ARCAVEL_TEST_SEED=<seed> repeats them.

#include "toolprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char LockMessage[] = "arcavel: Could not lock the settings: another process holds the lock";
const char UnusableLockMessage[]
        = "arcavel: Could not lock the settings: the lock file is not a regular file";

using Result = ToolResult;

// What reading a key tells.
struct State
{
    enum Kind { Absent, Value, Broken } kind = Absent;
    QByteArray value;

    bool operator==(const State &other) const
    {
        return kind == other.kind && (kind != Value || value == other.value);
    }
    QString describe() const
    {
        switch (kind) {
        case Absent:
            return QStringLiteral("not found");
        case Broken:
            return QStringLiteral("unreadable");
        case Value:
            break;
        }
        return QStringLiteral("'%1'").arg(QString::fromUtf8(value));
    }
};

State value(const QByteArray &bytes)
{
    return State {State::Value, bytes};
}

const State Absent {State::Absent, QByteArray()};
const State Broken {State::Broken, QByteArray()};

quint32 testSeed()
{
    bool ok = false;
    quint32 seed = qgetenv("ARCAVEL_TEST_SEED").toUInt(&ok);
    if (!ok)
        seed = QRandomGenerator::system()->generate();
    qInfo("seed %u (ARCAVEL_TEST_SEED=%u repeats this run)", seed, seed);
    return seed;
}

// A writer of the key store caught in the middle: a child process that has made `path`, locked
// it as the key store's writers do (fcntl) and written `content` into it. It exits when the
// returned descriptor is closed, or dies when killed. -1 on failure.
pid_t lockedTemporaryWriter(const QString &path, const QByteArray &content, int *release)
{
    int ready[2];
    int wait[2];
    if (pipe(ready) != 0 || pipe(wait) != 0)
        return -1;
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(wait[1]);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0
            || ::write(fd, content.constData(), size_t(content.size())) != content.size()
            || ::write(ready[1], "x", 1) != 1)
            _exit(1);
        char byte;
        while (::read(wait[0], &byte, 1) > 0) { }
        _exit(0);
    }
    ::close(ready[1]);
    ::close(wait[0]);
    char byte = 0;
    const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) {
        ::close(wait[1]);
        return -1;
    }
    *release = wait[1];
    return child;
}

} // namespace

class ToolProcessesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void killedWhileWritingOrDeleting();
    void temporariesOfDeadWritersAreRemoved();
    void racingProcesses_data();
    void racingProcesses();

private:
    std::unique_ptr<ToolRun>
    start(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        return m_tool->start(arguments, input);
    }
    Result run(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        return m_tool->run(arguments, input);
    }
    QStringList entryArguments(const char *command, const QString &key) const
    {
        return {QStringLiteral("--binary"), QStringLiteral("--settings"), m_settingsFile,
                QLatin1String(command),     QStringLiteral("svc"),        key};
    }
    // The key's state as a read finds it; sets *problem when the read fails otherwise.
    State observe(const QString &key, QString *problem);
    QString keyStoreDir() const { return m_dir->filePath(QStringLiteral("keystore")); }
    // Files in the key store other than entries (temporaries), with their sizes.
    QStringList nonEntryFiles() const;

    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<Tool> m_tool;
    QString m_settingsFile;
};

void ToolProcessesTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_tool.reset(new Tool(keyStoreDir(), m_dir->filePath(QStringLiteral("config"))));
    m_settingsFile = m_dir->filePath(QStringLiteral("secrets.ini"));
}

State ToolProcessesTest::observe(const QString &key, QString *problem)
{
    const Result read = run(entryArguments("read", key));
    if (read.exitCode == 0)
        return value(read.out);
    if (read.exitCode == 1)
        return Absent;
    // A key pair that is gone, or another than the ciphertext was made for.
    if ((read.exitCode == 4
         && read.message() == "arcavel: Could not retrieve private key from keystore")
        || (read.exitCode == 7 && read.message() == "arcavel: Could not decrypt data"))
        return Broken;
    *problem = QStringLiteral("reading %1 failed with %2: %3")
                       .arg(key)
                       .arg(read.exitCode)
                       .arg(QString::fromUtf8(read.err));
    return Broken;
}

QStringList ToolProcessesTest::nonEntryFiles() const
{
    QStringList found;
    const QDir dir(keyStoreDir());
    for (const QFileInfo &file :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!file.fileName().endsWith(QLatin1String(".entry")))
            found << QStringLiteral("%1 (%2 bytes)").arg(file.fileName()).arg(file.size());
    }
    return found;
}

namespace {

// When a process is killed: after a random part of a typical run, or as soon as it has reached
// a step that leaves a trace in the file system.
enum class Moment {
    AfterAWhile,
    TemporaryMade, // the key store's temporary for a new key pair
    TemporaryWritten,
    EntryRenamed, // the temporary has become the entry
    EntryDeleted,
    SettingsLocked, // QSettings' own lock file, before it writes
    SettingsTemporaryMade, // the new settings file, before it replaces the old one
    SettingsRenamed,
};

const char *momentName(Moment moment)
{
    switch (moment) {
    case Moment::AfterAWhile:
        return "after a while";
    case Moment::TemporaryMade:
        return "key-store temporary made";
    case Moment::TemporaryWritten:
        return "key-store temporary written";
    case Moment::EntryRenamed:
        return "key-store entry renamed into place";
    case Moment::EntryDeleted:
        return "key-store entry deleted";
    case Moment::SettingsLocked:
        return "settings locked by QSettings";
    case Moment::SettingsTemporaryMade:
        return "new settings file made";
    case Moment::SettingsRenamed:
        return "new settings file renamed into place, or the emptied one removed";
    }
    return "";
}

// Watches the key store and the settings directory for the step of one moment.
class StepWatch
{
public:
    StepWatch(const QString &keyStore, const QString &settingsFile)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_settingsName(QFileInfo(settingsFile).fileName().toUtf8())
    {
        m_keyStore = inotify_add_watch(m_fd, QFile::encodeName(keyStore).constData(),
                                       IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE);
        inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(settingsFile).absolutePath()),
                          IN_CREATE | IN_MOVED_TO | IN_DELETE);
        // The new file is made in the directory of the private copies, which stays beside the
        // file once a change has made it.
        m_changes = inotify_add_watch(
                m_fd, QFile::encodeName(settingsFile + QStringLiteral(".arcavel-change")),
                IN_CREATE | IN_MOVED_TO);
    }
    ~StepWatch() { ::close(m_fd); }
    bool isValid() const { return m_fd >= 0 && m_keyStore >= 0; }

    // True when the step came before the process ended.
    bool waitFor(Moment moment, QProcess &process)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd ready {m_fd, POLLIN, 0};
            ::poll(&ready, 1, 5);
            const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && matches(moment, *event, QByteArray(event->name)))
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
            if (process.state() == QProcess::NotRunning || process.waitForFinished(0))
                return false;
        }
    }

private:
    bool matches(Moment moment, const inotify_event &event, const QByteArray &name) const
    {
        const bool inKeyStore = event.wd == m_keyStore;
        const bool temporary = inKeyStore && name.startsWith(".tmp-");
        switch (moment) {
        case Moment::AfterAWhile:
            return false;
        case Moment::TemporaryMade:
            return temporary && (event.mask & IN_CREATE);
        case Moment::TemporaryWritten:
            return temporary && (event.mask & IN_MODIFY);
        case Moment::EntryRenamed:
            return inKeyStore && (event.mask & IN_MOVED_TO) && name.endsWith(".entry");
        case Moment::EntryDeleted:
            return inKeyStore && (event.mask & IN_DELETE) && name.endsWith(".entry");
        case Moment::SettingsLocked:
            return !inKeyStore && (event.mask & IN_CREATE) && name == m_settingsName + ".lock";
        case Moment::SettingsTemporaryMade:
            if (m_changes >= 0 && event.wd == m_changes)
                return (event.mask & (IN_CREATE | IN_MOVED_TO)) && !name.endsWith(".lock");
            return !inKeyStore && (event.mask & IN_CREATE) && name.startsWith(m_settingsName + '.')
                    && !name.endsWith(".lock") && !name.endsWith(".arcavel-lock");
        case Moment::SettingsRenamed:
            // A delete that leaves no value removes the file instead.
            return !inKeyStore && (event.mask & (IN_MOVED_TO | IN_DELETE))
                    && name == m_settingsName;
        }
        return false;
    }

    int m_fd;
    int m_keyStore = -1;
    int m_changes = -1;
    QByteArray m_settingsName;
};

} // namespace

void ToolProcessesTest::killedWhileWritingOrDeleting()
{
    const quint32 seed = testSeed();
    QRandomGenerator random(seed);
    const QStringList keys {"k0", "k1", "k2"};
    std::map<QString, State> states;
    for (const QString &key : keys)
        states[key] = Absent;
    QVERIFY(QDir().mkpath(keyStoreDir()));
    QVERIFY(QFile::setPermissions(keyStoreDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // What may be killed at which moment: a write of a new key (which makes a key pair), a
    // write of a key that exists, and a delete; each moment once, the random one four times.
    enum Operation { WriteNew, Write, Delete };
    std::vector<std::pair<Operation, Moment>> plan;
    const Moment settingsMoments[]
            = {Moment::SettingsLocked, Moment::SettingsTemporaryMade, Moment::SettingsRenamed};
    for (Operation operation : {WriteNew, Write, Delete}) {
        for (int i = 0; i < 4; ++i)
            plan.emplace_back(operation, Moment::AfterAWhile);
        for (Moment moment : settingsMoments)
            plan.emplace_back(operation, moment);
    }
    for (Moment moment : {Moment::TemporaryMade, Moment::TemporaryWritten, Moment::EntryRenamed})
        plan.emplace_back(WriteNew, moment);
    plan.emplace_back(Delete, Moment::EntryDeleted);
    std::shuffle(plan.begin(), plan.end(), random);

    // How long undisturbed runs take here, for the kills after a while; not the first run,
    // which also makes the tool's class-data archive.
    QCOMPARE(run(entryArguments("delete", QStringLiteral("never written"))).exitCode, 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(run(entryArguments("write", QStringLiteral("k0")), "first").exitCode, 0);
    const qint64 writeMsecs = timer.restart();
    states[QStringLiteral("k0")] = value("first");
    QCOMPARE(run(entryArguments("delete", QStringLiteral("k1"))).exitCode, 0);
    const qint64 deleteMsecs = timer.elapsed();

    // A process may finish before its moment, or before the kill lands: the round is then
    // tried again (a kill after a while comes earlier each time), up to MaxAttempts times.
    // Every round must end in a kill.
    constexpr int MaxAttempts = 8;
    int kills = 0;
    int temporariesLeft = 0;
    int copiesLeft = 0;
    int emptyQtLocks = 0;
    std::map<QString, int> outcomes;
    for (size_t round = 0; round < plan.size(); ++round) {
        const Operation operation = plan[round].first;
        const Moment moment = plan[round].second;
        const QString key = keys.at(random.bounded(keys.size()));
        const bool writing = operation != Delete;
        QByteArray newValue;
        QString what;
        bool killed = false;
        for (int attempt = 0; attempt < MaxAttempts && !killed; ++attempt) {
            newValue
                    = "value " + QByteArray::number(int(round)) + "." + QByteArray::number(attempt);
            const int delay = int(qMax<qint64>(
                    1,
                    ((writing ? writeMsecs : deleteMsecs) * (40 + random.bounded(70)) / 100)
                            >> attempt));
            what = QStringLiteral("seed %1, round %2, attempt %3: %4 of %5, killed at: %6 (%7 ms)")
                           .arg(seed)
                           .arg(round)
                           .arg(attempt)
                           .arg(QLatin1String(operation == WriteNew ? "write of a new key"
                                                      : writing     ? "write"
                                                                    : "delete"),
                                key, QLatin1String(momentName(moment)))
                           .arg(delay);

            // Undisturbed first: no key pair for a new key, some value for the others.
            if (operation == WriteNew) {
                QCOMPARE(run(entryArguments("delete", key)).exitCode, 0);
                states[key] = Absent;
            } else if (states[key].kind != State::Value) {
                QCOMPARE(run(entryArguments("write", key), "earlier").exitCode, 0);
                states[key] = value("earlier");
            }

            StepWatch watch(keyStoreDir(), m_settingsFile);
            QVERIFY(watch.isValid());
            const std::unique_ptr<ToolRun> running
                    = start(entryArguments(writing ? "write" : "delete", key), newValue);
            QVERIFY(running != nullptr);
            QProcess &process = running->process();
            const bool reached = moment == Moment::AfterAWhile ? !process.waitForFinished(delay)
                                                               : watch.waitFor(moment, process);
            // No such process: it has ended just now, on its own.
            if (reached && ::kill(running->pid(), SIGKILL) != 0)
                QCOMPARE(errno, ESRCH);
            const Result result = running->finish();
            if (process.exitStatus() == QProcess::NormalExit) {
                // It ended on its own, undisturbed.
                QVERIFY2(result.exitCode == 0, qPrintable(what + QLatin1String(": ") + result.err));
                states[key] = writing ? value(newValue) : Absent;
                ++outcomes[reached ? QStringLiteral("finished before the kill landed, retried")
                                   : QStringLiteral("finished before the moment, retried")];
                continue;
            }
            // Ended by a signal that was not the test's: a crash of its own.
            QVERIFY2(reached, qPrintable(what + QLatin1String(": crashed: ") + result.err));
            killed = true;
        }
        QVERIFY2(killed,
                 qPrintable(QStringLiteral("%1: finished first in each of %2 attempts")
                                    .arg(what)
                                    .arg(MaxAttempts)));
        ++kills;
        if (!nonEntryFiles().isEmpty())
            ++temporariesLeft;
        // Killed between QSettings making its lock file and writing its process id into it:
        // QSettings takes such a file for a live lock until it is 30 s old, and every write of
        // the settings waits that long. Not this library's to remove; the test does, to keep
        // its time bounded.
        const QFileInfo qtLock(m_settingsFile + QStringLiteral(".lock"));
        if (qtLock.exists() && qtLock.size() == 0) {
            QVERIFY(QFile::remove(qtLock.filePath()));
            ++emptyQtLocks;
        }

        // What the killed change left in the directory of the private copies beside a file,
        // which the reads below must remove: they look into it only when it is not marked
        // empty. (A read of a file that is not there touches nothing.)
        const QDir changes(m_settingsFile + QStringLiteral(".arcavel-change"));
        const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System
                | QDir::NoDotAndDotDot;
        const bool besideFile = QFile::exists(m_settingsFile);
        if (besideFile && !changes.entryList(everything).isEmpty())
            ++copiesLeft;

        // The settings file is whole.
        const QString copy = m_dir->filePath(QStringLiteral("copy-%1.ini").arg(round));
        if (QFile::exists(m_settingsFile))
            QVERIFY(QFile::copy(m_settingsFile, copy));
        QCOMPARE(QSettings(copy, QSettings::IniFormat).status(), QSettings::NoError);

        // Every other key reads back as it was; the killed one as before or after.
        const State before = states[key];
        std::vector<State> allowed;
        allowed.reserve(3);
        allowed.push_back(before);
        if (writing)
            allowed.push_back(value(newValue));
        else if (before.kind != State::Absent)
            allowed.insert(allowed.end(), {Absent, Broken});
        for (const QString &other : keys) {
            QString problem;
            const State now = observe(other, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(what + QLatin1String(": ") + problem));
            if (other != key) {
                QVERIFY2(now == states[other],
                         qPrintable(QStringLiteral("%1: %2 reads %3, was %4")
                                            .arg(what, other, now.describe(),
                                                 states[other].describe())));
                continue;
            }
            QVERIFY2(std::find(allowed.begin(), allowed.end(), now) != allowed.end(),
                     qPrintable(QStringLiteral("%1: reads %2, was %3")
                                        .arg(what, now.describe(), before.describe())));
            ++outcomes[now == before ? QStringLiteral("killed before it took effect")
                                     : QStringLiteral("killed after it took effect")];
            states[key] = now;
        }

        QVERIFY2(!besideFile || changes.entryList(everything).isEmpty(),
                 qPrintable(what + QLatin1String(": left after the reads: ")
                            + changes.entryList(everything).join(QLatin1String(", "))));

        // Once the key store has been opened again, nothing but entries is left in it.
        QCOMPARE(run(entryArguments("delete", QStringLiteral("never written"))).exitCode, 0);
        QVERIFY2(nonEntryFiles().isEmpty(),
                 qPrintable(what + QLatin1String(": ") + nonEntryFiles().join(", ")));
    }
    QStringList summary;
    for (const auto &outcome : outcomes)
        summary << QStringLiteral("%1 %2").arg(outcome.second).arg(outcome.first);
    QVERIFY2(kills >= int(plan.size()),
             qPrintable(
                     QStringLiteral("%1 processes killed, %2 meant").arg(kills).arg(plan.size())));
    qInfo("%d processes killed, %d leaving a temporary in the key store, %d a private copy of the "
          "settings, %d an empty lock file of QSettings; %s",
          kills, temporariesLeft, copiesLeft, emptyQtLocks,
          qPrintable(summary.join(QStringLiteral(", "))));
}

void ToolProcessesTest::temporariesOfDeadWritersAreRemoved()
{
    QCOMPARE(run(entryArguments("write", QStringLiteral("k")), "secret").exitCode, 0);
    const QDir dir(keyStoreDir());
    const QStringList entries = dir.entryList({QStringLiteral("*.entry")}, QDir::Files);
    QCOMPARE(entries.size(), 1);
    QFile entry(dir.filePath(entries.first()));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray keyPair = entry.readAll(); // a whole private key

    // One writer killed after it wrote its temporary, one still writing, and a temporary that
    // its writer never got to lock or fill.
    const QString dead = dir.filePath(QStringLiteral(".tmp-1.part"));
    const QString live = dir.filePath(QStringLiteral(".tmp-2.part"));
    const QString empty = dir.filePath(QStringLiteral(".tmp-3.part"));
    int release = -1;
    const pid_t killed = lockedTemporaryWriter(dead, keyPair, &release);
    QVERIFY(killed > 0);
    QCOMPARE(::kill(killed, SIGKILL), 0);
    QCOMPARE(waitpid(killed, nullptr, 0), killed);
    ::close(release);
    const pid_t writing = lockedTemporaryWriter(live, keyPair, &release);
    QVERIFY(writing > 0);
    QFile unfilled(empty);
    QVERIFY(unfilled.open(QIODevice::WriteOnly));
    unfilled.close();

    // Any job opens the key store.
    const Result first = run(entryArguments("read", QStringLiteral("k")));
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.out, QByteArray("secret"));
    QVERIFY(!QFile::exists(dead));
    QVERIFY(!QFile::exists(empty));
    QFile stillWritten(live);
    QVERIFY(stillWritten.open(QIODevice::ReadOnly));
    QCOMPARE(stillWritten.readAll(), keyPair);

    // Its writer dies without renaming it: now it is a leftover too.
    ::close(release);
    int status = 0;
    QCOMPARE(waitpid(writing, &status, 0), writing);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(run(entryArguments("read", QStringLiteral("k"))).out, QByteArray("secret"));
    QVERIFY(!QFile::exists(live));
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    QVERIFY(entry.seek(0));
    QCOMPARE(entry.readAll(), keyPair);
}

void ToolProcessesTest::racingProcesses_data()
{
    QTest::addColumn<QString>("lockPath");
    QTest::newRow("lock usable") << QString();
    // Made unusable from outside while the operations run: they must all fail, and change
    // nothing.
    QTest::newRow("lock path a directory") << QStringLiteral("directory");
    QTest::newRow("lock path a FIFO") << QStringLiteral("fifo");
}

void ToolProcessesTest::racingProcesses()
{
    QFETCH(QString, lockPath);
    const bool lockUsable = lockPath.isEmpty();
    const QString lockFile = m_settingsFile + QStringLiteral(".arcavel-lock");
    const quint32 seed = testSeed();
    QRandomGenerator random(seed);
    constexpr int Rounds = 5;
    constexpr int Processes = 8;
    // Eight processes queue for the lock, each making key pairs under the JNI checks: on a
    // slow CPU (i386, emulated arm64) or a busy machine the last of them wait longer than an
    // application's 10 s, so they wait a minute here. An operation may still give up now and
    // then, but at most one in ten may: otherwise the round raced nothing.
    m_tool->setLockTimeout(60000);
    constexpr int MaxLockTimeouts = Rounds * Processes / 10;

    std::map<QString, State> states;
    QCOMPARE(run(entryArguments("write", QStringLiteral("old")), "initial").exitCode, 0);
    states[QStringLiteral("old")] = value("initial");

    int lockTimeouts = 0;
    int refusals = 0;
    for (int round = 0; round < Rounds; ++round) {
        // Two writers of a new key (both may want to make its key pair); the others write,
        // delete and read a key that exists, read the new one or write a key of their own.
        const QString fresh = QStringLiteral("new%1").arg(round);
        states[fresh] = Absent;
        struct Operation
        {
            const char *command;
            QString key;
            QByteArray value;
            std::unique_ptr<ToolRun> process;
            Result result;
        };
        std::vector<Operation> operations;
        for (int i = 0; i < Processes; ++i) {
            const QByteArray text
                    = QByteArray("r") + QByteArray::number(round) + "p" + QByteArray::number(i);
            const int choice = i < 2 ? 0 : int(random.bounded(7));
            switch (choice) {
            case 0:
                operations.push_back({"write", fresh, text, nullptr, {}});
                break;
            case 1:
            case 2:
                operations.push_back({"write", QStringLiteral("old"), text, nullptr, {}});
                break;
            case 3:
                operations.push_back({"delete", QStringLiteral("old"), {}, nullptr, {}});
                break;
            case 4:
                operations.push_back({"read", QStringLiteral("old"), {}, nullptr, {}});
                break;
            case 5:
                operations.push_back({"read", fresh, {}, nullptr, {}});
                break;
            default: {
                const QString own = QStringLiteral("own%1-%2").arg(round).arg(i);
                states[own] = Absent;
                operations.push_back({"write", own, text, nullptr, {}});
                break;
            }
            }
        }
        if (!lockUsable) {
            QVERIFY(QFile::remove(lockFile));
            if (lockPath == QLatin1String("directory"))
                QVERIFY(QDir().mkdir(lockFile));
            else
                QCOMPARE(::mkfifo(QFile::encodeName(lockFile).constData(), 0600), 0);
        }
        for (Operation &operation : operations)
            operation.process
                    = start(entryArguments(operation.command, operation.key), operation.value);
        for (Operation &operation : operations) {
            QVERIFY(operation.process != nullptr);
            operation.result = operation.process->finish();
        }
        if (!lockUsable) {
            // Usable again, for the reads that look at the outcome.
            QVERIFY(QDir().rmdir(lockFile) || QFile::remove(lockFile));
            for (const Operation &operation : operations) {
                QVERIFY2(operation.result.exitCode == 7
                                 && operation.result.message() == UnusableLockMessage,
                         qPrintable(QStringLiteral("seed %1, round %2: %3 of %4: %5")
                                            .arg(seed)
                                            .arg(round)
                                            .arg(QLatin1String(operation.command), operation.key,
                                                 QString::fromUtf8(operation.result.err))));
                ++refusals;
            }
        }

        // What each key may hold now: the effect of the last of its successful changes in some
        // order, or what it held before when none succeeded.
        std::map<QString, std::vector<State>> possible;
        std::map<QString, std::vector<State>> readable;
        for (const auto &item : states)
            readable[item.first] = {item.second};
        for (const Operation &operation : operations) {
            const bool changes = qstrcmp(operation.command, "read") != 0;
            if (changes && operation.result.exitCode == 0) {
                const State after = qstrcmp(operation.command, "write") == 0
                        ? value(operation.value)
                        : Absent;
                possible[operation.key].push_back(after);
                readable[operation.key].push_back(after);
            }
        }
        for (const Operation &operation : operations) {
            const QString what = QStringLiteral("seed %1, round %2: %3 of %4")
                                         .arg(seed)
                                         .arg(round)
                                         .arg(QLatin1String(operation.command), operation.key);
            const Result &result = operation.result;
            if (result.exitCode == 7 && result.message() == LockMessage) {
                ++lockTimeouts;
                continue;
            }
            if (!lockUsable)
                continue;
            if (qstrcmp(operation.command, "read") == 0) {
                // A read in the middle sees one of the states the key passes through.
                const State seen = result.exitCode == 0 ? value(result.out)
                        : result.exitCode == 1          ? Absent
                                                        : Broken;
                const std::vector<State> &states = readable[operation.key];
                QVERIFY2(std::find(states.begin(), states.end(), seen) != states.end(),
                         qPrintable(QStringLiteral("%1 found %2 (%3)")
                                            .arg(what, seen.describe(),
                                                 QString::fromUtf8(result.err))));
            } else {
                QVERIFY2(result.exitCode == 0, qPrintable(what + ": " + result.err));
            }
        }
        for (auto &item : states) {
            QString problem;
            const State now = observe(item.first, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            const auto changed = possible.find(item.first);
            const std::vector<State> allowed = changed == possible.end()
                    ? std::vector<State> {item.second}
                    : changed->second;
            QVERIFY2(std::find(allowed.begin(), allowed.end(), now) != allowed.end(),
                     qPrintable(QStringLiteral("seed %1, round %2: %3 reads %4")
                                        .arg(seed)
                                        .arg(round)
                                        .arg(item.first, now.describe())));
            item.second = now;
        }
    }
    qInfo("%d of %d operations gave up waiting for the lock", lockTimeouts, Rounds * Processes);
    QVERIFY2(lockTimeouts <= MaxLockTimeouts,
             qPrintable(QStringLiteral("seed %1: %2 of %3 operations gave up waiting for the lock, "
                                       "at most %4 may")
                                .arg(seed)
                                .arg(lockTimeouts)
                                .arg(Rounds * Processes)
                                .arg(MaxLockTimeouts)));
    if (!lockUsable)
        QCOMPARE(refusals, Rounds * Processes);
}

QTEST_GUILESS_MAIN(ToolProcessesTest)
#include "tst_toolprocesses.moc"
