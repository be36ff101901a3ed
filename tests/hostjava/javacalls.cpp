// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "javacalls.h"

#include "hostcontrol.h"

#include <QAndroidJniEnvironment>
#include <QtAndroid>

#include <QStringList>

// Drives Java's key store, key generator and cipher classes through JNI, and turns a key entry's
// certificate and keys into plain values that can be written as text and read back. The functions
// share one Calls object: after a Java call they ask ok(), which takes the exception, if there is
// one, and keeps it with the name of the step. A function stops at its first failed step and
// returns what it has, often an empty value, so the caller has to look at the Calls object to tell
// a failure from an empty answer. The usual order is a loaded key store, then generate() for a new
// pair, then getEntry(), whose entry feeds facts(), encrypt() and decrypt().
bool Calls::ok(const char *step)
{
    // The first failure stands: a later step neither replaces the stored exception and step nor
    // takes an exception pending by then. Callers therefore make no more Java calls after a false.
    if (failed())
        return false;
    // This has to come before the next Java call, as JNI permits very few functions while an
    // exception is pending. An empty text counts as success.
    m_exception = HostControl::takeJavaException();
    if (m_exception.isEmpty())
        return true;
    m_step = QLatin1String(step);
    return false;
}

// One key=value line per field, with text in UTF-8 and numbers in decimal. Values are not escaped,
// so they must not contain a line break, and the keys must stay the same as those parse() compares
// with.
QByteArray EntryFacts::serialize() const
{
    QByteArray out;
    out += "subject=" + subject.toUtf8() + '\n';
    out += "issuer=" + issuer.toUtf8() + '\n';
    out += "serial=" + serial.toUtf8() + '\n';
    out += "notBefore=" + QByteArray::number(notBeforeMs) + '\n';
    out += "notAfter=" + QByteArray::number(notAfterMs) + '\n';
    out += "modulusBits=" + QByteArray::number(modulusBits) + '\n';
    out += "modulus=" + modulus.toUtf8() + '\n';
    out += "publicExponent=" + QByteArray::number(publicExponent) + '\n';
    out += "privateKeyMatches=" + QByteArray::number(privateKeyMatches) + '\n';
    out += "selfSigned=" + QByteArray::number(selfSigned) + '\n';
    return out;
}

// The inverse of serialize(). Unknown keys are ignored, a repeated key takes its last value, a
// missing one leaves the field as EntryFacts initialises it, and a number that cannot be read
// becomes 0.
EntryFacts EntryFacts::parse(const QByteArray &lines)
{
    EntryFacts facts;
    for (const QByteArray &line : lines.split('\n')) {
        // Only the first equals sign separates: "subject=CN=Test" gives the key "subject" and the
        // value "CN=Test", so distinguished names come through whole.
        const int equals = line.indexOf('=');
        // Also skips the empty piece that split() yields after the final line break.
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "subject")
            facts.subject = QString::fromUtf8(value);
        else if (key == "issuer")
            facts.issuer = QString::fromUtf8(value);
        else if (key == "serial")
            facts.serial = QString::fromUtf8(value);
        else if (key == "notBefore")
            facts.notBeforeMs = value.toLongLong();
        else if (key == "notAfter")
            facts.notAfterMs = value.toLongLong();
        else if (key == "modulusBits")
            facts.modulusBits = value.toInt();
        else if (key == "modulus")
            facts.modulus = QString::fromUtf8(value);
        else if (key == "publicExponent")
            facts.publicExponent = value.toLongLong();
        else if (key == "privateKeyMatches")
            facts.privateKeyMatches = value.toInt();
        else if (key == "selfSigned")
            facts.selfSigned = value.toInt();
    }
    return facts;
}

