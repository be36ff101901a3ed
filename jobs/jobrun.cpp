// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/jobrun_p.h"

#include "jobs/job_p.h"
#include "jobs/jobexecutor_p.h"
#include "jobs/logging_p.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>

namespace Arcavel {

namespace {

struct Shared
{
    std::mutex lock;
    // Signalled on every change a waiting work may wait for: a step done or dropped, a job
    // destroyed, a new work, the worker told to stop.
    std::condition_variable changed;
};

// Never destroyed: a worker left running at exit may still use it after static destructors.
Shared &shared()
{
    static Shared *const s = new Shared;
    return *s;
}

class Worker : public QThread
{
public:
    Worker() { setObjectName(QStringLiteral("Arcavel key store")); }

    // All guarded by jobLock().
    std::deque<std::pair<quint64, std::function<void()>>> works;
    // run() has begun and has not yet decided to return.
    bool running = false;
    // The application object has gone: run() returns once no work is left.
    bool ending = false;
    bool busy = false;
    // The run whose work is running, and whether it has ended: its work then only unwinds
    // (releases what it holds) and makes no further key-store call.
    quint64 runId = 0;
    bool runEnded = false;
    // What is to become of the thread when the application object goes while it is idle.
    JobRun::AtExit atExit = JobRun::AtExit::EndOnItsOwn;

protected:
    void run() override;
};

// All guarded by jobLock(). The one worker of the process, made on first need and never
// deleted: it may still be running at exit, and a later application object's jobs use it
// again. The application object whose jobs run, watched for its end (null until a job needs
// it, and again once it is destroyed), and whether it has begun to go. The generation counts
// the application objects that have begun to go: a run of an earlier one runs no further step.
Worker *s_worker = nullptr;
const QObject *s_application = nullptr;
bool s_applicationGoing = false;
quint64 s_generation = 0;

void Worker::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> guard(jobLock());
            shared().changed.wait(guard, [this] { return ending || !works.empty(); });
            if (works.empty()) {
                running = false;
                return;
            }
            runId = works.front().first;
            work = std::move(works.front().second);
            works.pop_front();
            busy = true;
            runEnded = false;
        }
        work();
        // What the work holds goes here, on this thread, before the worker counts as idle.
        work = nullptr;
        std::lock_guard<std::mutex> guard(jobLock());
        busy = false;
    }
}

// A post routine: runs as soon as the application object begins to go, before its children
// (jobs among them) are destroyed. From here on no queued job starts and no step of a job
// begun runs; the queue drops its jobs, which emit nothing, and the worker the works it had
// not begun. A busy worker (a key-store call that does not return, a lock wait) is left to end
// on its own: exit must not hang on it. An idle one, or one whose run has ended and that only
// unwinds (an application that quits from its handler of finished meets it so), ends as soon
// as it is idle, and is joined when what it holds asks for that (JobRun::AtExit).
void applicationGoing()
{
    Worker *join = nullptr;
    std::deque<std::pair<quint64, std::function<void()>>> dropped;
    {
        std::lock_guard<std::mutex> guard(jobLock());
        s_applicationGoing = true;
        ++s_generation;
        if (Worker *worker = s_worker) {
            worker->ending = true;
            dropped.swap(worker->works);
            const bool idle = !worker->busy || worker->runEnded;
            if (idle && worker->atExit == JobRun::AtExit::Join)
                join = worker;
            if (!idle)
                qCDebug(lcArcavel,
                        "The application object is gone while a key-store step runs: "
                        "the worker thread is left to end on its own");
        }
    }
    JobExecutor::instance()->dropQueue();
    shared().changed.notify_all();
    dropped.clear();
    if (join)
        join->wait();
}

struct Hop
{
    enum State { Pending, Running, Done, Dropped };
    State state = Pending;
    const std::function<void(JobPrivate *)> *step = nullptr;
};

} // namespace

std::mutex &jobLock()
{
    return shared().lock;
}

JobRun::JobRun(JobPrivate *job) : m_link(job->link)
{
    static std::atomic<quint64> s_lastId {0};
    m_id = ++s_lastId;
    std::lock_guard<std::mutex> guard(jobLock());
    m_generation = s_generation;
}

