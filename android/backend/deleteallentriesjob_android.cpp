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
    EntryRun::start(this, {nullptr, &settingsSteps, &keyStoreSteps});
}

// Under the lock, held until the job finishes: the list and every removal are one step for every
// process that shares these settings.
bool DeleteAllEntriesJobPrivate::settingsSteps(EntryRun &run, JobPrivate *job,
                                               PlainTextStore &store)
{
    const QVector<PlainTextStore::Entry> stored = store.entries();
    if (store.error() != NoError) {
        // The lock's check of the file has passed: only settings that fail now get here.
        run.finish(job, store.error(), store.errorString());
        return false;
    }
    if (stored.isEmpty()) {
        run.finish(job);
        return false;
    }
    run.setEntries(stored);
    return true;
}

// Entry by entry, each one's key pair and then its values, so that a failure leaves the entries
// before it removed, at most the one it failed on without its key pair, and the rest whole: a
// rerun finds what remains and removes it.
void DeleteAllEntriesJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore(tr("Could not open keystore")))
        return;

    const QVector<PlainTextStore::Entry> &entries = run.entries();
    for (int i = 0; i < entries.size(); ++i) {
        const QString &key = entries.at(i).key;
        const QString alias = keyAlias(run.service(), key);
        // Only a key pair that is there is removed: some key stores fail the removal of a missing
        // one, and the entry whose key pair an earlier run removed must still go.
        bool failed = false;
        const bool present = run.keyStore().containsAlias(alias, &failed);
        if (failed || (present && !run.keyStore().deleteEntry(alias))) {
            run.fail(OtherError, tr("Could not remove private key from keystore"));
            return;
        }
        const bool last = i == entries.size() - 1;
        bool removed = false;
        const bool ran = run.settingsStep([&](JobPrivate *job, PlainTextStore &store) {
            store.remove(key);
            removed = store.error() == NoError;
            if (!removed || last)
                run.finish(job, store.error(), store.errorString());
        });
        if (!ran || !removed)
            return;
    }
}

} // namespace Arcavel
