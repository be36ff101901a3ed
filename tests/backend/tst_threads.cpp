// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Where the jobs' steps run: key-store steps and the wait for the cross-process lock off the
// job's thread, settings steps and finished on it, jobs of several threads in one serial queue.
// A key-store step is held on a latch of the host platform's test controls until the test opens
// it; the lock is held by a real flock(1) process.

#include <arcavel/arcavel.h>

#include "entryfixture.h"
#include "hostcontrol.h"
#include "jobrunner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Arcavel;
using HostControl::Fault;

namespace {

const char LostSettingsMessage[] = "The settings object was destroyed while the job was running";

// True once an event posted to this thread now has been delivered.
bool deliversPostedEvent()
{
    bool delivered = false;
    QObject receiver;
    QMetaObject::invokeMethod(
            &receiver, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    return delivered;
}

// A thread with an event loop of its own, whose jobs log where they finish.
class JobThread : public QThread
{
public:
    ~JobThread() override
    {
        quit();
        wait();
    }

    // Moves job here and starts it from this thread; returns once its start has reached the
    // queue.
    void startJob(Job *job)
    {
        job->moveToThread(this);
        QSemaphore queued;
        QMetaObject::invokeMethod(
                job,
                [job, &queued] {
                    job->start();
                    // Behind the posted doStart(), so delivered after it.
                    QMetaObject::invokeMethod(
                            job, [&queued] { queued.release(); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        queued.acquire();
    }
};

struct FinishLog
{
    std::mutex lock;
    QStringList entries;
    QSemaphore done;

    // Logs "name" when job finishes, and whether that was on the job's own thread.
    void watch(Job *job, const QString &name)
    {
        QObject::connect(
                job, &Job::finished, job,
                [this, job, name] {
                    const bool own = QThread::currentThread() == job->thread();
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        entries << name + (own ? QString() : QStringLiteral(" (wrong thread)"));
                    }
                    done.release();
                },
                Qt::DirectConnection);
    }
    QStringList taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
};

// Counts the calls posted to a job that it has taken from its thread's event queue until it
// finished: its start, and each step that another thread handed to it.
class HandOffCount : public QObject
{
public:
    explicit HandOffCount(Job *job)
    {
        job->installEventFilter(this);
        QObject::connect(
                job, &Job::finished, this, [this] { atFinish = calls; }, Qt::DirectConnection);
    }

    int calls = 0;
    int atFinish = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(JobKind)
Q_DECLARE_METATYPE(HostControl::Fault)

class ThreadsTest : public QObject, protected EntryFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void heldStepLeavesJobThreadFree_data();
    void heldStepLeavesJobThreadFree();
    void handOffs_data();
    void handOffs();
    void lockWaitLeavesJobThreadFree_data();
    void lockWaitLeavesJobThreadFree();
    void jobsOfTwoThreads();
    void jobsFinishedAtOnceDoNotNest();
    void jobDestroyedWhileHeld_data();
    void jobDestroyedWhileHeld();
    void settingsDestroyedWhileHeld();
    void deletedDuringFinished_data();
    void deletedDuringFinished();
    void deleteGoneMidway_data();
    void deleteGoneMidway();
    void settingsDestroyedBeforeTheKeyStore_data();
    void settingsDestroyedBeforeTheKeyStore();
    void applicationDestroyedWhileHeld();
    void applicationDestroyedWithQueuedChildren();
    void jobStartedWithoutApplication();
    void workerJoinedWhenApplicationQuitsFromFinished();

private:
    // This program again as the child named by mode, on this test's key store and settings file.
    ChildResult runChild(const QString &mode) const
    {
        return runSelf({mode, m_dir->filePath(QStringLiteral("keystore")), m_settingsFile});
    }
    Outcome entry(JobKind kind, const QString &key, const QByteArray &payload = QByteArray())
    {
        return runJob(kind, QStringLiteral("svc"), key, m_settings.data(), payload);
    }
};

void ThreadsTest::init()
{
    QVERIFY(setUpEntries());
}

void ThreadsTest::cleanup()
{
    tearDownEntries();
}

void ThreadsTest::heldStepLeavesJobThreadFree_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("existing"); // the entry is written beforehand
    QTest::addColumn<Fault>("step");

    QTest::newRow("write, key generation")
            << JobKind::Write << false << Fault::KeyPairGeneratorGenerateKeyPair;
    QTest::newRow("write, key-store load") << JobKind::Write << true << Fault::KeyStoreLoad;
    QTest::newRow("write, cipher") << JobKind::Write << true << Fault::CipherInit;
    QTest::newRow("read, key-store load") << JobKind::Read << true << Fault::KeyStoreLoad;
    QTest::newRow("read, cipher") << JobKind::Read << true << Fault::CipherInit;
    QTest::newRow("delete, key-store load") << JobKind::Delete << true << Fault::KeyStoreLoad;
}

// While a key-store step is held, the job's thread processes its events and another thread's
// job waits its turn; once the step goes on, both finish with their usual outcome, in order.
void ThreadsTest::heldStepLeavesJobThreadFree()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, existing);
    QFETCH(Fault, step);

    if (existing)
        QCOMPARE(entry(JobKind::Write, QStringLiteral("k"), "old").error, NoError);
    // The other thread's job reads an entry of its own service's settings.
    QCOMPARE(runJob(JobKind::Write, QStringLiteral("other"), QStringLiteral("k"), nullptr, "theirs")
                     .error,
             NoError);

    HostControl::hold(step);
    QScopedPointer<Job> job(
            makeJob(kind, QStringLiteral("svc"), QStringLiteral("k"), m_settings.data(), "new"));
    FinishLog log;
    log.watch(job.data(), QStringLiteral("held"));
    QSignalSpy finished(job.data(), &Job::finished);
    job->start();
    QVERIFY(waitUntilHeld(step));

    QVERIFY(deliversPostedEvent());
    QCOMPARE(finished.count(), 0);

    JobThread thread;
    thread.start();
    auto *other = makeJob(JobKind::Read, QStringLiteral("other"), QStringLiteral("k"), nullptr);
    log.watch(other, QStringLiteral("other"));
    thread.startJob(other);
    QVERIFY(deliversPostedEvent());
    QCOMPARE(log.taken(), QStringList());

    HostControl::release(step);
    QVERIFY(finished.wait(60000));
    QVERIFY(log.done.tryAcquire(2, 60000));
    QCOMPARE(log.taken(), (QStringList {QStringLiteral("held"), QStringLiteral("other")}));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(job->error(), NoError);
    QCOMPARE(static_cast<ReadPasswordJob *>(other)->binaryData(), QByteArray("theirs"));
    QMetaObject::invokeMethod(other, "deleteLater", Qt::QueuedConnection);

    switch (kind) {
    case JobKind::Write:
        QCOMPARE(entry(JobKind::Read, QStringLiteral("k")).data, QByteArray("new"));
        break;
    case JobKind::Read:
        QCOMPARE(static_cast<ReadPasswordJob *>(job.data())->binaryData(), QByteArray("old"));
        break;
    case JobKind::Delete:
        QVERIFY(!fileHolds(QStringLiteral("k")));
        QVERIFY(!hasKeyPair(QStringLiteral("svc/k")));
        break;
    }
}

void ThreadsTest::handOffs_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("calls"); // taken by the job until it finished, its start included

    // Settings steps alone: they run where the job starts, and nothing is handed back.
    QTest::newRow("read, missing entry") << JobKind::Read << false << 3 << int(EntryNotFound) << 1;
    QTest::newRow("write, payload too large")
            << JobKind::Write << false << (1 << 20) + 1 << int(OtherError) << 1;
    // The key-store steps on the worker, and one settings step handed back after them.
    QTest::newRow("read") << JobKind::Read << true << 3 << int(NoError) << 2;
    QTest::newRow("write") << JobKind::Write << true << 3 << int(NoError) << 2;
    QTest::newRow("delete") << JobKind::Delete << true << 3 << int(NoError) << 2;
}

// With the lock free, a job hands to its thread only the settings step after its key-store
// steps; one that ends before the key store is never handed anything.
void ThreadsTest::handOffs()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, existing);
    QFETCH(int, payloadSize);
    QFETCH(int, error);
    QFETCH(int, calls);

    if (existing)
        QCOMPARE(entry(JobKind::Write, QStringLiteral("k"), "old").error, NoError);
    // A key-store load that would wait for ever, were it reached in a row that must not reach it.
    if (error != NoError)
        HostControl::hold(Fault::KeyStoreLoad);
    QScopedPointer<Job> job(makeJob(kind, QStringLiteral("svc"), QStringLiteral("k"),
                                    m_settings.data(), QByteArray(payloadSize, 'x')));
    HandOffCount count(job.data());
    QSignalSpy finished(job.data(), &Job::finished);
    job->start();
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(int(job->error()), error);
    QCOMPARE(count.atFinish, calls);
    if (kind == JobKind::Read && error == NoError)
        QCOMPARE(static_cast<ReadPasswordJob *>(job.data())->binaryData(), QByteArray("old"));
    if (kind == JobKind::Write && error == NoError)
        QCOMPARE(entry(JobKind::Read, QStringLiteral("k")).data, QByteArray(payloadSize, 'x'));
    if (kind == JobKind::Delete)
        QVERIFY(!fileHolds(QStringLiteral("k")));
}

