// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/passwordjobs_p.h"
#include "jobs/readkind_p.h"

namespace Arcavel {

ReadPasswordJobPrivate::ReadPasswordJobPrivate(const QString &service, ReadPasswordJob *q)
    : JobPrivate(service, q)
{ }

void ReadPasswordJobPrivate::clearRunOutput()
{
    // A failed run must not leave the secret of an earlier one readable.
    data = QByteArray();
    mode = Text;
}

WritePasswordJobPrivate::WritePasswordJobPrivate(const QString &service, WritePasswordJob *q)
    : JobPrivate(service, q)
{ }

DeletePasswordJobPrivate::DeletePasswordJobPrivate(const QString &service, DeletePasswordJob *q)
    : JobPrivate(service, q)
{ }

ReadPasswordJob::ReadPasswordJob(const QString &service, QObject *parent)
    : Job(new ReadPasswordJobPrivate(service, this), parent)
{ }

QString ReadPasswordJob::textData() const
{
    if (d->data.isNull())
        return QString();
    // Up to the first NUL byte, cut here: Qt 6's fromUtf8() decodes NULs too.
    const auto nul = d->data.indexOf('\0');
    return QString::fromUtf8(d->data.constData(), nul < 0 ? d->data.size() : nul);
}

QByteArray ReadPasswordJob::binaryData() const
{
    return d->data;
}

bool ReadPasswordJobPrivate::storedAsBinary(const ReadPasswordJob &job)
{
    // A read sets the mode to the stored one; a run that fails leaves it Text.
    return job.d->mode == Binary;
}

bool storedAsBinary(const ReadPasswordJob &job)
{
    return ReadPasswordJobPrivate::storedAsBinary(job);
}

WritePasswordJob::WritePasswordJob(const QString &service, QObject *parent)
    : Job(new WritePasswordJobPrivate(service, this), parent)
{ }

void WritePasswordJob::setTextData(const QString &text)
{
    d->data = text.toUtf8();
    d->mode = JobPrivate::Text;
}

void WritePasswordJob::setBinaryData(const QByteArray &data)
{
    d->data = data;
    d->mode = JobPrivate::Binary;
}

DeletePasswordJob::DeletePasswordJob(const QString &service, QObject *parent)
    : Job(new DeletePasswordJobPrivate(service, this), parent)
{ }

} // namespace Arcavel
