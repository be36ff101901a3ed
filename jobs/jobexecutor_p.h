// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_JOBEXECUTOR_P_H
#define ARCAVEL_JOBEXECUTOR_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include <arcavel/arcavel.h>

#include <QList>
#include <QObject>

#include <memory>

namespace Arcavel {

struct JobLink;

// The process-wide serial queue: runs started jobs one at a time, in the order in which they
// reached it, whatever thread each job lives on. Never destroyed. Safe to use from any thread:
// its state is guarded by jobLock(), and a job is started on its own thread, directly when that
// is the calling thread, otherwise through that thread's event loop.
class JobExecutor : public QObject
{
    Q_OBJECT
public:
    static JobExecutor *instance();

    // Called by Job::doStart(), on the job's thread. A null job is skipped, and so is every job
    // while no application object runs (JobRun::jobsMayRun()).
    void enqueue(Job *job);
    // When the application object begins to go: forgets the queued jobs and the running one,
    // none of which emits anything any more.
    void dropQueue();

private Q_SLOTS:
    // Both connected directly: they run on the thread of the job that emits.
    void jobFinished(Arcavel::Job *job);
    void jobDestroyed(QObject *object);

private:
    JobExecutor();

    void startNextIfNoneRunning();
    void startNext();
    void run(Job *job);

    static JobExecutor *s_instance;

    // Guarded by jobLock(). Links, so that a job destroyed while it waits reads as gone on any
    // thread and is dropped.
    QList<std::shared_ptr<JobLink>> m_queue;
    bool m_jobRunning;
    // The running job, for comparison only: it may be on another thread.
    const QObject *m_runningJob;
};

} // namespace Arcavel

#endif // ARCAVEL_JOBEXECUTOR_P_H