void ThreadsTest::lockWaitLeavesJobThreadFree_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("calls"); // taken by the job until it finished, its start included

    QTest::newRow("write") << JobKind::Write << true << int(NoError) << 2;
    // Its settings steps are handed over after the wait, and again after the key store.
    QTest::newRow("read") << JobKind::Read << true << int(NoError) << 3;
    QTest::newRow("read, missing entry") << JobKind::Read << false << int(EntryNotFound) << 2;
    QTest::newRow("delete") << JobKind::Delete << true << int(NoError) << 2;
}

// The same while another process, flock(1), holds the settings lock when the job starts: the job
// waits for it off the job's thread, and goes on once the lock is free.
void ThreadsTest::lockWaitLeavesJobThreadFree()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, existing);
    QFETCH(int, error);
    QFETCH(int, calls);

    // The file is there in either case: a read of a file that does not exist waits for nobody.
    QCOMPARE(entry(JobKind::Write, existing ? QStringLiteral("k") : QStringLiteral("other"), "old")
                     .error,
             NoError);
    const QString lockFile = m_settingsFile + QStringLiteral(".arcavel-lock");
    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {lockFile, QStringLiteral("-c"), QStringLiteral("echo held; read line")});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));

    QScopedPointer<Job> job(
            makeJob(kind, QStringLiteral("svc"), QStringLiteral("k"), m_settings.data(), "new"));
    HandOffCount count(job.data());
    QSignalSpy finished(job.data(), &Job::finished);
    job->start();
    // The job has opened the lock file and waits for the lock: this thread processes events all
    // the while.
    const QString lockPath = QFileInfo(lockFile).canonicalFilePath();
    QVERIFY(!lockPath.isEmpty());
    const auto waitsForLock = [&lockPath] {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo &fd :
             fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == lockPath)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(waitsForLock(), 60000);
    QVERIFY(deliversPostedEvent());
    QCOMPARE(finished.count(), 0);

    holder.write("go\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(60000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(finished.wait(60000));
    QCOMPARE(int(job->error()), error);
    QCOMPARE(count.atFinish, calls);
    switch (kind) {
    case JobKind::Write:
        QCOMPARE(entry(JobKind::Read, QStringLiteral("k")).data, QByteArray("new"));
        break;
    case JobKind::Read:
        if (error == NoError)
            QCOMPARE(static_cast<ReadPasswordJob *>(job.data())->binaryData(), QByteArray("old"));
        break;
    case JobKind::Delete:
        QVERIFY(!fileHolds(QStringLiteral("k")));
        break;
    }
}

