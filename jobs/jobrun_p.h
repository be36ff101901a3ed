// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_JOBRUN_P_H
#define ARCAVEL_JOBRUN_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include <arcavel/arcavel.h>

#include <functional>
#include <memory>
#include <mutex>

namespace Arcavel {

class JobPrivate;

// A job as other threads know it. job is cleared (under the library's lock) when the job is
// destroyed, so another thread can tell a live job from a dead one and post to it only while it
// lives.
struct JobLink
{
    Job *job = nullptr;
};

// Guards every JobLink, the executor's queue and the worker thread's state. Held only briefly,
// never while a job or backend step runs.
std::mutex &jobLock();

// One run of a job whose work is done partly on the library's worker thread: one thread per
// process, made on first need, which runs the works handed to it one after the other. A work
// reaches the job's own thread only through onJobThread(), which runs a step there, from that
// thread's event loop, and waits for it. The job's thread is never blocked meanwhile.
//
// When the application object begins to go, no queued job starts, no work begins and no new
// worker is made: a work the worker is running stops at its next step on the job's thread,
// the works not begun never begin, and the queue drops its jobs, none of which emits anything.
// The application's exit waits for none of them. There is one worker per process, ever: the
// jobs of a later application object use it again.
class JobRun : public std::enable_shared_from_this<JobRun>
{
public:
    // What the worker thread must do when the application object goes while it is idle (or its
    // run has ended and its work only unwinds). Decided by whoever gives the thread what it
    // holds: a busy thread is always left to end on its own, as exit must not wait for it.
    enum class AtExit {
        // The thread ends on its own, unwaited for.
        EndOnItsOwn,
        // The thread is ended and joined: it holds something that must be let go before exit.
        Join,
    };

    // Any thread: whether jobs may run now, that is an application object exists and has not
    // begun to go. The first call for an application object starts watching it.
    static bool jobsMayRun();

    // On the job's thread, from the backend's scheduledStart().
    explicit JobRun(JobPrivate *job);
    ~JobRun();

    // On the job's thread: hands work to the worker thread, behind the works handed over before;
    // dropped when the application object has begun to go since the run began.
    void start(std::function<void()> work, AtExit atExit);

    // Any thread: false once the job is destroyed, the run has ended or the application object
    // has begun to go.
    bool jobLives() const;

    // On the worker thread: runs step on the job's thread and waits until it has returned. False,
    // without running it, when the job is gone (destroyed), the run has ended, or the
    // application object is going away: the work must then end, touching nothing of the job.
    bool onJobThread(const std::function<void(JobPrivate *job)> &step);

    // On the job's thread: ends the run with error (NoError for success) and errorString, emits
    // finished() and, with auto-delete on, schedules the job's deletion. The jobs queued behind
    // this one may start inside it; nothing of the job may be used after it. A run ends once: a
    // second call is a fault of the caller (an assertion in debug builds) and changes nothing.
    void end(JobPrivate *job, Error error, const QString &errorString);

    // Called by ~Job(), under no lock.
    static void jobDestroyed(JobLink *link);

private:
    Q_DISABLE_COPY(JobRun)

    // jobLives() under jobLock().
    bool live() const;

    const std::shared_ptr<JobLink> m_link;
    // Tells this run's work from the others' on the worker thread.
    quint64 m_id = 0;
    // Of the application object the run began under.
    quint64 m_generation = 0;
    // Guarded by jobLock().
    bool m_ended = false;
};

} // namespace Arcavel

#endif // ARCAVEL_JOBRUN_P_H
