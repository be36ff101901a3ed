#include "jobs/jobexecutor_p.h"

namespace Arcavel {

JobExecutor *JobExecutor::s_instance = nullptr;

JobExecutor::JobExecutor() : QObject(nullptr), m_jobRunning(false) { }

JobExecutor *JobExecutor::instance()
{
    if (!s_instance)
        s_instance = new JobExecutor;
    return s_instance;
}

void JobExecutor::enqueue(Job *job)
{
    m_queue.append(QPointer<Job>(job));
    startNextIfNoneRunning();
}

void JobExecutor::startNextIfNoneRunning()
{
    if (m_queue.isEmpty() || m_jobRunning)
        return;

    QPointer<Job> next;
    while (!next && !m_queue.isEmpty())
        next = m_queue.takeFirst();
    if (!next)
        return;

    // Normalized signatures, which connect() need not normalize at run time.
    // clang-format off
    connect(next.data(), SIGNAL(finished(Arcavel::Job*)), this, SLOT(jobFinished(Arcavel::Job*)));
    connect(next.data(), SIGNAL(destroyed(QObject*)), this, SLOT(jobDestroyed(QObject*)));
    // clang-format on
    m_jobRunning = true;
    // The backends finish synchronously, so the jobs queued behind this one may run inside this
    // call; nothing of the job or of the queue's state may be used after it.
    next->scheduledStart();
}

void JobExecutor::jobFinished(Arcavel::Job *job)
{
    disconnect(job, nullptr, this, nullptr);
    m_jobRunning = false;
    startNextIfNoneRunning();
}

void JobExecutor::jobDestroyed(QObject *object)
{
    disconnect(object, nullptr, this, nullptr);
    m_jobRunning = false;
    startNextIfNoneRunning();
}

} // namespace Arcavel
