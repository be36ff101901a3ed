// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/job_p.h"

#include "jobs/jobexecutor_p.h"
#include "jobs/jobrun_p.h"

#include <QMetaObject>

namespace Arcavel {

JobPrivate::JobPrivate(const QString &service, Job *q)
    : QObject(nullptr),
      q(q),
      mode(Text),
      error(NoError),
      service(service),
      autoDelete(true),
      insecureFallback(false),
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
}

void Job::start()
{
    // Never run anything here: the caller may still be connecting to finished().
    QMetaObject::invokeMethod(this, "doStart", Qt::QueuedConnection);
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
    emit finished(this);
    // Read only now, so that a handler of finished() can still change it for this run.
    if (d->autoDelete)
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
