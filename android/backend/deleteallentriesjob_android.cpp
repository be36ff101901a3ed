// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The job that removes every entry of a service on Android: for each entry the settings hold, its
// key pair, then its values in the settings, as the delete job removes one.

#include "android/backend/entryrun_p.h"
#include "android/backend/keyalias_p.h"
#include "jobs/entryjobs_p.h"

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

// Entry by entry, each one's key pair and then its values, so that a failure leaves the entries
// before it removed, at most the one it failed on without its key pair, and the rest whole: a
// rerun finds what remains and removes it. A job destroyed meanwhile leaves every entry whole or
// removed.
StepOutcome DeleteAllEntriesJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore())
        return StepOutcome::end(AccessDenied, tr("Could not open keystore"));

    const QVector<PlainTextStore::Entry> &entries = run.entries();
    for (int i = 0; i < entries.size(); ++i) {
        const QString key = entries.at(i).key;
        const QString alias = keyAlias(run.service(), key);
        // As a delete, each entry is removed whole or not begun: a job (or settings object) gone
        // by now begins no further entry, and once an entry's key pair is gone its values go too.
        // The entry whose key pair an earlier run removed still goes.
        const StepOutcome removed
                = run.removeKeyPair(alias, tr("Could not remove private key from keystore"));
        if (!removed.goesOn())
            return removed;
        const StepOutcome removeValues
                = StepOutcome::complete([key](JobPrivate *, PlainTextStore &store) {
                      store.remove(key);
                      return store.error() == NoError
                              ? StepOutcome::goOn()
                              : StepOutcome::end(store.error(), store.errorString());
                  });
        // The last entry's values end the run.
        if (i == entries.size() - 1)
            return removeValues;
        if (!run.runSettingsStep(removeValues))
            return StepOutcome::goOn();
    }
    return StepOutcome::end();
}

} // namespace Arcavel
