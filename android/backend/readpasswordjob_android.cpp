// The read job on Android: decrypt the stored ciphertext with the private key of the entry's key
// pair and hand the plaintext and the stored payload kind to the job.

#include "android/backend/keyalias_p.h"
#include "android/bridge/javaobjects_p.h"
#include "jobs/passwordjobs_p.h"
#include "store/plaintextstore_p.h"
#include "store/servicename_p.h"

namespace Arcavel {

using namespace java::security;

void ReadPasswordJobPrivate::scheduledStart()
{
    if (const QString refusal = serviceNameRefusal(q->service(), q->settings());
        !refusal.isNull()) {
        q->emitFinishedWithError(AccessDenied, refusal);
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

    const javax::crypto::Cipher cipher
            = javax::crypto::Cipher::getInstance(QStringLiteral("RSA/ECB/PKCS1Padding"));
    if (!cipher.isValid()
        || !cipher.init(javax::crypto::Cipher::DECRYPT_MODE, entry.getPrivateKey())) {
        q->emitFinishedWithError(OtherError, tr("Could not create decryption cipher"));
        return;
    }

    // The byte stream lives on inside the cipher stream.
    const javax::crypto::CipherInputStream stream(java::io::ByteArrayInputStream(ciphertext),
                                                  cipher);
    QByteArray plaintext;
    bool failed = false;
    for (int byte = stream.read(&failed); byte != -1; byte = stream.read(&failed))
        plaintext.append(static_cast<char>(byte));

    // -1 also ends the loop when the cipher failed (damaged data, another key pair's data, an
    // empty value). Reporting that as success would hand the caller a truncated or empty secret
    // it cannot tell from a real one.
    if (failed) {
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