// Jobs of two threads, started at once: one serial queue, each job finishing on its own thread,
// each thread's jobs in the order it started them, every value read back.
void ThreadsTest::jobsOfTwoThreads()
{
    constexpr int perThread = 6;
    JobThread threads[2];
    FinishLog log;
    QList<Job *> jobs;
    for (JobThread &thread : threads)
        thread.start();
    for (int i = 0; i < perThread; ++i) {
        for (int t = 0; t < 2; ++t) {
            const QString service = QStringLiteral("thread%1").arg(t);
            const QString key = QStringLiteral("k%1").arg(i / 2);
            // Writes and reads alternate: each read follows the write of its key.
            const JobKind kind = i % 2 == 0 ? JobKind::Write : JobKind::Read;
            Job *job = makeJob(kind, service, key, nullptr,
                               (service + QLatin1Char('/') + key).toUtf8());
            log.watch(job, QStringLiteral("%1:%2").arg(t).arg(i));
            jobs << job;
            threads[t].startJob(job);
        }
    }
    QVERIFY(log.done.tryAcquire(2 * perThread, 120000));

    const QStringList order = log.taken();
    QCOMPARE(order.size(), 2 * perThread);
    for (int t = 0; t < 2; ++t) {
        QStringList own;
        for (const QString &entry : order) {
            QVERIFY2(!entry.contains(QLatin1String("wrong thread")), qPrintable(entry));
            if (entry.startsWith(QString::number(t) + QLatin1Char(':')))
                own << entry;
        }
        QStringList expected;
        for (int i = 0; i < perThread; ++i)
            expected << QStringLiteral("%1:%2").arg(t).arg(i);
        QCOMPARE(own, expected);
    }
    for (int n = 0; n < jobs.size(); ++n) {
        Job *job = jobs.at(n);
        QCOMPARE(job->error(), NoError);
        if (auto *reader = qobject_cast<ReadPasswordJob *>(job))
            QCOMPARE(reader->binaryData(),
                     (job->service() + QLatin1Char('/') + job->key()).toUtf8());
        QMetaObject::invokeMethod(job, "deleteLater", Qt::QueuedConnection);
    }
}

