// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The read job on Android: decrypt the stored ciphertext with the private key of the entry's key
// pair and hand the plaintext and the stored payload kind to the job.

#include "android/backend/entryrun_p.h"
#include "android/backend/keyalias_p.h"
#include "android/backend/payloadcipher_p.h"
#include "jobs/passwordjobs_p.h"

namespace Arcavel {

using namespace java::security;

void ReadPasswordJobPrivate::scheduledStart()
{
    EntryRun::start(this, {nullptr, &lookUpEntry, &keyStoreSteps});
}

// Under the lock, held until the job finishes: its key-store and settings steps are one step for
// every process that shares these settings.
// The entry's ciphertext and payload kind, both read here, in one look at the settings.
StepOutcome ReadPasswordJobPrivate::lookUpEntry(EntryRun &run, PlainTextStore &store)
{
    // The settings come first: an entry they do not hold is not found, whatever the key store has.
    if (!store.contains(run.key()))
        return StepOutcome::end(EntryNotFound, tr("Entry not found"));
    const QByteArray stored = store.readData(run.key());
    run.setStored(stored, store.readMode(run.key()));
    return StepOutcome::goOn();
}

StepOutcome ReadPasswordJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore())
        return StepOutcome::end(AccessDenied, tr("Could not open keystore"));

    const KeyStore::PrivateKeyEntry entry(run.keyStore().getEntry(
            keyAlias(run.service(), run.key()), KeyStore::ProtectionParameter(jobject(nullptr))));
    if (!entry.isValid())
        return StepOutcome::end(AccessDenied, tr("Could not retrieve private key from keystore"));

    QByteArray plaintext;
    switch (decryptPayload(entry, run.stored(), &plaintext)) {
    case PayloadCipherResult::Done:
        break;
    case PayloadCipherResult::NoCipher:
        return StepOutcome::end(OtherError, tr("Could not create decryption cipher"));
    case PayloadCipherResult::Failed:
        return StepOutcome::end(OtherError, tr("Could not decrypt data"));
    }

    // The results reach the job on its thread, and only on success.
    return StepOutcome::goOn([&run, plaintext](JobPrivate *job, PlainTextStore &) {
        job->mode = run.storedMode();
        job->data = plaintext;
        return StepOutcome::end();
    });
}

} // namespace Arcavel
