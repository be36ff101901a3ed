// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/job_p.h"
#include "jobs/jobexecutor_p.h"
#include "jobs/passwordjobs_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Arcavel;

namespace {

// Exercises jobs and the process-wide executor that runs them one at a time, using a job whose
// backend the test scripts. A test creates such jobs, calls start() and then deliverStarts(),
// because start() merely posts the run; scheduledStart() then logs the run and either hands over
// to the backend or finishes the job at once. Runs and finished() signals land in one string list,
// which serves as the record of their order. Auto-deleted jobs are destroyed by deliverDeletes(),
// and because the executor is shared, cleanup() checks after a test that it is idle again.
class TestJob;

// A backend the test controls: every run is logged as "<service>:run"; then `backend` runs,
// which by default ends the job at once without error.
class TestJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    TestJobPrivate(const QString &service, Job *q) : JobPrivate(service, q) { }
    ~TestJobPrivate() override
    {
        // Lets a test see that the private part went away together with its job; the flag belongs
        // to the test and must outlive the job.
        if (destroyedFlag)
            *destroyedFlag = true;
    }

    // Counts and logs the run, then lets the backend decide when the job ends. Without a backend
    // the job finishes before this returns.
    void scheduledStart() override;

    // Not owned; null switches logging off. The list must outlive the runs and the finished()
    // signals, but not the job itself, since the destructor leaves it alone. Jobs can therefore be
    // deleted in cleanup(), after the test's local list is gone.
    QStringList *log = nullptr;
    // An empty function means "finish at once"; a non-empty one has to end the job itself, or the
    // job stays running.
    std::function<void(TestJob *)> backend;
    // Raised before the backend is called, so a run counts even if it never finishes. cleanup()
    // relies on this to tell whether its probe was run.
    int runs = 0;
    bool *destroyedFlag = nullptr;
};

class TestJob : public Job
{
    Q_OBJECT
public:
    // The handler that logs ":finished" is connected here, ahead of any handler a test adds and
    // before the executor has seen the job. Direct connections are called in the order they were
    // made, so "A:finished" precedes whatever the executor starts in response, such as "B:run".
    explicit TestJob(const QString &service, QStringList *log = nullptr)
        : Job(new TestJobPrivate(service, this), nullptr)
    {
        priv()->log = log;
        if (log) {
            connect(this, &Job::finished, this,
                    [log](Job *job) { log->append(job->service() + QLatin1String(":finished")); });
        }
    }

    // The cast holds because the constructor passes a TestJobPrivate to Job and nothing else.
    TestJobPrivate *priv() const { return static_cast<TestJobPrivate *>(d); }

    // Leaves the job running until the test ends it.
    void stayRunning()
    {
        // The function does nothing but is not empty, so scheduledStart() takes the backend branch
        // and skips its own emitFinished(). The test calls emitFinished() later, or deletes the
        // job.
        priv()->backend = [](TestJob *) {};
    }

    using Job::emitFinished;
    using Job::emitFinishedWithError;
};

void TestJobPrivate::scheduledStart()
{
    // Counted and logged before the backend runs, because the backend may finish the job and
    // thereby start the next one inside this very call. Logged afterwards, "B:run" would follow
    // "B:finished".
    ++runs;
    if (log)
        log->append(service + QLatin1String(":run"));
    auto *job = static_cast<TestJob *>(q);
    if (backend)
        backend(job);
    else
        job->emitFinished();
}

// Delivers the posted doStart() calls, and with them runs whatever can run.
void deliverStarts()
{
    // No event loop is running during a test function, so posted calls wait until they are
    // delivered here.
    QCoreApplication::processEvents();
}

void deliverDeletes()
{
    // Deletions requested with deleteLater() normally wait for an event loop to take them. Naming
    // the event type delivers them now, and the null receiver extends this to all objects of the
    // thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "public signal finished(Arcavel::Job*)" for every method a class adds to its meta-object.
QStringList ownMethods(const QMetaObject *metaObject)
{
    // Both tables are indexed by the numeric values of QMetaMethod's enums, so their order must
    // stay as it is: Private, Protected, Public are 0 to 2, and Method, Signal, Slot, Constructor
    // are 0 to 3.
    static const char *const access[] = {"private", "protected", "public"};
    static const char *const type[] = {"method", "signal", "slot", "constructor"};
    QStringList methods;
    // Starting at methodOffset() leaves out inherited methods such as QObject's destroyed(). A
    // class that adds nothing gives an empty list.
    for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        methods << QStringLiteral("%1 %2 %3")
                           .arg(QLatin1String(access[method.access()]),
                                QLatin1String(type[method.methodType()]),
                                QLatin1String(method.methodSignature()));
    }
    return methods;
}

} // namespace