// Jobs that finish inside their start (reads of missing entries), queued behind a held one: once
// it goes on, they run one after the other, each finishing at the same depth of this thread's
// stack instead of inside the one before it.
void ThreadsTest::jobsFinishedAtOnceDoNotNest()
{
    constexpr int count = 2000;
    HostControl::hold(Fault::KeyStoreLoad);
    QScopedPointer<Job> first(makeJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k"),
                                      m_settings.data(), "first"));
    first->start();
    QVERIFY(waitUntilHeld(Fault::KeyStoreLoad));

    std::vector<std::unique_ptr<Job>> reads;
    int finished = 0;
    int notFound = 0;
    quintptr lowest = ~quintptr(0);
    quintptr highest = 0;
    for (int i = 0; i < count; ++i) {
        reads.emplace_back(makeJob(JobKind::Read, QStringLiteral("svc"),
                                   QStringLiteral("missing%1").arg(i), m_settings.data()));
        Job *job = reads.back().get();
        connect(job, &Job::finished, this, [&](Job *done) {
            // The frame, not a local: a sanitizer may keep locals on a stack of its own.
            const auto at = reinterpret_cast<quintptr>(__builtin_frame_address(0));
            lowest = qMin(lowest, at);
            highest = qMax(highest, at);
            ++finished;
            notFound += done->error() == EntryNotFound ? 1 : 0;
        });
        job->start();
    }
    // Every read is in the queue before the held job goes on.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(finished, 0);

    HostControl::release(Fault::KeyStoreLoad);
    QTRY_COMPARE_WITH_TIMEOUT(finished, count, 120000);
    QCOMPARE(notFound, count);
    QCOMPARE(first->error(), NoError);
    // Nested, each would lie at least a few hundred bytes below the one before.
    QVERIFY2(highest - lowest < 64 * 1024, qPrintable(QString::number(highest - lowest)));
}

void ThreadsTest::jobDestroyedWhileHeld_data()
{
    QTest::addColumn<int>("how"); // 0: delete, 1: its parent deleted, 2: deleteLater()
    QTest::newRow("delete") << 0;
    QTest::newRow("parent deleted") << 1;
    QTest::newRow("deleteLater") << 2;
}

// A job destroyed while its key generation is held emits nothing and writes nothing; the job
// behind it runs once the held step is done.
void ThreadsTest::jobDestroyedWhileHeld()
{
    QFETCH(int, how);
    QCOMPARE(entry(JobKind::Write, QStringLiteral("next"), "next").error, NoError);

    HostControl::hold(Fault::KeyPairGeneratorGenerateKeyPair);
    auto *parent = new QObject;
    Job *job = makeJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k"),
                       m_settings.data(), "secret");
    job->setParent(parent);
    const QPointer<Job> alive(job);
    QSignalSpy finished(job, &Job::finished);
    job->start();
    QVERIFY(waitUntilHeld(Fault::KeyPairGeneratorGenerateKeyPair));

    QScopedPointer<Job> next(makeJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("next"),
                                     m_settings.data()));
    QSignalSpy nextFinished(next.data(), &Job::finished);
    next->start();
    switch (how) {
    case 0:
        delete job;
        break;
    case 1:
        delete parent;
        parent = nullptr;
        break;
    case 2:
        job->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        break;
    }
    QVERIFY(alive.isNull());
    QVERIFY(deliversPostedEvent());
    QCOMPARE(nextFinished.count(), 0);

    HostControl::release(Fault::KeyPairGeneratorGenerateKeyPair);
    QVERIFY(nextFinished.wait(60000));
    QCOMPARE(next->error(), NoError);
    QCOMPARE(static_cast<ReadPasswordJob *>(next.data())->binaryData(), QByteArray("next"));
    QCOMPARE(finished.count(), 0);
    // Its key pair was made; nothing reached the settings.
    QVERIFY(hasKeyPair(QStringLiteral("svc/k")));
    QVERIFY(!fileHolds(QStringLiteral("k")));
    delete parent;
}

