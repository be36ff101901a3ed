// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The host test controls, through JNI on the real VM run with -Xcheck:jni: each fault
// makes the JDK-level call the library makes throw once, then the call works again;
// the cipher switch; reset().

#include "hostcontrol.h"
#include "javacalls.h"

#include <QAndroidJniObject>
#include <QtAndroid>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using HostControl::Fault;
// Registration lets this enum travel in a QVariant, which addColumn and QFETCH need. It has to
// stand at global scope and ahead of the first use as a column type.
Q_DECLARE_METATYPE(HostControl::Fault)

namespace {

const QString s_entry = QStringLiteral("faults/entry");
const QString s_newEntry = QStringLiteral("faults/new");
// The literal macro takes the length from the array, so the NUL in the middle does not end the
// text: 15 bytes go through the cipher, 0x00 and 0xff among them.
const QByteArray s_plain = QByteArrayLiteral("secret \x00\xff bytes");

SpecParams params(const QString &alias)
{
    SpecParams p;
    p.alias = alias;
    p.startMs = 1700000000000;
    p.endMs = 4800000000000;
    return p;
}

} // namespace

// The kinds of work that run() can do. The data rows pair one with a fault whose call lies on that
// operation's path.
enum class Operation { OpenKeyStore, Contains, GetEntry, Delete, Generate, Encrypt, Decrypt };
Q_DECLARE_METATYPE(Operation)

class tst_HostFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void faultFiresOnce_data();
    void faultFiresOnce();
    void failedInitializeLeavesGeneratorUnusable();
    void resetUndoesEverything();
    void cipherAvailability();
    void cipherFaultArmedWhileUnavailable();

private:
    // The operation as the library makes it; its output (cipher text or plain text).
    QByteArray run(Operation operation, Calls &calls);

    // Replaced in init(), so a test function or data row starts with an empty directory and the
    // previous one is removed with its object.
    QScopedPointer<QTemporaryDir> m_root;
    // s_plain encrypted by init() with the public key of s_entry. It fits just the key pair of the
    // current test, because the next init() generates another one.
    QByteArray m_cipherText;
};

// The order matters: controls are reset first, then the directory is chosen, then s_entry is
// generated into it. One check at the end is enough, since the helpers stop at the first exception
// and describe() names the step.
void tst_HostFaults::init()
{
    HostControl::reset();
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
    HostControl::setKeyStoreDirectory(m_root->filePath(QStringLiteral("keystore")));
    Calls calls;
    JavaCalls::generate(calls, params(s_entry));
    const QAndroidJniObject entry = JavaCalls::getEntry(calls, JavaCalls::keyStore(calls), s_entry);
    m_cipherText = JavaCalls::encrypt(calls, entry, s_plain);
    QVERIFY2(!calls.failed(), calls.describe());
}

void tst_HostFaults::cleanup()
{
    HostControl::reset();
}

// Opens the key store anew for each operation, so a fault in getInstance or load shows here,
// whatever the operation is. The result is empty unless the operation is Encrypt or Decrypt.
// Failures are left in calls for the caller to judge.
QByteArray tst_HostFaults::run(Operation operation, Calls &calls)
{
    const QAndroidJniObject keyStore = JavaCalls::keyStore(calls);
    if (calls.failed())
        return QByteArray();
    switch (operation) {
    case Operation::OpenKeyStore:
        break;
    case Operation::Contains:
        JavaCalls::containsAlias(calls, keyStore, s_entry);
        break;
    case Operation::GetEntry:
        JavaCalls::getEntry(calls, keyStore, s_entry);
        break;
    case Operation::Delete:
        JavaCalls::deleteEntry(calls, keyStore, s_entry);
        break;
    // Generates under the second name, so s_entry stays as init() made it and the caller can tell
    // whether a failed generation left something behind.
    case Operation::Generate:
        JavaCalls::generate(calls, params(s_newEntry));
        break;
    case Operation::Encrypt:
        // The inner getEntry reports into the same calls; if it throws, encrypt makes no further
        // Java call and the recorded step stays "getEntry".
        return JavaCalls::encrypt(calls, JavaCalls::getEntry(calls, keyStore, s_entry), s_plain);
    case Operation::Decrypt:
        return JavaCalls::decrypt(calls, JavaCalls::getEntry(calls, keyStore, s_entry),
                                  m_cipherText);
    }
    return QByteArray();
}

