// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_ENTRYJOBS_P_H
#define ARCAVEL_ENTRYJOBS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include "jobs/job_p.h"

#include <QList>
#include <QSharedData>
#include <QString>

#include <cstddef>

namespace Arcavel {

class EntryRun;
class PlainTextStore;
class StepOutcome;

// Each lives in a block of its own, or with the other results of a list in one block
// (EntryInfoBlock) that goes with the last of them: a list of thousands of entries is one
// allocation, not thousands.
class EntryInfoPrivate : public QSharedData
{
public:
    QString key;
    EntryInfo::Kind kind = EntryInfo::Text;
    EntryInfo::KeyPairState keyPairState = EntryInfo::KeyPairNotChecked;

    static void *operator new(std::size_t size);
    static void *operator new(std::size_t, void *place) noexcept { return place; }
    static void operator delete(void *object) noexcept;
    static void operator delete(void *, void *) noexcept { }
};

// Room for count EntryInfoPrivate, made one after the other by make(); the room of those not
// made is given back when it goes.
class EntryInfoBlock
{
public:
    explicit EntryInfoBlock(int count);
    ~EntryInfoBlock();
    Q_DISABLE_COPY(EntryInfoBlock)

    EntryInfoPrivate *make();

private:
    void *m_block = nullptr;
    int m_count;
    int m_made = 0;
};

// The private parts of the two jobs on all entries of a service. Their class names are the
// translation contexts of their backends' messages, hence Q_OBJECT. scheduledStart() and the
// step functions are defined by the platform backend in android/backend/, and run as the
// password jobs' do (passwordjobs_p.h); the removal of every entry removes the key pairs one by
// one and then the settings values of all of them in one change.

class ListEntriesJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    ListEntriesJobPrivate(const QString &service, ListEntriesJob *q);

    void scheduledStart() override;
    void clearRunOutput() override;
    static StepOutcome listEntries(EntryRun &run, JobPrivate *job, PlainTextStore &store);
    static StepOutcome keyStoreSteps(EntryRun &run);

    // In block when one is given.
    static EntryInfo makeInfo(QString key, JobPrivate::Mode mode,
                              EntryInfo::KeyPairState keyPairState,
                              EntryInfoBlock *block = nullptr);
    // Appends info to list as it is: Qt 5's append() would count the copy in and the original
    // out, two atomic operations on every entry.
    static void appendInfo(QList<EntryInfo> *list, EntryInfo info);

    bool keyPairCheck = false;
    QList<EntryInfo> entries;
};

class DeleteAllEntriesJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    DeleteAllEntriesJobPrivate(const QString &service, DeleteAllEntriesJob *q);

    void scheduledStart() override;
    static StepOutcome listEntries(EntryRun &run, JobPrivate *job, PlainTextStore &store);
    static StepOutcome keyStoreSteps(EntryRun &run);
};

} // namespace Arcavel

#endif // ARCAVEL_ENTRYJOBS_P_H