// The caller's settings object destroyed while its job's key generation is held: the job fails
// with its own message and writes nothing, and nothing touches the object after its end.
void ThreadsTest::settingsDestroyedWhileHeld()
{
    QLocale::setDefault(QLocale::c());
    HostControl::hold(Fault::KeyPairGeneratorGenerateKeyPair);
    QScopedPointer<Job> job(makeJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k"),
                                    m_settings.data(), "secret"));
    QSignalSpy finished(job.data(), &Job::finished);
    job->start();
    QVERIFY(waitUntilHeld(Fault::KeyPairGeneratorGenerateKeyPair));
    m_settings.reset();

    HostControl::release(Fault::KeyPairGeneratorGenerateKeyPair);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(job->error(), OtherError);
    QCOMPARE(job->errorString(), QString::fromLatin1(LostSettingsMessage));
    QVERIFY(!fileHolds(QStringLiteral("k")));
}

void ThreadsTest::deletedDuringFinished_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<int>("how"); // 0: its parent deleted, 1: delete, 2: deleteLater()
    QTest::addColumn<bool>("autoDelete");

    const struct
    {
        const char *name;
        JobKind kind;
    } kinds[] = {
            // Ends inside its start, on the job's thread.
            {"read of a missing entry", JobKind::Read},
            // Ends in the settings step handed back from the worker thread.
            {"write", JobKind::Write},
    };
    const char *const ways[] = {"parent deleted", "delete", "deleteLater"};
    for (const auto &kind : kinds) {
        for (int how = 0; how < 3; ++how) {
            for (const bool autoDelete : {true, false}) {
                QTest::addRow("%s, %s, auto-delete %s", kind.name, ways[how],
                              autoDelete ? "on" : "off")
                        << kind.kind << how << autoDelete;
            }
        }
    }
}

// A handler of finished that runs a nested event loop (a dialog's exec()), in which the job is
// destroyed: nothing touches the job afterwards, and the job queued behind it meanwhile runs.
void ThreadsTest::deletedDuringFinished()
{
    QFETCH(JobKind, kind);
    QFETCH(int, how);
    QFETCH(bool, autoDelete);

    QCOMPARE(entry(JobKind::Write, QStringLiteral("next"), "next").error, NoError);
    auto *parent = new QObject;
    Job *job = makeJob(kind, QStringLiteral("svc"), QStringLiteral("k"), m_settings.data(), "x");
    job->setAutoDelete(autoDelete);
    job->setParent(parent);
    const QPointer<Job> alive(job);
    QScopedPointer<Job> next(makeJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("next"),
                                     m_settings.data()));
    QSignalSpy nextFinished(next.data(), &Job::finished);
    int handled = 0;
    bool destroyedInLoop = false;
    connect(job, &Job::finished, this, [&] {
        ++handled;
        // Started now, it waits in the queue until this job is gone.
        next->start();
        QEventLoop dialog;
        QTimer::singleShot(0, &dialog, [&] {
            switch (how) {
            case 0:
                delete parent;
                parent = nullptr;
                break;
            case 1:
                delete job;
                break;
            case 2:
                job->deleteLater();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                break;
            }
            destroyedInLoop = alive.isNull();
            dialog.quit();
        });
        dialog.exec();
    });
    job->start();
    QVERIFY(nextFinished.wait(60000));
    QVERIFY(destroyedInLoop);
    QCOMPARE(handled, 1);
    QCOMPARE(next->error(), NoError);
    QCOMPARE(static_cast<ReadPasswordJob *>(next.data())->binaryData(), QByteArray("next"));
    // Whatever the job left posted to itself went with it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(nextFinished.count(), 1);
    delete parent;
}

void ThreadsTest::deleteGoneMidway_data()
{
    QTest::addColumn<bool>("jobGoes");
    QTest::addColumn<bool>("settingsGo");
    QTest::addColumn<Fault>("step"); // where the delete is held when they go
    QTest::addColumn<bool>("whole"); // the entry stays whole; otherwise it is gone from both
    QTest::addColumn<int>("error"); // of a job that stays

    // The key-store load comes before the key pair is removed; the removal, once begun, is made.
    QTest::newRow("job destroyed before the key pair goes")
            << true << false << Fault::KeyStoreLoad << true << 0;
    QTest::newRow("job destroyed while the key pair goes")
            << true << false << Fault::KeyStoreDeleteEntry << false << 0;
    QTest::newRow("settings destroyed before the key pair goes")
            << false << true << Fault::KeyStoreLoad << true << int(OtherError);
    QTest::newRow("settings destroyed while the key pair goes")
            << false << true << Fault::KeyStoreDeleteEntry << false << int(NoError);
    QTest::newRow("both destroyed before the key pair goes")
            << true << true << Fault::KeyStoreLoad << true << 0;
    QTest::newRow("both destroyed while the key pair goes")
            << true << true << Fault::KeyStoreDeleteEntry << false << 0;
}

