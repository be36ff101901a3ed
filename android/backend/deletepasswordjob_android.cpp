// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The delete job on Android: remove the entry's key pair, then its values in the settings.

#include "android/backend/entryrun_p.h"
#include "android/backend/keyalias_p.h"
#include "jobs/passwordjobs_p.h"

namespace Arcavel {

void DeletePasswordJobPrivate::scheduledStart()
{
    EntryRun::start(this, {nullptr, nullptr, &keyStoreSteps});
}

// Under the lock, held until the job finishes: its key-store and settings steps are one step for
// every process that shares these settings.
StepOutcome DeletePasswordJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore())
        return StepOutcome::end(AccessDenied, tr("Could not open keystore"));

    // Only a key pair that is there is removed: on API 23 to 30 removing an absent one fails,
    // and an entry whose key pair is gone (restored from a backup onto another device) could
    // never be deleted. A failed check leaves everything as it was.
    const QString alias = keyAlias(run.service(), run.key());
    bool unknown = false;
    const bool present = run.keyStore().containsAlias(alias, &unknown);
    if (unknown)
        return StepOutcome::end(OtherError, tr("Could not remove private key from keystore"));
    // Removing the key pair cannot be undone: a job (or settings object) gone by now is not
    // begun, and once the pair is gone its settings values go too, whatever has gone since.
    // A delete is whole or not begun.
    if (!run.mayChange())
        return EntryRun::abandoned();
    if (present && !run.keyStore().deleteEntry(alias))
        return StepOutcome::end(OtherError, tr("Could not remove private key from keystore"));

    return StepOutcome::complete([&run](JobPrivate *, PlainTextStore &store) {
        store.remove(run.key());
        return StepOutcome::end(store.error(), store.errorString());
    });
}

} // namespace Arcavel