// Allows these pointers as a test data column; it has to stand before the first addColumn() or
// QFETCH that uses the type.
Q_DECLARE_METATYPE(const QMetaObject *)

class tst_Jobs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void metaObjects_data();
    void metaObjects();
    void errorIsKnownToTheMetaObjectSystem();
    void newJob();
    void finishedCanBeDeliveredQueued();

    void startOnlyPostsTheRun();
    void runsSeriallyAndStartsQueuedJobsInsideFinished();
    void queueSkipsNullAndDestroyedJobs();
    void destroyingTheRunningJobStartsTheNext();
    void finishedJobNoLongerDrivesTheQueue();
    void jobStartedTwiceRunsTwice();
    void eachRunReportsItsOwnOutcome();
    void autoDeleteIsReadAfterFinished_data();
    void autoDeleteIsReadAfterFinished();
    void jobOnlyObservesItsSettings();
};

// The executor is process-wide: a test that left it busy would stall every later one.
void tst_Jobs::cleanup()
{
    // Jobs the test left for deletion go first, so the probe meets the executor in its settled
    // state.
    deliverDeletes();
    TestJob probe(QStringLiteral("probe"));
    // The probe lives on the stack, so the executor must not schedule its deletion.
    probe.setAutoDelete(false);
    // enqueue() is called directly instead of start(), so nothing is posted. An idle executor runs
    // the probe within this call and runs becomes 1; a busy one would only queue it and leave runs
    // at 0.
    JobExecutor::instance()->enqueue(&probe);
    QCOMPARE(probe.priv()->runs, 1);
}

void tst_Jobs::metaObjects_data()
{
    QTest::addColumn<const QMetaObject *>("metaObject");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("methods");

    // The order matters, because the lists are compared element by element and moc places signals
    // before slots and invokable methods. doStart() appears as "method", that is, as an invokable
    // function and not as a slot.
    QTest::newRow("Job") << &Job::staticMetaObject << "Arcavel::Job"
                         << QStringList {"public signal finished(Arcavel::Job*)",
                                         "protected method doStart()"};
    QTest::newRow("JobPrivate") << &JobPrivate::staticMetaObject << "Arcavel::JobPrivate"
                                << QStringList();
    // Both slots take a pointer, but jobDestroyed() gets a plain QObject, the type that the
    // destroyed() signal carries.
    QTest::newRow("JobExecutor") << &JobExecutor::staticMetaObject << "Arcavel::JobExecutor"
                                 << QStringList {"private slot jobFinished(Arcavel::Job*)",
                                                 "private slot jobDestroyed(QObject*)"};
    QTest::newRow("ReadPasswordJob")
            << &ReadPasswordJob::staticMetaObject << "Arcavel::ReadPasswordJob" << QStringList();
    QTest::newRow("WritePasswordJob")
            << &WritePasswordJob::staticMetaObject << "Arcavel::WritePasswordJob" << QStringList();
    QTest::newRow("DeletePasswordJob") << &DeletePasswordJob::staticMetaObject
                                       << "Arcavel::DeletePasswordJob" << QStringList();
    QTest::newRow("ReadPasswordJobPrivate") << &ReadPasswordJobPrivate::staticMetaObject
                                            << "Arcavel::ReadPasswordJobPrivate" << QStringList();
    QTest::newRow("WritePasswordJobPrivate") << &WritePasswordJobPrivate::staticMetaObject
                                             << "Arcavel::WritePasswordJobPrivate" << QStringList();
    QTest::newRow("DeletePasswordJobPrivate")
            << &DeletePasswordJobPrivate::staticMetaObject << "Arcavel::DeletePasswordJobPrivate"
            << QStringList();
}

// Class names are translation contexts, and the executor connects by signature.
void tst_Jobs::metaObjects()
{
    QFETCH(const QMetaObject *, metaObject);
    QFETCH(QString, className);
    QFETCH(QStringList, methods);

    QCOMPARE(QString::fromLatin1(metaObject->className()), className);
    QCOMPARE(ownMethods(metaObject), methods);
    // The count includes inherited properties and the offset is where the class's own begin, so
    // equal numbers mean the class declares none.
    QCOMPARE(metaObject->propertyCount(), metaObject->propertyOffset());
}