bool JobRun::jobsMayRun()
{
    QCoreApplication *const application = QCoreApplication::instance();
    if (!application)
        return false;
    {
        std::lock_guard<std::mutex> guard(jobLock());
        if (s_application == application)
            return !s_applicationGoing;
        // The one before is still being destroyed.
        if (s_application)
            return false;
        s_application = application;
        s_applicationGoing = false;
    }
    qAddPostRoutine(applicationGoing);
    QObject::connect(application, &QObject::destroyed, [] {
        std::lock_guard<std::mutex> guard(jobLock());
        s_application = nullptr;
        s_applicationGoing = false;
    });
    return true;
}

bool JobRun::jobLives() const
{
    std::lock_guard<std::mutex> guard(jobLock());
    return live();
}

bool JobRun::live() const
{
    return !m_ended && m_link->job && m_generation == s_generation;
}

JobRun::~JobRun() = default;

void JobRun::start(std::function<void()> work, AtExit atExit)
{
    bool startThread = false;
    {
        std::unique_lock<std::mutex> guard(jobLock());
        // The application object has begun to go since the run began: no work is begun for
        // it, and no worker made. What the work holds goes here, outside the lock.
        if (m_generation != s_generation) {
            guard.unlock();
            work = nullptr;
            return;
        }
        if (!s_worker)
            s_worker = new Worker;
        s_worker->ending = false;
        if (atExit == AtExit::Join)
            s_worker->atExit = atExit;
        s_worker->works.emplace_back(m_id, std::move(work));
        startThread = !s_worker->running;
        s_worker->running = true;
    }
    if (startThread) {
        // A thread that ended after an earlier application object went may still be returning.
        s_worker->wait();
        s_worker->start();
    }
    shared().changed.notify_all();
}

bool JobRun::onJobThread(const std::function<void(JobPrivate *job)> &step)
{
    Q_ASSERT(QThread::currentThread() == s_worker);
    const auto hop = std::make_shared<Hop>();
    hop->step = &step;
    std::unique_lock<std::mutex> guard(jobLock());
    if (!live())
        return false;
    const std::shared_ptr<JobRun> self = shared_from_this();
    // The job lives while its link names it, and the lock keeps it so until the event is
    // posted. An event still pending when the job is destroyed goes with it.
    QMetaObject::invokeMethod(
            m_link->job,
            [self, hop] {
                JobPrivate *job = nullptr;
                {
                    std::lock_guard<std::mutex> guard(jobLock());
                    if (hop->state == Hop::Pending && self->live()) {
                        hop->state = Hop::Running;
                        job = self->m_link->job->d;
                    } else {
                        hop->state = Hop::Dropped;
                    }
                }
                if (job)
                    (*hop->step)(job);
                {
                    std::lock_guard<std::mutex> guard(jobLock());
                    if (hop->state == Hop::Running)
                        hop->state = Hop::Done;
                }
                shared().changed.notify_all();
            },
            Qt::QueuedConnection);
    for (;;) {
        if (hop->state == Hop::Done)
            return true;
        if (hop->state == Hop::Dropped)
            return false;
        // A step that has begun is waited for: it is short, and it runs on the job's thread.
        if (hop->state == Hop::Pending && !live()) {
            hop->state = Hop::Dropped;
            return false;
        }
        shared().changed.wait(guard);
    }
}

void JobRun::end(JobPrivate *job, Error error, const QString &errorString)
{
    {
        std::lock_guard<std::mutex> guard(jobLock());
        Q_ASSERT_X(!m_ended, "JobRun::end", "a run ends once");
        if (m_ended)
            return;
        m_ended = true;
        if (s_worker && s_worker->busy && s_worker->runId == m_id)
            s_worker->runEnded = true;
    }
    if (error != NoError)
        job->q->emitFinishedWithError(error, errorString);
    else
        job->q->emitFinished();
}

void JobRun::jobDestroyed(JobLink *link)
{
    {
        std::lock_guard<std::mutex> guard(jobLock());
        link->job = nullptr;
    }
    shared().changed.notify_all();
}

} // namespace Arcavel
