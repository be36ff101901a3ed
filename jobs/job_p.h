// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_JOB_P_H
#define ARCAVEL_JOB_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include <arcavel/arcavel.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

#include <memory>

namespace Arcavel {

struct JobLink;

// All state of a job. Each job class makes its own subclass, which carries the platform backend
// in scheduledStart(). It is called on the job's thread; a backend that works on another thread
// does so through a JobRun (jobrun_p.h), and ends the job on the job's thread.
class JobPrivate : public QObject
{
    Q_OBJECT
public:
    // Kind of the payload in data.
    enum Mode : int { Text = 0, Binary = 1 };

    JobPrivate(const QString &service, Job *q);

    // The work of the job; must end the job on every path.
    virtual void scheduledStart() = 0;
    // Forgets what an earlier run handed out, before a new run begins.
    virtual void clearRunOutput() { }

    // String form of a mode as it is kept in the settings.
    static QString modeToString(Mode mode);
    static Mode stringToMode(const QString &mode);

    Job *const q;
    Mode mode;
    QByteArray data;
    Error error;
    QString errorString;
    const QString service;
    bool autoDelete;
    bool insecureFallback;
    QPointer<QSettings> settings;
    // Whether settings was set to an object: a job whose object is gone when it runs fails,
    // rather than use the service's own settings.
    bool settingsGiven;
    QString key;
    // How other threads (the queue, the library's worker thread) tell whether the job lives.
    const std::shared_ptr<JobLink> link;
};

} // namespace Arcavel

#endif // ARCAVEL_JOB_P_H