// The names of the result codes, for QDebug and QMetaEnum, with the numbers of the API.
void tst_Jobs::errorIsKnownToTheMetaObjectSystem()
{
    const QMetaEnum error = QMetaEnum::fromType<Arcavel::Error>();
    QVERIFY(error.isValid());
    // The enum is registered with the namespace's meta-object and not with that of a class.
    QCOMPARE(error.enclosingMetaObject(), &Arcavel::staticMetaObject);
    QCOMPARE(QByteArray(error.scope()), QByteArray("Arcavel"));
    QCOMPARE(QByteArray(error.name()), QByteArray("Error"));
    // Together with the four codes below this rules out any further one. The numbers have gaps (0,
    // 1, 4, 7), so a code's position in the enum is not its value.
    QCOMPARE(error.keyCount(), 4);
    const std::pair<const char *, int> codes[]
            = {{"NoError", 0}, {"EntryNotFound", 1}, {"AccessDenied", 4}, {"OtherError", 7}};
    for (const auto &[name, value] : codes) {
        QCOMPARE(error.keyToValue(name), value);
        QCOMPARE(QByteArray(error.valueToKey(value)), QByteArray(name));
    }

    QString printed;
    // QDebug writes a space after each item, including the last, hence the trailing space in the
    // expected text. The temporary is destroyed at the end of the statement, so the string is
    // complete when it is compared.
    QDebug(&printed) << Arcavel::EntryNotFound << Arcavel::OtherError;
    QCOMPARE(printed, QStringLiteral("Arcavel::EntryNotFound Arcavel::OtherError "));
}

void tst_Jobs::newJob()
{
    TestJob job(QStringLiteral("mail"));

    QCOMPARE(job.service(), QStringLiteral("mail"));
    QCOMPARE(job.error(), NoError);
    // isNull() is stricter than a comparison with an empty string, which a null string would equal
    // as well.
    QVERIFY(job.errorString().isNull());
    QVERIFY(job.key().isNull());
    QVERIFY(job.autoDelete());
    QVERIFY(!job.insecureFallback());
    QCOMPARE(job.settings(), nullptr);
    QCOMPARE(job.priv()->q, &job);
    QCOMPARE(job.priv()->mode, JobPrivate::Text);
    QVERIFY(job.priv()->data.isNull());
    // With no QObject parent, the private part is not deleted through the object tree.
    // jobOnlyObservesItsSettings() checks that it still goes with its job.
    QCOMPARE(job.priv()->parent(), nullptr);
    QVERIFY(isAvailable());
}

// finished() carries the job pointer through the meta-type system, as a queued connection needs.
void tst_Jobs::finishedCanBeDeliveredQueued()
{
    QCOMPARE(QByteArray(QMetaType(qMetaTypeId<Job *>()).name()), QByteArray("Arcavel::Job*"));

    auto *job = new TestJob(QStringLiteral("queued"));
    // The job has to survive its run, because its address is compared and the queued handler
    // receives it later.
    job->setAutoDelete(false);
    Job *received = nullptr;
    connect(
            job, &Job::finished, this, [&received](Job *j) { received = j; }, Qt::QueuedConnection);
    QSignalSpy spy(job, &Job::finished);
    QVERIFY(spy.isValid());

    // The first pass runs the job, whose signal posts the queued handler call; the second makes
    // sure that this call is delivered too.
    job->start();
    deliverStarts();
    deliverStarts();

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<Job *>(), job);
    QCOMPARE(received, job);
    delete job;
}

void tst_Jobs::startOnlyPostsTheRun()
{
    QStringList log;
    auto *job = new TestJob(QStringLiteral("A"), &log);

    job->start();
    // Nothing may run inside start(), so a caller can still connect handlers or change the job
    // after calling it.
    QVERIFY(log.isEmpty());

    deliverStarts();
    QCOMPARE(log, (QStringList {"A:run", "A:finished"}));
}

void tst_Jobs::runsSeriallyAndStartsQueuedJobsInsideFinished()
{
    QStringList log;
    auto *a = new TestJob(QStringLiteral("A"), &log);
    auto *b = new TestJob(QStringLiteral("B"), &log);
    auto *c = new TestJob(QStringLiteral("C"), &log);
    const QPointer<Job> aliveA(a), aliveB(b), aliveC(c);
    // A holds the executor until the test ends it, so B and C have to wait in the queue.
    a->stayRunning();
    // If A had scheduled its deletion before B ran, switching it off here would be too late.
    b->priv()->backend = [a](TestJob *self) {
        a->setAutoDelete(false);
        self->emitFinished();
    };

    a->start();
    b->start();
    c->start();
    deliverStarts();
    // All three starts have been delivered, yet only A has run.
    QCOMPARE(log, QStringList {"A:run"});

    // Connected after A started, hence after the executor's own handler.
    connect(a, &Job::finished, this, [&log] { log << QStringLiteral("A:late handler"); });
    // This single call drives the rest of the queue: the executor's handler for A runs B, whose
    // finish runs C, all nested inside A's signal. The handler connected just above gets its turn
    // after that, which is why "A:late handler" comes last.
    a->emitFinished();

    QCOMPARE(log,
             (QStringList {"A:run", "A:finished", "B:run", "B:finished", "C:run", "C:finished",
                           "A:late handler"}));
    deliverDeletes();
    // B's backend switched A's auto-delete off while A's signal was still being delivered. A
    // survives, so the setting is read after the handlers have returned.
    QVERIFY(aliveA);
    QVERIFY(!aliveB);
    QVERIFY(!aliveC);
    delete a;
}

