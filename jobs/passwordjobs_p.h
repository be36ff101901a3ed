// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_PASSWORDJOBS_P_H
#define ARCAVEL_PASSWORDJOBS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include "jobs/job_p.h"

namespace Arcavel {

class EntryRun;
class PlainTextStore;
class StepOutcome;

// The private parts of the three password jobs. Their class names are the translation contexts
// of the backends' messages, hence Q_OBJECT. scheduledStart() and the step functions are defined
// by the platform backend in android/backend/: scheduledStart() hands them to an entry run,
// which runs the refusals and the settings step before the key store on the job's thread, and
// keyStoreSteps() on the library's worker thread, then the settings step these answer with on
// the job's thread again.

class ReadPasswordJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    ReadPasswordJobPrivate(const QString &service, ReadPasswordJob *q);

    void scheduledStart() override;
    void clearRunOutput() override;
    // Behind storedAsBinary() (readkind_p.h), which is no friend of Job.
    static bool storedAsBinary(const ReadPasswordJob &job);
    static StepOutcome lookUpEntry(EntryRun &run, JobPrivate *job, PlainTextStore &store);
    static StepOutcome keyStoreSteps(EntryRun &run);
};

class WritePasswordJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    WritePasswordJobPrivate(const QString &service, WritePasswordJob *q);

    void scheduledStart() override;
    static StepOutcome refusePayload(EntryRun &run);
    static StepOutcome keyStoreSteps(EntryRun &run);
};

class DeletePasswordJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    DeletePasswordJobPrivate(const QString &service, DeletePasswordJob *q);

    void scheduledStart() override;
    static StepOutcome keyStoreSteps(EntryRun &run);
};

} // namespace Arcavel

#endif // ARCAVEL_PASSWORDJOBS_P_H
