// The delete job on Android: remove the entry's key pair, then its values in the settings.

#include "android/backend/keyalias_p.h"
#include "android/bridge/javaobjects_p.h"
#include "jobs/passwordjobs_p.h"
#include "store/plaintextstore_p.h"
#include "store/servicename_p.h"
#include "store/settingslock_p.h"

namespace Arcavel {

using java::security::KeyStore;

void DeletePasswordJobPrivate::scheduledStart()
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

    const KeyStore keyStore = KeyStore::getInstance(QStringLiteral("AndroidKeyStore"));
    if (!keyStore.isValid() || !keyStore.load(KeyStore::LoadStoreParameter(jobject(nullptr)))) {
        q->emitFinishedWithError(AccessDenied, tr("Could not open keystore"));
        return;
    }

    // No existence check first: an absent alias is the key store's call to make.
    if (!keyStore.deleteEntry(keyAlias(q->service(), q->key()))) {
        q->emitFinishedWithError(OtherError, tr("Could not remove private key from keystore"));
        return;
    }

    PlainTextStore store(q->service(), q->settings());
    store.remove(q->key());
    if (store.error() != NoError)
        q->emitFinishedWithError(store.error(), store.errorString());
    else
        q->emitFinished();
    // The finishing call may already have run the next queued jobs: nothing of the job is
    // touched from here on.
}

} // namespace Arcavel