// A delete whose job or settings object goes while its key-store step is held: whole or not
// begun, never half (a key pair gone and the settings still holding the entry).
void ThreadsTest::deleteGoneMidway()
{
    QFETCH(bool, jobGoes);
    QFETCH(bool, settingsGo);
    QFETCH(Fault, step);
    QFETCH(bool, whole);
    QFETCH(int, error);

    QLocale::setDefault(QLocale::c());
    QCOMPARE(entry(JobKind::Write, QStringLiteral("k"), "secret").error, NoError);
    QVERIFY(hasKeyPair(QStringLiteral("svc/k")));

    HostControl::hold(step);
    QPointer<Job> job(makeJob(JobKind::Delete, QStringLiteral("svc"), QStringLiteral("k"),
                              m_settings.data()));
    QSignalSpy finished(job.data(), &Job::finished);
    job->start();
    QVERIFY(waitUntilHeld(step));

    // Queued behind the delete: it runs once the delete has ended, or its job is gone and its
    // work has let the settings lock go.
    QSettings later(m_settingsFile, QSettings::IniFormat);
    QScopedPointer<Job> read(
            makeJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("k"), &later));
    QSignalSpy readFinished(read.data(), &Job::finished);
    read->start();
    if (jobGoes)
        delete job.data();
    if (settingsGo)
        m_settings.reset();
    QVERIFY(deliversPostedEvent());
    QCOMPARE(readFinished.count(), 0);

    HostControl::release(step);
    QVERIFY(readFinished.wait(60000));
    if (jobGoes) {
        QCOMPARE(finished.count(), 0);
    } else {
        QCOMPARE(finished.count(), 1);
        QCOMPARE(int(job->error()), error);
        if (error == OtherError)
            QCOMPARE(job->errorString(), QString::fromLatin1(LostSettingsMessage));
        delete job.data();
    }
    if (whole) {
        QCOMPARE(read->error(), NoError);
        QCOMPARE(static_cast<ReadPasswordJob *>(read.data())->binaryData(), QByteArray("secret"));
    } else {
        QCOMPARE(read->error(), EntryNotFound);
        QVERIFY(!hasKeyPair(QStringLiteral("svc/k")));
        QVERIFY(!fileHolds(QStringLiteral("k")));
    }
}

void ThreadsTest::settingsDestroyedBeforeTheKeyStore_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("queued"); // destroyed while the job waits its turn, or while it runs
    QTest::addColumn<Fault>("step"); // the job's own held step when it runs

    for (const bool queued : {true, false}) {
        const char *when = queued ? "queued" : "running";
        QTest::addRow("write, %s", when)
                << JobKind::Write << queued << Fault::KeyPairGeneratorGenerateKeyPair;
        QTest::addRow("read, %s", when) << JobKind::Read << queued << Fault::CipherInit;
        QTest::addRow("delete, %s", when) << JobKind::Delete << queued << Fault::KeyStoreLoad;
    }
}

