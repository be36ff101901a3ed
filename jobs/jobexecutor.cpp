// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/jobexecutor_p.h"

#include "jobs/job_p.h"
#include "jobs/jobrun_p.h"

#include <QMetaObject>
#include <QThread>

namespace Arcavel {

JobExecutor *JobExecutor::s_instance = nullptr;

JobExecutor::JobExecutor() : QObject(nullptr), m_jobRunning(false), m_runningJob(nullptr) { }

JobExecutor *JobExecutor::instance()
{
    static JobExecutor *const instance = s_instance = new JobExecutor;
    return instance;
}

void JobExecutor::enqueue(Job *job)
{
    if (!JobRun::jobsMayRun())
        return;
    if (job) {
        connect(job, &QObject::destroyed, this, &JobExecutor::jobDestroyed,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
        std::lock_guard<std::mutex> guard(jobLock());
        m_queue.append(job->d->link);
    }
    startNextIfNoneRunning();
}

namespace {

// A job that finishes inside its start (a refusal, a read of a missing entry) starts the next
// one from there; the starts made so on one thread are taken one after the other by the
// outermost call instead, so that a long queue of such jobs does not nest deeper and deeper.
thread_local bool t_starting = false;
thread_local bool t_startAgain = false;

} // namespace

void JobExecutor::startNextIfNoneRunning()
{
    // The queue's order stays as it is: only the nesting goes.
    if (t_starting) {
        t_startAgain = true;
        return;
    }
    t_starting = true;
    do {
        t_startAgain = false;
        startNext();
    } while (t_startAgain);
    t_starting = false;
}

void JobExecutor::dropQueue()
{
    QList<std::shared_ptr<JobLink>> dropped;
    std::lock_guard<std::mutex> guard(jobLock());
    dropped.swap(m_queue);
    m_jobRunning = false;
    m_runningJob = nullptr;
}

void JobExecutor::startNext()
{
    // Destroying the children of an application object that has begun to go, a running one
    // among them, starts nothing.
    if (!JobRun::jobsMayRun()) {
        dropQueue();
        return;
    }
    Job *next = nullptr;
    {
        std::lock_guard<std::mutex> guard(jobLock());
        if (m_queue.isEmpty() || m_jobRunning)
            return;
        while (!next && !m_queue.isEmpty())
            next = m_queue.takeFirst()->job;
        if (!next)
            return;
        m_jobRunning = true;
        m_runningJob = next;
        if (next->thread() != QThread::currentThread()) {
            // Posted while the lock keeps the job alive. Should the job be destroyed before the
            // call is delivered, the call goes with it and jobDestroyed() frees the queue.
            QMetaObject::invokeMethod(
                    next, [this, next] { run(next); }, Qt::QueuedConnection);
            return;
        }
    }
    run(next);
}

void JobExecutor::run(Job *job)
{
    connect(job, &Job::finished, this, &JobExecutor::jobFinished, Qt::DirectConnection);
    // A backend may finish at once, and the jobs queued behind this one then start once this
    // call has returned; nothing of the job or of the queue's state may be used after it.
    job->scheduledStart();
}

void JobExecutor::jobFinished(Arcavel::Job *job)
{
    disconnect(job, &Job::finished, this, &JobExecutor::jobFinished);
    {
        std::lock_guard<std::mutex> guard(jobLock());
        m_jobRunning = false;
        m_runningJob = nullptr;
    }
    startNextIfNoneRunning();
}

void JobExecutor::jobDestroyed(QObject *object)
{
    {
        std::lock_guard<std::mutex> guard(jobLock());
        if (!m_jobRunning || m_runningJob != object)
            return;
        m_jobRunning = false;
        m_runningJob = nullptr;
    }
    startNextIfNoneRunning();
}

} // namespace Arcavel
