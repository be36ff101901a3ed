// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/passwordjobs_p.h"

#include <QMessageLogger>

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

QString JobPrivate::modeToString(Mode mode)
{
    switch (mode) {
    case Binary:
        return QStringLiteral("Binary");
    case Text:
        return QStringLiteral("Text");
    }
    return QString();
}

JobPrivate::Mode JobPrivate::stringToMode(const QString &mode)
{
    // The numeric forms are only ever read, never written by modeToString().
    if (mode == QLatin1String("Text") || mode == QLatin1String("1"))
        return Text;
    if (mode == QLatin1String("Binary") || mode == QLatin1String("2"))
        return Binary;

    // No file, line or function, in any build; this constructor sets the category "default".
    QMessageLogger(nullptr, 0, nullptr)
            .critical("Unexpected mode string '%s'", mode.toLocal8Bit().constData());
    return Text;
}

} // namespace Arcavel
