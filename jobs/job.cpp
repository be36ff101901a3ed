// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/job_p.h"

#include "jobs/jobexecutor_p.h"
#include "jobs/jobrun_p.h"
#include "jobs/logging_p.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace Arcavel {

JobPrivate::JobPrivate(const QString &service, Job *q)
    : QObject(nullptr),
      q(q),
      mode(Text),
      error(NoError),
      service(service),
      autoDelete(true),
      insecureFallback(false),
      settingsGiven(false),
      link(std::make_shared<JobLink>())
{
    link->job = q;
}

Job::Job(JobPrivate *d, QObject *parent) : QObject(parent), d(d) { }

Job::~Job()
{
    // First of all: from here on no other thread posts to the job or takes it from the queue.
    JobRun::jobDestroyed(d->link.get());
    delete d;
}

QString Job::service() const
{
    return d->service;
}

QSettings *Job::settings() const
{
    return d->settings;
}

void Job::setSettings(QSettings *settings)
{
    d->settings = settings;
    d->settingsGiven = settings != nullptr;
}

void Job::start()
{
    // Said at once: otherwise nothing would ever tell why the job does not run.
    if (!QCoreApplication::instance())
        qCWarning(lcArcavel,
                  "A job was started with no application object: it runs only once an "
                  "application object exists and the job's thread runs its event loop");
    // Never run anything here: the caller may still be connecting to finished().
    QMetaObject::invokeMethod(this, &Job::doStart, Qt::QueuedConnection);
}

bool Job::autoDelete() const
{
    return d->autoDelete;
}

void Job::setAutoDelete(bool autoDelete)
{
    d->autoDelete = autoDelete;
}

bool Job::insecureFallback() const
{
    return d->insecureFallback;
}

void Job::setInsecureFallback(bool insecureFallback)
{
    d->insecureFallback = insecureFallback;
}

QString Job::key() const
{
    return d->key;
}

void Job::setKey(const QString &key)
{
    d->key = key;
}

Error Job::error() const
{
    return d->error;
}

QString Job::errorString() const
{
    return d->errorString;
}

void Job::setError(Error error)
{
    d->error = error;
}

void Job::setErrorString(const QString &errorString)
{
    d->errorString = errorString;
}

void Job::doStart()
{
    JobExecutor::instance()->enqueue(this);
}

void Job::emitFinished()
{
    // A handler may destroy the job in any way (directly, through its parent, in a nested event
    // loop that runs a deleteLater()): then nothing of it is touched after the emission.
    const QPointer<Job> alive(this);
    emit finished(this);
    // Read only now, so that a handler of finished() can still change it for this run.
    if (alive && d->autoDelete)
        deleteLater();
}

void Job::emitFinishedWithError(Error error, const QString &errorString)
{
    d->error = error;
    d->errorString = errorString;
    emitFinished();
}

void Job::scheduledStart()
{
    // Each run reports its own outcome, not one left by an earlier run.
    d->error = NoError;
    d->errorString = QString();
    d->clearRunOutput();
    d->scheduledStart();
}

bool isAvailable()
{
    return true;
}

} // namespace Arcavel