void tst_Jobs::queueSkipsNullAndDestroyedJobs()
{
    QStringList log;
    // With nothing running, a null job must be ignored without occupying the executor; otherwise A
    // would not run below.
    JobExecutor::instance()->enqueue(nullptr);

    auto *a = new TestJob(QStringLiteral("A"), &log);
    auto *b = new TestJob(QStringLiteral("B"), &log);
    auto *c = new TestJob(QStringLiteral("C"), &log);
    a->stayRunning();
    a->start();
    b->start();
    // Delivered before the null is enqueued, so that the queue order is B, null, C.
    deliverStarts();
    JobExecutor::instance()->enqueue(nullptr);
    c->start();
    deliverStarts();
    QCOMPARE(log, QStringList {"A:run"});

    // B is destroyed while it waits. When A finishes, the executor has to pass over both B and the
    // null entry to reach C.
    delete b;
    a->emitFinished();

    QCOMPARE(log, (QStringList {"A:run", "A:finished", "C:run", "C:finished"}));
}

void tst_Jobs::destroyingTheRunningJobStartsTheNext()
{
    QStringList log;
    auto *a = new TestJob(QStringLiteral("A"), &log);
    auto *b = new TestJob(QStringLiteral("B"), &log);
    a->stayRunning();
    a->start();
    b->start();
    deliverStarts();
    QCOMPARE(log, QStringList {"A:run"});

    delete a;

    // No "A:finished" appears, since a destroyed job does not report an outcome. B has run within
    // the delete, without another deliverStarts().
    QCOMPARE(log, (QStringList {"A:run", "B:run", "B:finished"}));
}

// Once A has finished, neither a second emission nor its destruction may start C while B runs.
void tst_Jobs::finishedJobNoLongerDrivesTheQueue()
{
    QStringList log;
    auto *a = new TestJob(QStringLiteral("A"), &log);
    auto *b = new TestJob(QStringLiteral("B"), &log);
    auto *c = new TestJob(QStringLiteral("C"), &log);
    // A must stay alive after its first finish so that it can emit again.
    a->setAutoDelete(false);
    a->stayRunning();
    b->stayRunning();
    a->start();
    b->start();
    c->start();
    deliverStarts();
    a->emitFinished();
    QCOMPARE(log, (QStringList {"A:run", "A:finished", "B:run"}));

    a->emitFinished();
    delete a;
    // The second "A:finished" comes from the test's own logging handler. The absence of "C:run"
    // shows that the executor ignored both the repeated signal and the deletion.
    QCOMPARE(log, (QStringList {"A:run", "A:finished", "B:run", "A:finished"}));

    b->emitFinished();
    // C starts once, and only now that B, the job actually running, has finished.
    QCOMPARE(log,
             (QStringList {"A:run", "A:finished", "B:run", "A:finished", "B:finished", "C:run",
                           "C:finished"}));
}

void tst_Jobs::jobStartedTwiceRunsTwice()
{
    QStringList log;
    TestJob job(QStringLiteral("A"), &log);
    job.setAutoDelete(false);

    job.start();
    // Each call posts a run of its own; two starts are not merged into one. The first run ends at
    // once, so the log shows two complete run and finish pairs.
    job.start();
    deliverStarts();

    QCOMPARE(log, (QStringList {"A:run", "A:finished", "A:run", "A:finished"}));
}

