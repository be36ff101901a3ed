// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The list job on Android: the entries the settings hold, and, when asked, whether the key store
// holds each one's key pair. Nothing is decrypted.

#include "android/backend/entryrun_p.h"
#include "android/backend/keyalias_p.h"
#include "jobs/entryjobs_p.h"

namespace Arcavel {

void ListEntriesJobPrivate::scheduledStart()
{
    EntryRun::start(this, {nullptr, &listEntries, &keyStoreSteps});
}

// Under the lock, held until the job finishes. Without the key-pair check the whole job is this
// step: it never reaches the worker thread.
StepOutcome
ListEntriesJobPrivate::listEntries(EntryRun &run, JobPrivate *job, PlainTextStore &store)
{
    QVector<PlainTextStore::Entry> stored = store.entries();
    if (store.error() != NoError)
        return StepOutcome::end(store.error(), store.errorString());
    auto *self = static_cast<ListEntriesJobPrivate *>(job);
    if (!self->keyPairCheck || stored.isEmpty()) {
        self->entries.reserve(stored.size());
        EntryInfoBlock block(int(stored.size()));
        for (PlainTextStore::Entry &entry : stored)
            appendInfo(&self->entries,
                       makeInfo(std::move(entry.key), entry.mode, EntryInfo::KeyPairNotChecked,
                                &block));
        return StepOutcome::end();
    }
    run.setEntries(stored);
    return StepOutcome::goOn();
}

StepOutcome ListEntriesJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore())
        return StepOutcome::end(AccessDenied, tr("Could not open keystore"));

    QList<EntryInfo> entries;
    entries.reserve(run.entries().size());
    for (const PlainTextStore::Entry &entry : run.entries()) {
        // A failed call is no answer: the job fails rather than report a key pair as missing.
        bool failed = false;
        const bool present
                = run.keyStore().containsAlias(keyAlias(run.service(), entry.key), &failed);
        if (failed)
            return StepOutcome::end(OtherError,
                                    tr("Could not check the key pairs in the keystore"));
        entries.append(makeInfo(entry.key, entry.mode,
                                present ? EntryInfo::KeyPairPresent : EntryInfo::KeyPairMissing));
    }

    // The results reach the job on its thread, and only on success.
    return StepOutcome::goOn([entries](JobPrivate *job, PlainTextStore &) {
        static_cast<ListEntriesJobPrivate *>(job)->entries = entries;
        return StepOutcome::end();
    });
}

} // namespace Arcavel
