// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_JAVAOBJECTS_P_H
#define ARCAVEL_JAVAOBJECTS_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the Android
// backend and may change from version to version without notice.
//

#include "jni_p.h"
#include <QByteArray>
#include <QString>

// Value classes named after the Java classes the Android backend uses. Each one is nothing but
// a JniObject handle; copies share one Java reference. Every operation makes one JNI
// call and tests for a pending Java exception at once, which it clears, logs and turns into
// its failure value: an invalid wrapper, false, -1 or a null QByteArray. An operation on an
// invalid wrapper gives the same failure value without calling Java; an invalid wrapper passed
// as an argument reaches Java as null. Java byte arrays that the bridge makes for key,
// plaintext or cipher data (SecureRandom, SecretKeySpec, Cipher::doFinal) are overwritten with
// zeros once the call is done with them.
//
// Every Java class and method used exists on Android since API level 1, except
// android.os.Build.VERSION.SDK_INT (API level 4), android.security.KeyPairGeneratorSpec and the
// "AndroidKeyStore" provider (API level 18) and GCMParameterSpec and Cipher.updateAAD (API level
// 19); the library needs 21.
//
// Default-constructed wrappers are invalid, except a ByteArrayOutputStream and a SecureRandom,
// whose default constructors make a new Java object. The conversion constructors are explicit so
// that an argument of the wrong Java type does not compile; taking a result as a more specific
// class is a direct initialisation:
//     const KeyStore::PrivateKeyEntry entry(keyStore.getEntry(alias, ProtectionParameter()));

namespace Arcavel {

namespace java {
namespace lang {

class Object : public JniObject
{
public:
    Object() = default;
    explicit Object(const JniObject &object) : JniObject(object) { }
    // A null reference gives an invalid wrapper, which stands for Java null.
    explicit Object(jobject object) : JniObject(object) { }

    // The raw reference, to pass as a JNI argument; null for an invalid wrapper.
    jobject javaObject() const { return object(); }

    // True when no Java exception is pending on the calling thread. Otherwise clears the
    // exception, describes it in the category "arcavel.java" (its class and message and those
    // of its causes as a warning, the stack trace as a debug message) and returns false.
    static bool handleExceptions();
};

} // namespace lang

namespace math {

class BigInteger : public lang::Object
{
public:
    using Object::Object;

    // java.math.BigInteger.ONE, read when the library is loaded. Never destroyed: a worker thread
    // left running at exit may still use it.
    static BigInteger &ONE;

    // The number of bits without the sign bit, or -1 when the call failed.
    int bitLength() const;
};

} // namespace math

namespace util {

class Date : public lang::Object
{
public:
    using Object::Object;
};

class Calendar : public lang::Object
{
public:
    using Object::Object;

    // java.util.Calendar.YEAR, read when the library is loaded.
    static int YEAR;

    // A calendar set to the current time.
    static Calendar getInstance();
    bool add(int field, int amount) const;
    Date getTime() const;
};

class Locale : public lang::Object
{
public:
    using Object::Object;

    // java.util.Locale.ENGLISH, read at each call.
    static Locale english();
    // The process's default locale, as Java's formatting takes it.
    static Locale getDefault();
    // Makes locale the default of the whole process, for every thread.
    static bool setDefault(const Locale &locale);
};

} // namespace util

namespace security {

class Key : public lang::Object
{
public:
    using Object::Object;
};

class PrivateKey : public Key
{
public:
    using Key::Key;
};

class PublicKey : public Key
{
public:
    using Key::Key;
};

class KeyPair : public lang::Object
{
public:
    using Object::Object;
};

class SecureRandom : public lang::Object
{
public:
    using Object::Object;
    // A new Java generator, seeded by the platform.
    SecureRandom();

    // Fills all of bytes with random bytes; on failure bytes keeps its contents.
    bool nextBytes(QByteArray &bytes) const;
};

namespace interfaces {

// The modulus of an RSA key. The call goes by method name and signature on the key's own class,
// so any RSA key object can be held as one: an RSA public key, or a key-store private key.
class RSAKey : public lang::Object
{
public:
    using Object::Object;

    math::BigInteger getModulus() const;
};

} // namespace interfaces

namespace spec {

class AlgorithmParameterSpec : public lang::Object
{
public:
    using Object::Object;
};

} // namespace spec

} // namespace security

} // namespace java

namespace javax {
namespace security {
namespace cert {

// Holds the certificate of a key entry, a java.security.cert.Certificate: the call goes by
// method name and signature on the object's own class.
class Certificate : public java::lang::Object
{
public:
    using Object::Object;

    java::security::PublicKey getPublicKey() const;
};

} // namespace cert

namespace auth {
namespace x500 {

class X500Principal : public java::lang::Object
{
public:
    using Object::Object;
    X500Principal() = default;
    // Java parses the distinguished name; invalid when it cannot.
    explicit X500Principal(const QString &name);
};

} // namespace x500
} // namespace auth
} // namespace security
} // namespace javax

namespace java {
namespace security {

class KeyStore : public lang::Object
{
public:
    using Object::Object;

    class LoadStoreParameter : public lang::Object
    {
    public:
        using Object::Object;
    };

    class ProtectionParameter : public lang::Object
    {
    public:
        using Object::Object;
    };

    class Entry : public lang::Object
    {
    public:
        using Object::Object;
    };

    class PrivateKeyEntry : public lang::Object
    {
    public:
        using Object::Object;

        javax::security::cert::Certificate getCertificate() const;
        PrivateKey getPrivateKey() const;
    };

