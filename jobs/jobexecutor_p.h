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
#include <QPointer>

namespace Arcavel {

// The process-wide serial queue: runs started jobs one at a time, in the order in which they
// were handed over. Lives on the thread of the first instance() call and is never destroyed;
// nothing here is locked, so jobs must stay on that thread.
class JobExecutor : public QObject
{
    Q_OBJECT
public:
    static JobExecutor *instance();

    // Called by Job::doStart(). A null job is skipped.
    void enqueue(Job *job);

private Q_SLOTS:
    void jobFinished(Arcavel::Job *job);
    void jobDestroyed(QObject *object);

private:
    JobExecutor();

    void startNextIfNoneRunning();

    static JobExecutor *s_instance;

    // Guarded, so that a job destroyed while it waits reads as null and is dropped.
    QList<QPointer<Job>> m_queue;
    bool m_jobRunning;
};

} // namespace Arcavel

#endif // ARCAVEL_JOBEXECUTOR_P_H
