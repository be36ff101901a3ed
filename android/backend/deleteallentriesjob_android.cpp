// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The job that removes every entry of a service on Android: for each entry the settings hold, its
// key pair, as the delete job removes one; then the values of all of them at once.

#include "android/backend/entryrun_p.h"
#include "android/backend/keyalias_p.h"
#include "jobs/entryjobs_p.h"

#include <QStringList>

namespace Arcavel {

void DeleteAllEntriesJobPrivate::scheduledStart()
{
    EntryRun::start(this, {nullptr, &listEntries, &keyStoreSteps});
}

// Under the lock, held until the job finishes: the list and every removal are one step for every
// process that shares these settings.
StepOutcome
DeleteAllEntriesJobPrivate::listEntries(EntryRun &run, JobPrivate *, PlainTextStore &store)
{
    const QVector<PlainTextStore::Entry> stored = store.entries();
    if (store.error() != NoError || stored.isEmpty())
        return StepOutcome::end(store.error(), store.errorString());
    run.setEntries(stored);
    return StepOutcome::goOn();
}

// The key pairs entry by entry, then the settings values of every entry whose key pair is gone,
// in one change of the settings file: a file of thousands of entries is rewritten once, not once
// per entry. When a key-store step fails, or the job (or its settings object) is gone before the
// next removal, the entries whose key pairs went still lose their values in that one change,
// and the run ends with the failure; the entry it failed on and those after it stay whole. A
// rerun finds what remains and removes it.
StepOutcome DeleteAllEntriesJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore())
        return StepOutcome::end(AccessDenied, tr("Could not open keystore"));

    QStringList removed;
    removed.reserve(run.entries().size());
    StepOutcome stopped = StepOutcome::goOn();
    for (const PlainTextStore::Entry &entry : run.entries()) {
        // The entry whose key pair an earlier run removed goes too.
        stopped = run.removeKeyPair(keyAlias(run.service(), entry.key),
                                    tr("Could not remove private key from keystore"));
        if (!stopped.goesOn())
            break;
        removed.append(entry.key);
    }
    if (removed.isEmpty())
        return stopped;
    // Made even when the job or its settings object is gone by now: the key pairs are.
    const Error error = stopped.error();
    const QString errorString = stopped.errorString();
    return StepOutcome::complete([removed, error, errorString](JobPrivate *,
                                                               PlainTextStore &store) {
        store.remove(removed);
        if (store.error() != NoError)
            return StepOutcome::end(store.error(), store.errorString());
        return error == NoError ? StepOutcome::goOn() : StepOutcome::end(error, errorString);
    });
}

} // namespace Arcavel