    // A key store of the given type, not loaded yet.
    static KeyStore getInstance(const QString &type);
    bool load(const LoadStoreParameter &parameter) const;
    // False both for an absent alias and for a failed call; when given, *failed tells them
    // apart.
    bool containsAlias(const QString &alias, bool *failed = nullptr) const;
    // Invalid both for an absent entry and for a failed call.
    Entry getEntry(const QString &alias, const ProtectionParameter &protection) const;
    bool deleteEntry(const QString &alias) const;
};

class KeyPairGenerator : public lang::Object
{
public:
    using Object::Object;

    static KeyPairGenerator getInstance(const QString &algorithm, const QString &provider);
    bool initialize(const spec::AlgorithmParameterSpec &parameters) const;
    // The provider keeps the pair under the alias of the parameters it was initialised with.
    KeyPair generateKeyPair() const;
};

} // namespace security

namespace io {

class InputStream : public lang::Object
{
public:
    using Object::Object;

    // The next byte as 0-255, or -1. -1 stands both for the end of the stream and for a
    // failure; when given, *failed tells them apart: true when the Java call raised an
    // exception or there is no stream to read, false at a plain end of stream.
    int read(bool *failed = nullptr) const;
    // Up to size bytes into data, with one call of read(byte[]): how many were read, or -1 as
    // read() gives it, with *failed telling the end of the stream from a failure. The Java
    // array that carries them is overwritten afterwards.
    int read(char *data, int size, bool *failed = nullptr) const;
};

class OutputStream : public lang::Object
{
public:
    using Object::Object;

    // Writes all of bytes with one call.
    bool write(const QByteArray &bytes) const;
    bool flush() const;
    bool close() const;
};

class ByteArrayInputStream : public InputStream
{
public:
    using InputStream::InputStream;
    ByteArrayInputStream() = default;
    // A stream over a Java copy of bytes.
    explicit ByteArrayInputStream(const QByteArray &bytes);
};

class ByteArrayOutputStream : public OutputStream
{
public:
    using OutputStream::OutputStream;
    // A new, empty Java stream.
    ByteArrayOutputStream();

    // A copy of all bytes written so far (also after close()); null on failure.
    QByteArray toByteArray() const;
};

} // namespace io
} // namespace java

namespace android {
namespace content {

class Context : public java::lang::Object
{
public:
    using Object::Object;
};

} // namespace content

namespace os {

class Build
{
public:
    class VERSION
    {
    public:
        // The device's API level, android.os.Build.VERSION.SDK_INT: read from Java the first
        // time it is asked for, then kept. 0 when it cannot be read (and read again next time).
        static int sdkInt();
    };
};

} // namespace os

namespace security {

class KeyPairGeneratorSpec : public java::security::spec::AlgorithmParameterSpec
{
public:
    using AlgorithmParameterSpec::AlgorithmParameterSpec;

    // Each setter returns the builder that Java returns; calls chain on that result.
    class Builder : public java::lang::Object
    {
    public:
        using Object::Object;
        Builder() = default;
        explicit Builder(const content::Context &context);

        Builder setAlias(const QString &alias) const;
        Builder setSubject(const javax::security::auth::x500::X500Principal &subject) const;
        Builder setSerialNumber(const java::math::BigInteger &serialNumber) const;
        Builder setStartDate(const java::util::Date &date) const;
        Builder setEndDate(const java::util::Date &date) const;
        KeyPairGeneratorSpec build() const;
    };
};

} // namespace security
} // namespace android

namespace javax {
namespace crypto {

class Cipher : public java::lang::Object
{
public:
    using Object::Object;

    // Java's own mode constants, read when the library is loaded.
    static int DECRYPT_MODE;
    static int ENCRYPT_MODE;

    // transformation: algorithm, block mode and padding, e.g. "RSA/ECB/PKCS1Padding".
    static Cipher getInstance(const QString &transformation);
    bool init(int mode, const java::security::Key &key) const;
    bool init(int mode, const java::security::Key &key,
              const java::security::spec::AlgorithmParameterSpec &parameters) const;
    // Additional authenticated data of an AEAD cipher, before any input.
    bool updateAAD(const QByteArray &bytes) const;
    // The whole operation on all of input with one call: the output, tag included when an AEAD
    // cipher encrypts; null on failure, which includes a wrong tag or padding.
    QByteArray doFinal(const QByteArray &input) const;
};

namespace spec {

// Key material for a cipher; Java keeps a copy of the bytes of its own.
class SecretKeySpec : public java::security::Key
{
public:
    using Key::Key;
    SecretKeySpec() = default;
    SecretKeySpec(const QByteArray &key, const QString &algorithm);
};

// The tag length in bits and the nonce of a GCM cipher; Java keeps a copy of the nonce.
class GCMParameterSpec : public java::security::spec::AlgorithmParameterSpec
{
public:
    using AlgorithmParameterSpec::AlgorithmParameterSpec;
    GCMParameterSpec() = default;
    GCMParameterSpec(int tagLengthBits, const QByteArray &nonce);
};

} // namespace spec

// The cipher streams hold their own references to the stream and the cipher they are made on.
class CipherInputStream : public java::io::InputStream
{
public:
    using InputStream::InputStream;
    CipherInputStream() = default;
    CipherInputStream(const java::io::InputStream &stream, const Cipher &cipher);
};

class CipherOutputStream : public java::io::OutputStream
{
public:
    using OutputStream::OutputStream;
    CipherOutputStream() = default;
    // close() completes the cipher operation and writes its final output to the stream.
    CipherOutputStream(const java::io::OutputStream &stream, const Cipher &cipher);
};

} // namespace crypto
} // namespace javax

} // namespace Arcavel

#endif // ARCAVEL_JAVAOBJECTS_P_H