// A settings object given to a job and destroyed before the job's change: the job fails with
// the message for it, and writes nowhere (neither its file nor the service's own settings), and
// the entry stays as it was.
void ThreadsTest::settingsDestroyedBeforeTheKeyStore()
{
    QFETCH(JobKind, kind);
    QFETCH(bool, queued);
    QFETCH(Fault, step);

    QLocale::setDefault(QLocale::c());
    // A service of the row's own, whose default settings no other test writes.
    const QString service
            = QStringLiteral("gone-%1")
                      .arg(QTest::currentDataTag())
                      .replace(QRegularExpression(QStringLiteral("[^a-z-]")), QStringLiteral("-"));
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QVERIFY(!config.isEmpty());
    const QString serviceFile = config + QLatin1Char('/') + service + QStringLiteral(".conf");
    QFile::remove(serviceFile);
    const QString alias = service + QStringLiteral("/k");
    if (kind != JobKind::Write)
        QCOMPARE(runJob(JobKind::Write, service, QStringLiteral("k"), m_settings.data(), "old")
                         .error,
                 NoError);
    const auto settingsFiles = [this] {
        QStringList files = treeSnapshot(m_dir->path());
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const QString &entry) {
                                       return entry.startsWith(QLatin1String("keystore"))
                                               || entry.contains(QLatin1String(".arcavel-lock"));
                                   }),
                    files.end());
        return files;
    };
    const QStringList settingsBefore = settingsFiles();

    QScopedPointer<Job> first;
    if (queued) {
        // A job of another file ahead of it, held.
        HostControl::hold(Fault::KeyStoreLoad);
        first.reset(makeJob(JobKind::Write, QStringLiteral("ahead"), QStringLiteral("k"), nullptr,
                            "ahead"));
        first->start();
        QVERIFY(waitUntilHeld(Fault::KeyStoreLoad));
    } else {
        HostControl::hold(step);
    }
    QScopedPointer<Job> job(makeJob(kind, service, QStringLiteral("k"), m_settings.data(), "new"));
    QSignalSpy finished(job.data(), &Job::finished);
    job->start();
    if (queued) {
        QVERIFY(deliversPostedEvent());
        m_settings.reset();
        HostControl::release(Fault::KeyStoreLoad);
    } else {
        QVERIFY(waitUntilHeld(step));
        m_settings.reset();
        HostControl::release(step);
    }
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(job->error(), OtherError);
    QCOMPARE(job->errorString(), QString::fromLatin1(LostSettingsMessage));
    QVERIFY(!QFile::exists(serviceFile));
    if (queued)
        QCOMPARE(first->error(), NoError);
    // Nothing reached a settings file; the key store changed only by a write's key pair, made
    // when its generation was held.
    QCOMPARE(settingsFiles(), settingsBefore);
    if (kind == JobKind::Write)
        QCOMPARE(hasKeyPair(alias), !queued);
    else
        QVERIFY(hasKeyPair(alias));
}

// The application object destroyed while a job's key generation is held, and never let go:
// the process exits at once, and the job emits nothing.
void ThreadsTest::applicationDestroyedWhileHeld()
{
    const ChildResult child = runChild(QStringLiteral("--held-at-exit"));
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.out, QByteArray("held\napplication gone\n"));
    QVERIFY(!fileHolds(QStringLiteral("k")));
}

// The application object destroyed with a running child job, held in its key generation, and
// more queued behind it: none of those starts, no second worker is made, and once the held
// step goes on no key pair is made for them.
void ThreadsTest::applicationDestroyedWithQueuedChildren()
{
    const ChildResult child = runChild(QStringLiteral("--queued-at-exit"));
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.out,
             QByteArray("held, workers 1\napplication gone, workers 1\n"
                        "worker ended, key pairs 1, finished 0\n"));
}

// A job started with no application object, before there is one and after it is gone, says so
// at once in the library's logging category.
void ThreadsTest::jobStartedWithoutApplication()
{
    const ChildResult child = runSelf({QStringLiteral("--no-application")});
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.out, QByteArray("before: warned 1\nafter: warned 2\n"));
}

// Applications that quit from their handler of finished, their application object destroyed
// at once: the worker thread, which may still be unwinding the finished run, is joined rather
// than left running (a thread left attached makes the VM's shutdown at exit wait for it).
void ThreadsTest::workerJoinedWhenApplicationQuitsFromFinished()
{
    const ChildResult child = runChild(QStringLiteral("--quit-from-finished"));
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.out, QByteArray("rounds 20, workers left running 0\n"));
}

namespace {

// Count the library's debug message for a worker thread left running at exit, and its warning
// for a job started with no application object.
int s_leftRunning = 0;
int s_startWarnings = 0;
void countLibraryMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "arcavel") != 0)
        return;
    if (type == QtDebugMsg && message.contains(QLatin1String("worker thread is left")))
        ++s_leftRunning;
    if (type == QtWarningMsg && message.contains(QLatin1String("no application object")))
        ++s_startWarnings;
}

} // namespace

// The child of workerJoinedWhenApplicationQuitsFromFinished: a write, then reads, each in an
// application object of its own that quits from the job's finished.
int quitFromFinished(int argc, char *argv[])
{
    const int rounds = 20;
    QLoggingCategory::setFilterRules(QStringLiteral("arcavel.debug=true"));
    qInstallMessageHandler(countLibraryMessages);
    for (int round = 0; round < rounds; ++round) {
        {
            QCoreApplication app(argc, argv);
            HostControl::setKeyStoreDirectory(QString::fromLocal8Bit(argv[2]));
            QSettings settings(QString::fromLocal8Bit(argv[3]), QSettings::IniFormat);
            Job *job = nullptr;
            if (round == 0) {
                auto *write = new WritePasswordJob(QStringLiteral("svc"), &app);
                write->setTextData(QStringLiteral("secret"));
                job = write;
            } else {
                job = new ReadPasswordJob(QStringLiteral("svc"), &app);
            }
            job->setAutoDelete(false);
            job->setKey(QStringLiteral("quit"));
            job->setSettings(&settings);
            Error error = OtherError;
            QObject::connect(job, &Job::finished, [&] {
                error = job->error();
                app.quit();
            });
            job->start();
            app.exec();
            if (error != NoError)
                return 2;
        }
    }
    std::printf("rounds %d, workers left running %d\n", rounds, s_leftRunning);
    std::fflush(stdout);
    return 0;
}

