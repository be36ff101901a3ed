// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/jobrun_p.h"

#include "jobs/job_p.h"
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

    // All six guarded by jobLock().
    std::deque<std::pair<quint64, std::function<void()>>> works;
    bool stopping = false;
    bool busy = false;
    // The run whose work is running, and whether it has ended: its work then only unwinds
    // (releases what it holds) and makes no further key-store call.
    quint64 runId = 0;
    bool runEnded = false;
    // What is to become of the thread when the application object goes while it is idle.
    JobRun::AtExit atExit = JobRun::AtExit::Park;

protected:
    void run() override;
};

thread_local Worker *t_worker = nullptr;
// Guarded by jobLock(): the worker new works go to. One left running when its application
// object went is never deleted: it may still be running at exit.
Worker *s_worker = nullptr;

void Worker::run()
{
    t_worker = this;
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> guard(jobLock());
            shared().changed.wait(guard, [this] { return stopping || !works.empty(); });
            if (stopping)
                return;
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

// Runs when the application object is destroyed. A busy worker (a key-store call that does not
// return, a lock wait) is left to end on its own: exit must not hang on it, and it runs no step
// of any job after this. An idle one, or one whose run has ended and that only unwinds (an
// application that quits from its handler of finished meets it so), is ended and joined when
// what it holds asks for that (JobRun::AtExit), and otherwise left parked.
void stopWorker()
{
    Worker *worker = nullptr;
    bool join = false;
    std::deque<std::pair<quint64, std::function<void()>>> dropped;
    {
        std::lock_guard<std::mutex> guard(jobLock());
        worker = s_worker;
        if (!worker)
            return;
        s_worker = nullptr;
        worker->stopping = true;
        const bool idle = !worker->busy || worker->runEnded;
        join = idle && worker->atExit == JobRun::AtExit::EndThread;
        if (!idle)
            qCDebug(lcArcavel,
                    "The application object is gone while a key-store step runs: "
                    "the worker thread is left to end on its own");
        dropped.swap(worker->works);
    }
    shared().changed.notify_all();
    dropped.clear();
    if (!join)
        return;
    worker->wait();
    delete worker;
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
}

JobRun::~JobRun() = default;

void JobRun::start(std::function<void()> work, AtExit atExit)
{
    {
        std::lock_guard<std::mutex> guard(jobLock());
        if (!s_worker) {
            s_worker = new Worker;
            s_worker->start();
            qAddPostRoutine(stopWorker);
        }
        if (atExit == AtExit::EndThread)
            s_worker->atExit = atExit;
        s_worker->works.emplace_back(m_id, std::move(work));
    }
    shared().changed.notify_all();
}

bool JobRun::onJobThread(const std::function<void(JobPrivate *job)> &step)
{
    Q_ASSERT(t_worker);
    const auto hop = std::make_shared<Hop>();
    hop->step = &step;
    std::unique_lock<std::mutex> guard(jobLock());
    if (m_ended || !m_link->job || t_worker->stopping)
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
                    if (hop->state == Hop::Pending && self->m_link->job) {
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
        if (hop->state == Hop::Pending && (!m_link->job || t_worker->stopping)) {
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
