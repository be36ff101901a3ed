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

    // Once the pair is gone its settings values go too, whatever has gone since: a delete is
    // whole or not begun. A failed check leaves everything as it was.
    const StepOutcome removed = run.removeKeyPair(keyAlias(run.service(), run.key()),
                                                  tr("Could not remove private key from keystore"));
    if (!removed.goesOn())
        return removed;

    return StepOutcome::complete([&run](JobPrivate *, PlainTextStore &store) {
        store.remove(run.key());
        return StepOutcome::end(store.error(), store.errorString());
    });
}

} // namespace Arcavel