// The library's worker threads of this process now, by their name (cut to 15 bytes).
int workerThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Arcavel key sto"))
            ++count;
    }
    return count;
}

// The child of applicationDestroyedWithQueuedChildren.
int queuedAtExit(int argc, char *argv[])
{
    constexpr int jobs = 8;
    const QString keyStore = QString::fromLocal8Bit(argv[2]);
    int finished = 0;
    {
        QCoreApplication app(argc, argv);
        HostControl::setKeyStoreDirectory(keyStore);
        auto *settings = new QSettings(QString::fromLocal8Bit(argv[3]), QSettings::IniFormat, &app);
        HostControl::hold(Fault::KeyPairGeneratorGenerateKeyPair);
        for (int i = 0; i < jobs; ++i) {
            auto *job = new WritePasswordJob(QStringLiteral("svc"), &app);
            job->setKey(QStringLiteral("k%1").arg(i));
            job->setSettings(settings);
            job->setTextData(QStringLiteral("secret"));
            QObject::connect(job, &Job::finished, [&finished] { ++finished; });
            job->start();
        }
        if (!waitUntilHeld(Fault::KeyPairGeneratorGenerateKeyPair))
            return 1;
        std::printf("held, workers %d\n", workerThreads());
    }
    std::printf("application gone, workers %d\n", workerThreads());
    HostControl::release(Fault::KeyPairGeneratorGenerateKeyPair);
    // The worker ends once its run has unwound; bounded, so that a worker that never ends
    // shows in the output instead of hanging the test.
    QDeadlineTimer deadline(60000);
    while (workerThreads() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
    int keyPairs = 0;
    for (int i = 0; i < jobs; ++i)
        keyPairs += QFile::exists(HostControl::keyStoreEntryFile(QStringLiteral("svc/k%1").arg(i)))
                ? 1
                : 0;
    std::printf("worker %s, key pairs %d, finished %d\n",
                workerThreads() == 0 ? "ended" : "still running", keyPairs, finished);
    std::fflush(stdout);
    return 0;
}

// The child of jobStartedWithoutApplication.
int noApplication(int argc, char *argv[])
{
    qInstallMessageHandler(countLibraryMessages);
    QScopedPointer<Job> before(new DeletePasswordJob(QStringLiteral("svc")));
    before->start();
    std::printf("before: warned %d\n", s_startWarnings);
    {
        QCoreApplication app(argc, argv);
    }
    QScopedPointer<Job> after(new DeletePasswordJob(QStringLiteral("svc")));
    after->start();
    std::printf("after: warned %d\n", s_startWarnings);
    std::fflush(stdout);
    return 0;
}

// The child of applicationDestroyedWhileHeld.
int heldAtExit(int argc, char *argv[])
{
    {
        QCoreApplication app(argc, argv);
        HostControl::setKeyStoreDirectory(QString::fromLocal8Bit(argv[2]));
        QSettings settings(QString::fromLocal8Bit(argv[3]), QSettings::IniFormat);
        HostControl::hold(Fault::KeyPairGeneratorGenerateKeyPair);
        auto *job = new WritePasswordJob(QStringLiteral("svc"), &app);
        job->setKey(QStringLiteral("k"));
        job->setSettings(&settings);
        job->setTextData(QStringLiteral("secret"));
        QObject::connect(job, &Job::finished, [] { std::printf("finished\n"); });
        job->start();
        if (!waitUntilHeld(Fault::KeyPairGeneratorGenerateKeyPair))
            return 1;
        std::printf("held\n");
    }
    std::printf("application gone\n");
    std::fflush(stdout);
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--held-at-exit") == 0)
        return heldAtExit(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--quit-from-finished") == 0)
        return quitFromFinished(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--queued-at-exit") == 0)
        return queuedAtExit(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--no-application") == 0)
        return noApplication(argc, argv);
    QCoreApplication app(argc, argv);
    ThreadsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threads.moc"