namespace JavaCalls {

namespace {

// Callers use object() on the temporary this returns; it lives until the end of the full
// expression, and so through the Java call it is an argument of.
QAndroidJniObject string(const QString &text)
{
    return QAndroidJniObject::fromString(text);
}

// A null already typed as jobject, for Java parameters that are references.
const jobject s_null = nullptr;

} // namespace

// With load false the store comes back uninitialised, and Java's KeyStore then throws
// KeyStoreException from containsAlias, getEntry and the like. The object is invalid if a step
// failed.
QAndroidJniObject keyStore(Calls &calls, bool load)
{
    const QAndroidJniObject keyStore = QAndroidJniObject::callStaticObjectMethod(
            "java/security/KeyStore", "getInstance", "(Ljava/lang/String;)Ljava/security/KeyStore;",
            string(QStringLiteral("AndroidKeyStore")).object());
    if (!calls.ok("KeyStore.getInstance"))
        return QAndroidJniObject();
    if (load) {
        // The Android key store has no file or password to read, so the parameter is null; the
        // call is still what makes the store usable.
        keyStore.callMethod<void>("load", "(Ljava/security/KeyStore$LoadStoreParameter;)V", s_null);
        if (!calls.ok("load"))
            return QAndroidJniObject();
    }
    return keyStore;
}

// False means either that the alias is absent or that the call failed; only the Calls object tells
// which.
bool containsAlias(Calls &calls, const QAndroidJniObject &keyStore, const QString &alias)
{
    const jboolean contained = keyStore.callMethod<jboolean>(
            "containsAlias", "(Ljava/lang/String;)Z", string(alias).object());
    // ok() comes first so that the exception is taken in any case, and the value of a call that
    // threw is not used.
    return calls.ok("containsAlias") && contained;
}

// Java answers an unknown alias with null and no exception, so the result can be invalid although
// no step failed. Check it before passing it to facts(), encrypt() or decrypt().
QAndroidJniObject getEntry(Calls &calls, const QAndroidJniObject &keyStore, const QString &alias)
{
    const QAndroidJniObject entry = keyStore.callObjectMethod(
            "getEntry",
            "(Ljava/lang/String;Ljava/security/KeyStore$ProtectionParameter;)"
            "Ljava/security/KeyStore$Entry;",
            string(alias).object(), s_null);
    return calls.ok("getEntry") ? entry : QAndroidJniObject();
}

// The outcome is found only in the Calls object.
void deleteEntry(Calls &calls, const QAndroidJniObject &keyStore, const QString &alias)
{
    keyStore.callMethod<void>("deleteEntry", "(Ljava/lang/String;)V", string(alias).object());
    calls.ok("deleteEntry");
}

// If a step fails midway, the names gathered so far are returned, so a short list is complete only
// if the Calls object shows no failure.
QStringList aliases(Calls &calls, const QAndroidJniObject &keyStore)
{
    QStringList result;
    const QAndroidJniObject names
            = keyStore.callObjectMethod("aliases", "()Ljava/util/Enumeration;");
    if (!calls.ok("aliases"))
        return result;
    for (;;) {
        const jboolean more = names.callMethod<jboolean>("hasMoreElements");
        if (!calls.ok("hasMoreElements") || !more)
            return result;
        const QAndroidJniObject name
                = names.callObjectMethod("nextElement", "()Ljava/lang/Object;");
        if (!calls.ok("nextElement"))
            return result;
        result.append(name.toString());
    }
}

// The cast matters because the argument must have the 64-bit width that J in the signature stands
// for. Nothing is checked here: an exception from the constructor is left for the caller's next
// ok().
QAndroidJniObject date(qint64 ms)
{
    return QAndroidJniObject("java/util/Date", "(J)V", static_cast<jlong>(ms));
}

// Makes the arguments and sets them in separate steps, so that the recorded step tells a value
// Java would not construct from one the builder refused. The setters return the builder, which
// replaces the previous reference.
QAndroidJniObject generatorSpec(Calls &calls, const SpecParams &params)
{
    // The return type shared by the setters. Appended to a parameter list it completes the
    // signature: "(Ljava/lang/String;)" becomes
    // "(Ljava/lang/String;)Landroid/security/KeyPairGeneratorSpec$Builder;".
    const char *builderSignature = "Landroid/security/KeyPairGeneratorSpec$Builder;";
    const QAndroidJniObject activity = QtAndroid::androidActivity();
    QAndroidJniObject builder("android/security/KeyPairGeneratorSpec$Builder",
                              "(Landroid/content/Context;)V", activity.object());
    if (!calls.ok("Builder"))
        return QAndroidJniObject();
    builder = builder.callObjectMethod(
            "setAlias", QByteArray("(Ljava/lang/String;)").append(builderSignature).constData(),
            string(params.alias).object());
    if (!calls.ok("setAlias"))
        return QAndroidJniObject();
    const QAndroidJniObject subject("javax/security/auth/x500/X500Principal",
                                    "(Ljava/lang/String;)V", string(params.subject).object());
    // X500Principal throws on a malformed name, so this step fails before setSubject is tried.
    if (!calls.ok("X500Principal"))
        return QAndroidJniObject();
    builder = builder.callObjectMethod("setSubject",
                                       QByteArray("(Ljavax/security/auth/x500/X500Principal;)")
                                               .append(builderSignature)
                                               .constData(),
                                       subject.object());
    if (!calls.ok("setSubject"))
        return QAndroidJniObject();
    const QAndroidJniObject serial = QAndroidJniObject::callStaticObjectMethod(
            "java/math/BigInteger", "valueOf", "(J)Ljava/math/BigInteger;",
            static_cast<jlong>(params.serial));
    if (!calls.ok("BigInteger.valueOf"))
        return QAndroidJniObject();
    builder = builder.callObjectMethod(
            "setSerialNumber",
            QByteArray("(Ljava/math/BigInteger;)").append(builderSignature).constData(),
            serial.object());
    if (!calls.ok("setSerialNumber"))
        return QAndroidJniObject();
    builder = builder.callObjectMethod(
            "setStartDate", QByteArray("(Ljava/util/Date;)").append(builderSignature).constData(),
            date(params.startMs).object());
    if (!calls.ok("setStartDate"))
        return QAndroidJniObject();
    builder = builder.callObjectMethod(
            "setEndDate", QByteArray("(Ljava/util/Date;)").append(builderSignature).constData(),
            date(params.endMs).object());
    if (!calls.ok("setEndDate"))
        return QAndroidJniObject();
    const QAndroidJniObject built
            = builder.callObjectMethod("build", "()Landroid/security/KeyPairGeneratorSpec;");
    return calls.ok("build") ? built : QAndroidJniObject();
}

// Naming AndroidKeyStore as the provider makes the new pair an entry of the key store under
// params.alias, where getEntry() can find it afterwards.
QAndroidJniObject generate(Calls &calls, const SpecParams &params)
{
    const QAndroidJniObject parameters = generatorSpec(calls, params);
    // generatorSpec() has already recorded its own failure, so asking failed() is enough; no Java
    // call was made since.
    if (calls.failed())
        return QAndroidJniObject();
    const QAndroidJniObject generator = QAndroidJniObject::callStaticObjectMethod(
            "java/security/KeyPairGenerator", "getInstance",
            "(Ljava/lang/String;Ljava/lang/String;)Ljava/security/KeyPairGenerator;",
            string(QStringLiteral("RSA")).object(),
            string(QStringLiteral("AndroidKeyStore")).object());
    if (!calls.ok("KeyPairGenerator.getInstance"))
        return QAndroidJniObject();
    generator.callMethod<void>("initialize", "(Ljava/security/spec/AlgorithmParameterSpec;)V",
                               parameters.object());
    if (!calls.ok("initialize"))
        return QAndroidJniObject();
    const QAndroidJniObject pair
            = generator.callObjectMethod("generateKeyPair", "()Ljava/security/KeyPair;");
    return calls.ok("generateKeyPair") ? pair : QAndroidJniObject();
}

// Fills the fields in the order of the calls and returns at the first failure, leaving the later
// ones at their initial values. The entry must hold an RSA private key with its certificate.
EntryFacts facts(Calls &calls, const QAndroidJniObject &entry)
{
    EntryFacts facts;
    const QAndroidJniObject certificate
            = entry.callObjectMethod("getCertificate", "()Ljava/security/cert/Certificate;");
    if (!calls.ok("getCertificate"))
        return facts;
    const QAndroidJniObject subject = certificate.callObjectMethod(
            "getSubjectX500Principal", "()Ljavax/security/auth/x500/X500Principal;");
    if (!calls.ok("getSubjectX500Principal"))
        return facts;
    const QAndroidJniObject subjectName = subject.callObjectMethod<jstring>("getName");
    if (!calls.ok("getName"))
        return facts;
    facts.subject = subjectName.toString();
    const QAndroidJniObject issuer = certificate.callObjectMethod(
            "getIssuerX500Principal", "()Ljavax/security/auth/x500/X500Principal;");
    if (!calls.ok("getIssuerX500Principal"))
        return facts;
    const QAndroidJniObject issuerName = issuer.callObjectMethod<jstring>("getName");
    // The step has the same name as for the subject; a filled facts.subject shows that it was the
    // issuer's.
    if (!calls.ok("getName"))
        return facts;
    facts.issuer = issuerName.toString();
    const QAndroidJniObject serial
            = certificate.callObjectMethod("getSerialNumber", "()Ljava/math/BigInteger;");
    if (!calls.ok("getSerialNumber"))
        return facts;
    // BigInteger's toString() without a radix gives decimal, unlike the modulus below.
    facts.serial = serial.toString();
    const QAndroidJniObject notBefore
            = certificate.callObjectMethod("getNotBefore", "()Ljava/util/Date;");
    if (!calls.ok("getNotBefore"))
        return facts;
    facts.notBeforeMs = notBefore.callMethod<jlong>("getTime");
    if (!calls.ok("getTime"))
        return facts;
    const QAndroidJniObject notAfter
            = certificate.callObjectMethod("getNotAfter", "()Ljava/util/Date;");
    if (!calls.ok("getNotAfter"))
        return facts;
    facts.notAfterMs = notAfter.callMethod<jlong>("getTime");
    if (!calls.ok("getTime"))
        return facts;

    // getModulus and getPublicExponent are not part of PublicKey itself but of Java's RSA key
    // interface, so another kind of key fails at getModulus.
    const QAndroidJniObject publicKey
            = certificate.callObjectMethod("getPublicKey", "()Ljava/security/PublicKey;");
    if (!calls.ok("getPublicKey"))
        return facts;
    const QAndroidJniObject modulus
            = publicKey.callObjectMethod("getModulus", "()Ljava/math/BigInteger;");
    if (!calls.ok("getModulus"))
        return facts;
    // Counts from the highest set bit: a modulus of hex c5 (197) would give 8.
    facts.modulusBits = modulus.callMethod<jint>("bitLength");
    if (!calls.ok("bitLength"))
        return facts;
    // Radix 16 gives lower-case digits without leading zeros or a prefix.
    const QAndroidJniObject hex
            = modulus.callObjectMethod("toString", "(I)Ljava/lang/String;", jint(16));
    if (!calls.ok("toString"))
        return facts;
    facts.modulus = hex.toString();
    const QAndroidJniObject exponent
            = publicKey.callObjectMethod("getPublicExponent", "()Ljava/math/BigInteger;");
    if (!calls.ok("getPublicExponent"))
        return facts;
    facts.publicExponent = exponent.callMethod<jlong>("longValue");
    if (!calls.ok("longValue"))
        return facts;

    // Both halves of an RSA pair share one modulus, so comparing it ties the private key to the
    // certificate without needing the private exponent.
    const QAndroidJniObject privateKey
            = entry.callObjectMethod("getPrivateKey", "()Ljava/security/PrivateKey;");
    if (!calls.ok("getPrivateKey"))
        return facts;
    const QAndroidJniObject privateModulus
            = privateKey.callObjectMethod("getModulus", "()Ljava/math/BigInteger;");
    if (!calls.ok("getModulus"))
        return facts;
    facts.privateKeyMatches = privateModulus.callMethod<jboolean>("equals", "(Ljava/lang/Object;)Z",
                                                                  modulus.object());
    if (!calls.ok("equals"))
        return facts;

    // verify() returns nothing and throws if the key did not sign the certificate. Another signer
    // thus gives selfSigned false and also leaves the Calls object failed at "verify", with the
    // other fields filled.
    certificate.callMethod<void>("verify", "(Ljava/security/PublicKey;)V", publicKey.object());
    facts.selfSigned = calls.ok("verify");
    return facts;
}

// Encrypts with the certificate's public key. PKCS #1 padding takes at least 11 bytes of the
// block, so a 2048-bit key (256 bytes) has room for 245 bytes of plain text.
QByteArray encrypt(Calls &calls, const QAndroidJniObject &entry, const QByteArray &plain)
{
    const QAndroidJniObject certificate
            = entry.callObjectMethod("getCertificate", "()Ljava/security/cert/Certificate;");
    if (!calls.ok("getCertificate"))
        return QByteArray();
    const QAndroidJniObject publicKey
            = certificate.callObjectMethod("getPublicKey", "()Ljava/security/PublicKey;");
    if (!calls.ok("getPublicKey"))
        return QByteArray();
    const QAndroidJniObject cipher = QAndroidJniObject::callStaticObjectMethod(
            "javax/crypto/Cipher", "getInstance", "(Ljava/lang/String;)Ljavax/crypto/Cipher;",
            string(QStringLiteral("RSA/ECB/PKCS1Padding")).object());
    if (!calls.ok("Cipher.getInstance"))
        return QByteArray();
    const jint mode
            = QAndroidJniObject::getStaticField<jint>("javax/crypto/Cipher", "ENCRYPT_MODE");
    if (!calls.ok("ENCRYPT_MODE"))
        return QByteArray();
    cipher.callMethod<void>("init", "(ILjava/security/Key;)V", mode, publicKey.object());
    if (!calls.ok("init"))
        return QByteArray();
    const QAndroidJniObject buffer("java/io/ByteArrayOutputStream");
    if (!calls.ok("ByteArrayOutputStream"))
        return QByteArray();
    const QAndroidJniObject stream("javax/crypto/CipherOutputStream",
                                   "(Ljava/io/OutputStream;Ljavax/crypto/Cipher;)V",
                                   buffer.object(), cipher.object());
    if (!calls.ok("CipherOutputStream"))
        return QByteArray();
    stream.callMethod<void>("write", "([B)V", HostControl::toJavaBytes(plain).object());
    if (!calls.ok("write"))
        return QByteArray();
    // Closing finishes the cipher, which is when RSA puts out its block; the buffer must not be
    // read before.
    stream.callMethod<void>("close");
    if (!calls.ok("close"))
        return QByteArray();
    const QAndroidJniObject bytes = buffer.callObjectMethod<jbyteArray>("toByteArray");
    if (!calls.ok("toByteArray"))
        return QByteArray();
    return HostControl::fromJavaBytes(bytes);
}

// The counterpart of encrypt(), with the entry's private key; the transformation has to be the
// same in both. After a failed read the bytes so far are returned, so the result counts only if no
// step failed.
QByteArray decrypt(Calls &calls, const QAndroidJniObject &entry, const QByteArray &cipherText)
{
    const QAndroidJniObject privateKey
            = entry.callObjectMethod("getPrivateKey", "()Ljava/security/PrivateKey;");
    if (!calls.ok("getPrivateKey"))
        return QByteArray();
    const QAndroidJniObject cipher = QAndroidJniObject::callStaticObjectMethod(
            "javax/crypto/Cipher", "getInstance", "(Ljava/lang/String;)Ljavax/crypto/Cipher;",
            string(QStringLiteral("RSA/ECB/PKCS1Padding")).object());
    if (!calls.ok("Cipher.getInstance"))
        return QByteArray();
    const jint mode
            = QAndroidJniObject::getStaticField<jint>("javax/crypto/Cipher", "DECRYPT_MODE");
    if (!calls.ok("DECRYPT_MODE"))
        return QByteArray();
    cipher.callMethod<void>("init", "(ILjava/security/Key;)V", mode, privateKey.object());
    if (!calls.ok("init"))
        return QByteArray();
    const QAndroidJniObject source("java/io/ByteArrayInputStream", "([B)V",
                                   HostControl::toJavaBytes(cipherText).object());
    if (!calls.ok("ByteArrayInputStream"))
        return QByteArray();
    const QAndroidJniObject stream("javax/crypto/CipherInputStream",
                                   "(Ljava/io/InputStream;Ljavax/crypto/Cipher;)V", source.object(),
                                   cipher.object());
    if (!calls.ok("CipherInputStream"))
        return QByteArray();
    QByteArray plain;
    for (;;) {
        const jint byte = stream.callMethod<jint>("read");
        // ok() is asked before the value is looked at, since a read that threw has no meaningful
        // result. -1 marks the end of the stream.
        if (!calls.ok("read") || byte == -1)
            return plain;
        // read() gives 0 to 255, and the cast keeps the bit pattern: 200 is stored as the byte
        // 0xC8, even where char is signed.
        plain.append(static_cast<char>(byte));
    }
}

} // namespace JavaCalls