void tst_HostFaults::faultFiresOnce_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("step"); // the call that throws
    QTest::addColumn<QString>("exception");
    // The API level the host plays for the row; 0: the newest.
    QTest::addColumn<int>("level");

    QTest::newRow("KeyStore.getInstance")
            << Fault::KeyStoreGetInstance << Operation::OpenKeyStore << "KeyStore.getInstance"
            << "java.security.KeyStoreException" << 0;
    QTest::newRow("load") << Fault::KeyStoreLoad << Operation::OpenKeyStore << "load"
                          << "java.io.IOException" << 0;
    // Up to API 30; later levels answer false instead (tst_hostjava_keystore's API levels).
    QTest::newRow("containsAlias")
            << Fault::KeyStoreContainsAlias << Operation::Contains << "containsAlias"
            << "java.security.ProviderException" << 30;
    QTest::newRow("getEntry") << Fault::KeyStoreGetEntry << Operation::GetEntry << "getEntry"
                              << "java.security.KeyStoreException" << 0;
    QTest::newRow("deleteEntry") << Fault::KeyStoreDeleteEntry << Operation::Delete << "deleteEntry"
                                 << "java.security.KeyStoreException" << 0;
    QTest::newRow("KeyPairGenerator.getInstance")
            << Fault::KeyPairGeneratorGetInstance << Operation::Generate
            << "KeyPairGenerator.getInstance"
            << "java.security.NoSuchAlgorithmException" << 0;
    QTest::newRow("initialize") << Fault::KeyPairGeneratorInitialize << Operation::Generate
                                << "initialize"
                                << "java.security.InvalidAlgorithmParameterException" << 0;
    QTest::newRow("generateKeyPair")
            << Fault::KeyPairGeneratorGenerateKeyPair << Operation::Generate << "generateKeyPair"
            << "java.security.ProviderException" << 0;
    // A cipher fault is paired with both directions, because the streams surface it at different
    // steps. An update fault shows in write when encrypting and in read when decrypting; a doFinal
    // fault shows in close or again in read.
    QTest::newRow("init to encrypt") << Fault::CipherInit << Operation::Encrypt << "init"
                                     << "java.security.InvalidKeyException" << 0;
    QTest::newRow("init to decrypt") << Fault::CipherInit << Operation::Decrypt << "init"
                                     << "java.security.InvalidKeyException" << 0;
    QTest::newRow("update in write") << Fault::CipherUpdate << Operation::Encrypt << "write"
                                     << "java.security.ProviderException" << 0;
    QTest::newRow("update in read") << Fault::CipherUpdate << Operation::Decrypt << "read"
                                    << "java.security.ProviderException" << 0;
    QTest::newRow("doFinal in close") << Fault::CipherDoFinal << Operation::Encrypt << "close"
                                      << "java.security.ProviderException" << 0;
    QTest::newRow("doFinal in read") << Fault::CipherDoFinal << Operation::Decrypt << "read"
                                     << "java.security.ProviderException" << 0;
}

void tst_HostFaults::faultFiresOnce()
{
    QFETCH(Fault, fault);
    QFETCH(Operation, operation);
    QFETCH(QString, step);
    QFETCH(QString, exception);
    QFETCH(int, level);

    // Set before the fault is armed and kept through the second run, so both runs play the same
    // level. The guard puts the newest level back even when a QCOMPARE leaves the function early.
    HostControl::setApiLevel(level);
    const auto newest = qScopeGuard([] { HostControl::setApiLevel(0); });
    HostControl::failNext(fault);
    Calls failing;
    run(operation, failing);
    // The step is compared as well as the class: several rows expect the same exception class, and
    // just the step shows that the intended call threw.
    QCOMPARE(failing.step(), step);
    QCOMPARE(failing.exceptionClass(), exception);

    // A failed operation changed nothing in the key store.
    Calls check;
    // This lookup also works in the containsAlias row, as the failing run has used the fault up.
    // Present s_entry rules out a half-done delete, absent s_newEntry a half-done generation.
    const QAndroidJniObject keyStore = JavaCalls::keyStore(check);
    QVERIFY(JavaCalls::containsAlias(check, keyStore, s_entry));
    QVERIFY(!JavaCalls::containsAlias(check, keyStore, s_newEntry));
    QVERIFY2(!check.failed(), check.describe());

    // The same operation without arming the fault again: success shows that it fired a single
    // time.
    Calls again;
    const QByteArray output = run(operation, again);
    QVERIFY2(!again.failed(), again.describe());
    // RSA output is as long as the modulus: 2048 bits make 256 bytes, whatever the length of
    // s_plain.
    if (operation == Operation::Encrypt)
        QCOMPARE(output.size(), 256);
    if (operation == Operation::Decrypt)
        QCOMPARE(output, s_plain);
}

