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
    EntryRun::start(this, {nullptr, &settingsSteps, &keyStoreSteps});
}

// Under the lock, held until the job finishes: its key-store and settings steps are one step for
// every process that shares these settings.
bool ReadPasswordJobPrivate::settingsSteps(EntryRun &run, JobPrivate *job, PlainTextStore &store)
{
    // The settings come first: an entry they do not hold is not found, whatever the key store has.
    if (!store.contains(run.key())) {
        run.finish(job, EntryNotFound, tr("Entry not found"));
        return false;
    }
    run.setStored(store.readData(run.key()));
    return true;
}

void ReadPasswordJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore(tr("Could not open keystore")))
        return;

    const KeyStore::PrivateKeyEntry entry(run.keyStore().getEntry(
            keyAlias(run.service(), run.key()), KeyStore::ProtectionParameter(jobject(nullptr))));
    if (!entry.isValid()) {
        run.fail(AccessDenied, tr("Could not retrieve private key from keystore"));
        return;
    }

    QByteArray plaintext;
    switch (decryptPayload(entry, run.stored(), &plaintext)) {
    case PayloadCipherResult::Done:
        break;
    case PayloadCipherResult::NoCipher:
        run.fail(OtherError, tr("Could not create decryption cipher"));
        return;
    case PayloadCipherResult::Failed:
        run.fail(OtherError, tr("Could not decrypt data"));
        return;
    }

    run.settingsStep([&](JobPrivate *job, PlainTextStore &store) {
        job->mode = store.readMode(run.key());
        job->data = plaintext;
        run.finish(job);
    });
}

} // namespace Arcavel