void tst_Jobs::eachRunReportsItsOwnOutcome()
{
    TestJob job(QStringLiteral("A"));
    job.setAutoDelete(false);
    job.priv()->backend = [](TestJob *self) {
        self->emitFinishedWithError(AccessDenied, QStringLiteral("Could not open keystore"));
    };
    QList<QPair<Error, QString>> seen;
    QList<QPair<Error, QString>> seenByBackend;
    // Copies the fields while the signal is delivered, because a later run overwrites them.
    connect(&job, &Job::finished, this,
            [&seen](Job *j) { seen.append(qMakePair(j->error(), j->errorString())); });

    job.start();
    deliverStarts();
    // The second run succeeds; the third fails again, the fourth finds the fields cleared
    // before its backend runs.
    job.priv()->backend = nullptr;
    job.start();
    deliverStarts();
    job.priv()->backend = [](TestJob *self) {
        self->emitFinishedWithError(OtherError, QStringLiteral("Could not encrypt data"));
    };
    job.start();
    deliverStarts();
    // Reads the fields from inside the run. The third run left OtherError behind, so finding
    // NoError here shows that they are reset before the backend is called and not merely when the
    // job finishes.
    job.priv()->backend = [&seenByBackend](TestJob *self) {
        seenByBackend.append(qMakePair(self->error(), self->errorString()));
        self->emitFinished();
    };
    job.start();
    deliverStarts();

    const QPair<Error, QString> denied(AccessDenied, QStringLiteral("Could not open keystore"));
    const QPair<Error, QString> none(NoError, QString());
    const QPair<Error, QString> other(OtherError, QStringLiteral("Could not encrypt data"));
    QCOMPARE(seen, (QList<QPair<Error, QString>> {denied, none, other, none}));
    // The list comparison treats null and empty strings as equal, so the null is checked
    // separately.
    QVERIFY(seen.at(1).second.isNull());
    QCOMPARE(seenByBackend, (QList<QPair<Error, QString>> {none}));
    QVERIFY(seenByBackend.at(0).second.isNull());
}

void tst_Jobs::autoDeleteIsReadAfterFinished_data()
{
    QTest::addColumn<bool>("initially");
    QTest::addColumn<int>("inHandler"); // -1: left alone, else the value set
    QTest::addColumn<bool>("deleted");

    QTest::newRow("on") << true << -1 << true;
    QTest::newRow("off") << false << -1 << false;
    // The last two rows differ between the value at the start and the value after the handler, and
    // the latter has to win: true then 0 keeps the job, false then 1 deletes it.
    QTest::newRow("on, switched off") << true << 0 << false;
    QTest::newRow("off, switched on") << false << 1 << true;
}

void tst_Jobs::autoDeleteIsReadAfterFinished()
{
    QFETCH(bool, initially);
    QFETCH(int, inHandler);
    QFETCH(bool, deleted);

    auto *job = new TestJob(QStringLiteral("A"));
    const QPointer<Job> alive(job);
    job->setAutoDelete(initially);
    // Rows with -1 connect no handler, which leaves the initial setting in force.
    if (inHandler >= 0)
        connect(job, &Job::finished, this, [inHandler](Job *j) { j->setAutoDelete(inHandler); });

    job->start();
    deliverStarts();
    deliverDeletes();

    QCOMPARE(alive.isNull(), deleted);
    // The pointer is null if the job was deleted, and deleting null does nothing; otherwise this
    // frees the job that was kept.
    delete alive.data();
}

void tst_Jobs::jobOnlyObservesItsSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto *settings = new QSettings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    const QPointer<QSettings> settingsAlive(settings);

    // Destroying a job leaves its settings alone and takes its private part with it.
    bool privateDestroyed = false;
    auto *unstarted = new TestJob(QStringLiteral("A"));
    unstarted->priv()->destroyedFlag = &privateDestroyed;
    unstarted->setSettings(settings);
    // Deleted without ever being started, so the private part must go without the help of a run.
    delete unstarted;
    QVERIFY(privateDestroyed);
    QVERIFY(settingsAlive);

    // Settings destroyed behind the job's back are forgotten, and the job still runs.
    auto *job = new TestJob(QStringLiteral("B"));
    job->setSettings(settings);
    QCOMPARE(job->settings(), settings);
    delete settings;
    // The job turned its pointer to null by itself when the settings were destroyed; nobody called
    // setSettings() again.
    QCOMPARE(job->settings(), nullptr);
    QSettings *seenByBackend = settings;
    job->priv()->backend = [&seenByBackend](TestJob *self) {
        seenByBackend = self->settings();
        self->emitFinished();
    };
    QSignalSpy finished(job, &Job::finished);
    job->start();
    deliverStarts();
    // Losing its settings does not stop the job from running and finishing, and the backend sees
    // null instead of a stale pointer.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(seenByBackend, nullptr);
}

// Supplies a main() with a QCoreApplication, which is enough for posted events and deferred
// deletions and needs no display.
QTEST_GUILESS_MAIN(tst_Jobs)

#include "tst_jobs.moc"