// What the library meets when it goes on after a failed initialize(): no key pair.
void tst_HostFaults::failedInitializeLeavesGeneratorUnusable()
{
    Calls calls;
    const QAndroidJniObject built = JavaCalls::generatorSpec(calls, params(s_newEntry));
    const QAndroidJniObject generator = QAndroidJniObject::callStaticObjectMethod(
            "java/security/KeyPairGenerator", "getInstance",
            "(Ljava/lang/String;Ljava/lang/String;)Ljava/security/KeyPairGenerator;",
            QAndroidJniObject::fromString(QStringLiteral("RSA")).object(),
            QAndroidJniObject::fromString(QStringLiteral("AndroidKeyStore")).object());
    QVERIFY(calls.ok("KeyPairGenerator.getInstance"));
    // A first initialize() that succeeds gives the generator usable parameters. The failing one
    // below must therefore discard them, not merely fail to set them.
    generator.callMethod<void>("initialize", "(Ljava/security/spec/AlgorithmParameterSpec;)V",
                               built.object());
    QVERIFY2(calls.ok("initialize"), calls.describe());

    HostControl::failNext(Fault::KeyPairGeneratorInitialize);
    generator.callMethod<void>("initialize", "(Ljava/security/spec/AlgorithmParameterSpec;)V",
                               built.object());
    QVERIFY(!calls.ok("initialize"));
    // A record of its own, because calls already holds the exception of initialize() and keeps the
    // first one it meets.
    Calls generation;
    generator.callObjectMethod("generateKeyPair", "()Ljava/security/KeyPair;");
    generation.ok("generateKeyPair");
    QCOMPARE(generation.exceptionClass(), QStringLiteral("java.lang.IllegalStateException"));
}

void tst_HostFaults::resetUndoesEverything()
{
    // Arms the whole list of faults and turns both switches off, so a control that reset() forgot
    // would make one of the operations below fail.
    for (Fault fault : HostControl::allFaults())
        HostControl::failNext(fault);
    HostControl::setActivityAvailable(false);
    HostControl::setCipherAvailable(false);
    HostControl::reset();

    QVERIFY(QtAndroid::androidActivity().isValid());
    // Delete comes last because the operations before it work on the same entry. Each has its own
    // record, so a message names the step that failed.
    for (Operation operation :
         {Operation::OpenKeyStore, Operation::Contains, Operation::GetEntry, Operation::Generate,
          Operation::Encrypt, Operation::Decrypt, Operation::Delete}) {
        Calls calls;
        run(operation, calls);
        QVERIFY2(!calls.failed(), calls.describe());
    }
}

void tst_HostFaults::cipherAvailability()
{
    HostControl::setCipherAvailable(false);
    // Switched off twice and on once further down: the switch is a state and not a count, so a
    // single call brings the cipher back.
    HostControl::setCipherAvailable(false);
    Calls missing;
    run(Operation::Encrypt, missing);
    QCOMPARE(missing.step(), QStringLiteral("Cipher.getInstance"));
    QCOMPARE(missing.exceptionClass(), QStringLiteral("java.security.NoSuchAlgorithmException"));
    // The key store and its generator do without it.
    Calls keys;
    run(Operation::Generate, keys);
    run(Operation::GetEntry, keys);
    QVERIFY2(!keys.failed(), keys.describe());

    HostControl::setCipherAvailable(true);
    Calls back;
    // Decrypts what init() encrypted before the cipher was switched off, so the provider that
    // comes back works with keys and data from before.
    QCOMPARE(run(Operation::Decrypt, back), s_plain);
    QVERIFY2(!back.failed(), back.describe());
}

// A fault armed while there is no cipher waits for the cipher to come back.
void tst_HostFaults::cipherFaultArmedWhileUnavailable()
{
    HostControl::setCipherAvailable(false);
    HostControl::failNext(Fault::CipherUpdate);
    Calls missing;
    run(Operation::Encrypt, missing);
    // The attempt ends at getInstance, ahead of any update, so it does not use up the armed fault.
    // The next attempt meets it in write, and the one after that succeeds.
    QCOMPARE(missing.step(), QStringLiteral("Cipher.getInstance"));

    HostControl::setCipherAvailable(true);
    Calls failing;
    run(Operation::Encrypt, failing);
    QCOMPARE(failing.step(), QStringLiteral("write"));
    Calls again;
    QCOMPARE(run(Operation::Encrypt, again).size(), 256);
    QVERIFY2(!again.failed(), again.describe());
}

// Builds a main() with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_HostFaults)

#include "tst_hostfaults.moc"
