// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The write job on Android: make the entry's key pair when it is missing, encrypt the payload
// with its public key and store the ciphertext with the payload kind.

#include "android/backend/apilevel_p.h"
#include "android/backend/entryrun_p.h"
#include "android/backend/keyalias_p.h"
#include "android/backend/keycontext_p.h"
#include "android/backend/payloadcipher_p.h"
#include "android/bridge/javaobjects_p.h"
#include "jobs/passwordjobs_p.h"

namespace Arcavel {

using namespace java::security;

void WritePasswordJobPrivate::scheduledStart()
{
    EntryRun::start(this, {&refusePayload, nullptr, &keyStoreSteps});
}

// Before the lock and the key store: a refused payload writes nothing and makes no key pair.
StepOutcome WritePasswordJobPrivate::refusePayload(EntryRun &run)
{
    if (run.data().size() > maxPayloadSize)
        return StepOutcome::end(
                OtherError,
                tr("The secret is too large: at most 1 MiB (%1 bytes) can be stored")
                        .arg(maxPayloadSize));
    return StepOutcome::goOn();
}

// Under the lock, held until the job finishes: its key-store and settings steps are one step for
// every process that shares these settings.
StepOutcome WritePasswordJobPrivate::keyStoreSteps(EntryRun &run)
{
    if (!run.openKeyStore())
        return StepOutcome::end(AccessDenied, tr("Could not open keystore"));
    const KeyStore &keyStore = run.keyStore();

    const QString alias = keyAlias(run.service(), run.key());
    if (!keyStore.containsAlias(alias)) {
        const int apiLevel = android::os::Build::VERSION::sdkInt();
        if (!keyStoreTakesAlias(alias, apiLevel))
            return StepOutcome::end(
                    OtherError,
                    tr("Service and key are too long for the keystore of this Android version"));
        // A block of its own: everything made for the generation is released before the entry
        // is fetched. The results of the calendar, context and builder calls are not tested; a
        // failure there surfaces as a failed generation.
        using android::security::KeyPairGeneratorSpec;
        const java::util::Calendar start = java::util::Calendar::getInstance();
        const java::util::Calendar end = java::util::Calendar::getInstance();
        end.add(java::util::Calendar::YEAR, 99);
        const android::content::Context context(keyGenerationContext());

        KeyPairGeneratorSpec::Builder builder = KeyPairGeneratorSpec::Builder(context);
        builder = builder.setAlias(alias);
        builder = builder.setSubject(javax::security::auth::x500::X500Principal(
                QStringLiteral("CN=Arcavel, O=Android Authority")));
        builder = builder.setSerialNumber(java::math::BigInteger::ONE);
        builder = builder.setStartDate(start.getTime());
        builder = builder.setEndDate(end.getTime());
        const KeyPairGeneratorSpec spec = builder.build();

        const KeyPairGenerator generator = KeyPairGenerator::getInstance(
                QStringLiteral("RSA"), QStringLiteral("AndroidKeyStore"));
        if (!generator.isValid())
            return StepOutcome::end(OtherError, tr("Could not create private key generator"));
        generator.initialize(spec);
        // The key pair itself is dropped at once: the rest of the run works on the entry that
        // generation left in the key store under the alias.
        if (!generateKeyPair(generator, apiLevel).isValid())
            return StepOutcome::end(OtherError, tr("Could not generate new private key"));
    }

    const KeyStore::PrivateKeyEntry entry(
            keyStore.getEntry(alias, KeyStore::ProtectionParameter(jobject(nullptr))));
    if (!entry.isValid())
        return StepOutcome::end(AccessDenied, tr("Could not retrieve private key from keystore"));
    const PublicKey publicKey = entry.getCertificate().getPublicKey();

    QByteArray ciphertext;
    switch (encryptPayload(publicKey, run.data(), &ciphertext)) {
    case PayloadCipherResult::Done:
        break;
    case PayloadCipherResult::NoCipher:
        return StepOutcome::end(OtherError, tr("Could not create encryption cipher"));
    case PayloadCipherResult::Failed:
        return StepOutcome::end(OtherError, tr("Could not encrypt data"));
    }

    // Written only now, so that nothing reaches the settings before the encryption succeeded.
    return StepOutcome::goOn([&run, ciphertext](JobPrivate *, PlainTextStore &store) {
        store.write(run.key(), ciphertext, run.mode());
        return StepOutcome::end(store.error(), store.errorString());
    });
}

} // namespace Arcavel
