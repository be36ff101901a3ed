// The read job on Android: decrypt the stored ciphertext with the private key of the entry's key
// pair and hand the plaintext and the stored payload kind to the job.

#include "android/backend/keyalias_p.h"
#include "android/backend/payloadcipher_p.h"
#include "android/bridge/javaobjects_p.h"
#include "jobs/passwordjobs_p.h"
#include "store/plaintextstore_p.h"
#include "store/servicename_p.h"
#include "store/settingslock_p.h"

namespace Arcavel {

using namespace java::security;

void ReadPasswordJobPrivate::scheduledStart()
{
    if (const QString refusal = serviceNameRefusal(q->service(), q->settings());
        !refusal.isNull()) {
        q->emitFinishedWithError(AccessDenied, refusal);
        return;
    }

    // Held until the job finishes: its key-store and settings steps are one step for every
    // process that shares these settings.
    SettingsLock lock(this);
    if (lock.error() != NoError) {
        q->emitFinishedWithError(lock.error(), lock.errorString());
        return;
    }

    // The settings come first: an entry they do not hold is not found, whatever the key store has.
    PlainTextStore store(q->service(), q->settings());
    if (!store.contains(q->key())) {
        q->emitFinishedWithError(EntryNotFound, tr("Entry not found"));
        return;
    }
    const QByteArray ciphertext = store.readData(q->key());

    const KeyStore keyStore = KeyStore::getInstance(QStringLiteral("AndroidKeyStore"));
    if (!keyStore.isValid() || !keyStore.load(KeyStore::LoadStoreParameter(jobject(nullptr)))) {
        q->emitFinishedWithError(AccessDenied, tr("Could not open keystore"));
        return;
    }

    const KeyStore::PrivateKeyEntry entry(keyStore.getEntry(
            keyAlias(q->service(), q->key()), KeyStore::ProtectionParameter(jobject(nullptr))));
    if (!entry.isValid()) {
        q->emitFinishedWithError(AccessDenied, tr("Could not retrieve private key from keystore"));
        return;
    }

    QByteArray plaintext;
    switch (decryptPayload(entry, ciphertext, &plaintext)) {
    case PayloadCipherResult::Done:
        break;
    case PayloadCipherResult::NoCipher:
        q->emitFinishedWithError(OtherError, tr("Could not create decryption cipher"));
        return;
    case PayloadCipherResult::Failed:
        q->emitFinishedWithError(OtherError, tr("Could not decrypt data"));
        return;
    }

    mode = store.readMode(q->key());
    data = plaintext;
    q->emitFinished();
    // The finishing call may already have run the next queued jobs: nothing of the job is
    // touched from here on.
}

} // namespace Arcavel
