// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "javaobjects_p.h"

#include "jobs/logging_p.h"

#include <QStringList>

#include <atomic>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

namespace Arcavel {

using java::lang::Object;

namespace {

// A new Java byte array holding a copy of bytes, owned by the result. Invalid when the array
// cannot be made; then the allocation's exception is still pending.
JniObject toJavaByteArray(const QByteArray &bytes)
{
    JniEnvironment env;
    const jsize size = bytes.size();
    const jbyteArray array = env->NewByteArray(size);
    if (!array)
        return JniObject();
    const JniObject owner = JniObject::fromLocalRef(array);
    if (owner.isValid())
        env->SetByteArrayRegion(owner.object<jbyteArray>(), 0, size,
                                reinterpret_cast<const jbyte *>(bytes.constData()));
    return owner;
}

// A copy of the bytes of a Java byte array; null for an invalid array or when its elements
// cannot be had.
QByteArray fromJavaByteArray(const JniObject &owner)
{
    if (!owner.isValid())
        return QByteArray();
    const jbyteArray array = owner.object<jbyteArray>();
    JniEnvironment env;
    jbyte *const elements = env->GetByteArrayElements(array, nullptr);
    if (!elements) {
        Object::handleExceptions();
        return QByteArray();
    }
    const jsize size = env->GetArrayLength(array);
    const QByteArray bytes(reinterpret_cast<const char *>(elements), size);
    env->ReleaseByteArrayElements(array, elements, JNI_ABORT);
    return bytes;
}

// Overwrites a Java byte array with zeros, so that key or plaintext bytes do not linger in the
// Java heap until the array is collected.
void overwrite(const JniObject &owner)
{
    if (!owner.isValid())
        return;
    const jbyteArray array = owner.object<jbyteArray>();
    JniEnvironment env;
    const jsize size = env->GetArrayLength(array);
    if (size == 0)
        return;
    void *const elements = env->GetPrimitiveArrayCritical(array, nullptr);
    if (!elements) {
        Object::handleExceptions();
        return;
    }
    std::memset(elements, 0, size_t(size));
    env->ReleasePrimitiveArrayCritical(array, elements, 0);
}

// A Java copy of bytes that is overwritten when it goes. Invalid when the array could not be
// made; the allocation's exception is cleared then.
class WipedJavaBytes
{
public:
    explicit WipedJavaBytes(const QByteArray &bytes) : m_array(toJavaByteArray(bytes))
    {
        if (!m_array.isValid())
            Object::handleExceptions();
    }
    ~WipedJavaBytes() { overwrite(m_array); }
    WipedJavaBytes(const WipedJavaBytes &) = delete;
    WipedJavaBytes &operator=(const WipedJavaBytes &) = delete;

    bool isValid() const { return m_array.isValid(); }
    const JniObject &array() const { return m_array; }

private:
    JniObject m_array;
};

// Arguments in the form JNI takes them. A string's Java copy is a temporary that lives until
// the end of the full expression making the call.
JniObject hold(const QString &string)
{
    return JniObject::fromString(string);
}

const JniObject &hold(const JniObject &object)
{
    return object;
}

jint hold(int value)
{
    return value;
}

jobject raw(const JniObject &object)
{
    return object.object();
}

jint raw(jint value)
{
    return value;
}

// One Java call followed at once by the exception test: the call's result, or nothing when
// an exception was pending. `call` gets the arguments in their JNI form; their Java copies
// live until the operation returns, so that nothing but the test reaches Java after the call.
// Void calls return true from `call`.
template<typename Call, typename... Args>
auto tested(Call call, const Args &...args)
{
    const auto held = std::make_tuple(hold(args)...);
    auto result = std::apply([&](const auto &...java) { return call(raw(java)...); }, held);
    using Result = decltype(result);
    if (!Object::handleExceptions())
        return std::optional<Result>();
    return std::optional<Result>(std::move(result));
}

// The same for a call on self's Java object; nothing, without calling Java, when there is none.
template<typename Call, typename... Args>
auto testedOn(const JniObject &self, Call call, const Args &...args)
        -> decltype(tested(call, args...))
{
    if (!self.isValid())
        return std::nullopt;
    return tested(call, args...);
}

template<typename Result>
Result wrap(const std::optional<JniObject> &result)
{
    return Result(result.value_or(JniObject()));
}

template<typename Result, typename... Args>
Result
objectMethod(const JniObject &self, const char *method, const char *signature, const Args &...args)
{
    return wrap<Result>(testedOn(
            self, [&](auto... java) { return self.callObjectMethod(method, signature, java...); },
            args...));
}

template<typename... Args>
bool voidMethod(const JniObject &self, const char *method, const char *signature,
                const Args &...args)
{
    return testedOn(
                   self,
                   [&](auto... java) {
                       self.callMethod<void>(method, signature, java...);
                       return true;
                   },
                   args...)
            .has_value();
}

// A void Java method without arguments, through the typed call.
bool voidMethod(const JniObject &self, const char *method)
{
    return testedOn(self,
                    [&] {
                        self.callMethod<void>(method);
                        return true;
                    })
            .has_value();
}

// A void Java method whose one argument is a Java copy of bytes.
bool voidMethodOnBytes(const JniObject &self, const char *method, const QByteArray &bytes)
{
    if (!self.isValid())
        return false;
    const JniObject array = toJavaByteArray(bytes);
    if (!array.isValid()) {
        Object::handleExceptions();
        return false;
    }
    return voidMethod(self, method, "([B)V", array);
}

template<typename Result, typename... Args>
Result staticObjectMethod(const char *className, const char *method, const char *signature,
                          const Args &...args)
{
    return wrap<Result>(tested(
            [&](auto... java) {
                return JniObject::callStaticObjectMethod(className, method, signature, java...);
            },
            args...));
}

// Runs a Java constructor. The result is whatever the construction gave, invalid when it
// failed; the exception test only clears what the failure left pending. (Not "construct":
// in the wrappers' constructors that would name Qt 6's QJniObject::construct.)
template<typename... Args>
JniObject newJavaObject(const char *className, const char *signature, const Args &...args)
{
    const auto held = std::make_tuple(hold(args)...);
    const JniObject object = std::apply(
            [&](const auto &...java) { return JniObject(className, signature, raw(java)...); },
            held);
    Object::handleExceptions();
    return object;
}

// The same for the Java constructor without arguments.
JniObject newJavaObject(const char *className)
{
    JniObject object(className);
    Object::handleExceptions();
    return object;
}

// No exception test after the Java constructor: its caller builds a cipher stream on it at
// once, and that constructor tests. Only a failed copy of the bytes is cleared here, so that
// no call reaches Java with the allocation's exception pending.
JniObject byteArrayInputStream(const QByteArray &bytes)
{
    const JniObject array = toJavaByteArray(bytes);
    if (!array.isValid()) {
        Object::handleExceptions();
        return JniObject();
    }
    return JniObject("java/io/ByteArrayInputStream", "([B)V", array.object());
}

} // namespace

namespace {

// Clears what a call made while describing an exception left pending (with Qt 5).
void clearPending(JniEnvironment &env)
{
    if (env->ExceptionCheck())
        env->ExceptionClear();
}

// The exception's class and message, then those of its causes: "A: m; caused by: B: n".
QString exceptionChain(JniEnvironment &env, const JniObject &exception)
{
    QStringList chain;
    JniObject current = exception;
    // A bound, against a chain of causes that loops.
    for (int depth = 0; current.isValid() && depth < 16; ++depth) {
        chain << current.callObjectMethod("toString", "()Ljava/lang/String;").toString();
        clearPending(env);
        current = current.callObjectMethod("getCause", "()Ljava/lang/Throwable;");
        clearPending(env);
    }
    return chain.join(QLatin1String("; caused by: "));
}

// Java's own stack trace of the exception and its causes.
QString stackTrace(JniEnvironment &env, const JniObject &exception)
{
    const JniObject writer("java/io/StringWriter");
    clearPending(env);
    const JniObject printer("java/io/PrintWriter", "(Ljava/io/Writer;)V", writer.object());
    clearPending(env);
    if (!writer.isValid() || !printer.isValid())
        return QString();
    exception.callMethod<void>("printStackTrace", "(Ljava/io/PrintWriter;)V", printer.object());
    clearPending(env);
    QString trace = writer.callObjectMethod("toString", "()Ljava/lang/String;").toString();
    clearPending(env);
    while (trace.endsWith(QLatin1Char('\n')) || trace.endsWith(QLatin1Char('\r')))
        trace.chop(1);
    return trace;
}

} // namespace

// The exception goes to Qt's message log rather than to the VM's printer on standard error, so
// that logging rules and message handlers see it; on Android Qt passes it on to logcat.
bool Object::handleExceptions()
{
    JniEnvironment env;
    if (!env->ExceptionCheck())
        return true;
    const jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    if (!thrown)
        return false;
    const JniObject exception = JniObject::fromLocalRef(thrown);
    if (lcJava().isWarningEnabled())
        qCWarning(lcJava, "%s", qUtf8Printable(exceptionChain(env, exception)));
    if (lcJava().isDebugEnabled())
        qCDebug(lcJava, "%s", qUtf8Printable(stackTrace(env, exception)));
    return false;
}

namespace java {
namespace math {

BigInteger &BigInteger::ONE = *new BigInteger;

int BigInteger::bitLength() const
{
    return testedOn(*this, [&] { return callMethod<jint>("bitLength"); }).value_or(-1);
}

} // namespace math

namespace util {

int Calendar::YEAR = 0;

Calendar Calendar::getInstance()
{
    return staticObjectMethod<Calendar>("java/util/Calendar", "getInstance",
                                        "()Ljava/util/Calendar;");
}

bool Calendar::add(int field, int amount) const
{
    return voidMethod(*this, "add", "(II)V", field, amount);
}

Date Calendar::getTime() const
{
    return objectMethod<Date>(*this, "getTime", "()Ljava/util/Date;");
}

Locale Locale::english()
{
    return wrap<Locale>(tested([] {
        return JniObject::getStaticObjectField("java/util/Locale", "ENGLISH", "Ljava/util/Locale;");
    }));
}

Locale Locale::getDefault()
{
    return staticObjectMethod<Locale>("java/util/Locale", "getDefault", "()Ljava/util/Locale;");
}

bool Locale::setDefault(const Locale &locale)
{
    return tested(
                   [](jobject java) {
                       JniObject::callStaticMethod<void>("java/util/Locale", "setDefault",
                                                         "(Ljava/util/Locale;)V", java);
                       return true;
                   },
                   locale)
            .has_value();
}

} // namespace util

namespace security {

KeyStore KeyStore::getInstance(const QString &type)
{
    return staticObjectMethod<KeyStore>("java/security/KeyStore", "getInstance",
                                        "(Ljava/lang/String;)Ljava/security/KeyStore;", type);
}

bool KeyStore::load(const LoadStoreParameter &parameter) const
{
    return voidMethod(*this, "load", "(Ljava/security/KeyStore$LoadStoreParameter;)V", parameter);
}

bool KeyStore::containsAlias(const QString &alias, bool *failed) const
{
    const std::optional<jboolean> contains = testedOn(
            *this,
            [&](jobject java) {
                return callMethod<jboolean>("containsAlias", "(Ljava/lang/String;)Z", java);
            },
            alias);
    if (failed)
        *failed = !contains;
    return contains.value_or(JNI_FALSE) != JNI_FALSE;
}

KeyStore::Entry
KeyStore::getEntry(const QString &alias, const ProtectionParameter &protection) const
{
    return objectMethod<Entry>(*this, "getEntry",
                               "(Ljava/lang/String;Ljava/security/KeyStore$ProtectionParameter;)"
                               "Ljava/security/KeyStore$Entry;",
                               alias, protection);
}

bool KeyStore::deleteEntry(const QString &alias) const
{
    return voidMethod(*this, "deleteEntry", "(Ljava/lang/String;)V", alias);
}

javax::security::cert::Certificate KeyStore::PrivateKeyEntry::getCertificate() const
{
    return objectMethod<javax::security::cert::Certificate>(*this, "getCertificate",
                                                            "()Ljava/security/cert/Certificate;");
}

PrivateKey KeyStore::PrivateKeyEntry::getPrivateKey() const
{
    return objectMethod<PrivateKey>(*this, "getPrivateKey", "()Ljava/security/PrivateKey;");
}

KeyPairGenerator KeyPairGenerator::getInstance(const QString &algorithm, const QString &provider)
{
    return staticObjectMethod<KeyPairGenerator>(
            "java/security/KeyPairGenerator", "getInstance",
            "(Ljava/lang/String;Ljava/lang/String;)Ljava/security/KeyPairGenerator;", algorithm,
            provider);
}

bool KeyPairGenerator::initialize(const spec::AlgorithmParameterSpec &parameters) const
{
    return voidMethod(*this, "initialize", "(Ljava/security/spec/AlgorithmParameterSpec;)V",
                      parameters);
}

KeyPair KeyPairGenerator::generateKeyPair() const
{
    return objectMethod<KeyPair>(*this, "generateKeyPair", "()Ljava/security/KeyPair;");
}

SecureRandom::SecureRandom() : Object(newJavaObject("java/security/SecureRandom")) { }

bool SecureRandom::nextBytes(QByteArray &bytes) const
{
    if (!isValid())
        return false;
    const WipedJavaBytes random(QByteArray(bytes.size(), '\0'));
    if (!random.isValid() || !voidMethod(*this, "nextBytes", "([B)V", random.array()))
        return false;
    if (!bytes.isEmpty()) {
        JniEnvironment env;
        env->GetByteArrayRegion(random.array().object<jbyteArray>(), 0, bytes.size(),
                                reinterpret_cast<jbyte *>(bytes.data()));
    }
    return true;
}

namespace interfaces {

math::BigInteger RSAKey::getModulus() const
{
    return objectMethod<math::BigInteger>(*this, "getModulus", "()Ljava/math/BigInteger;");
}

} // namespace interfaces

} // namespace security

namespace io {

int InputStream::read(bool *failed) const
{
    const std::optional<jint> value = testedOn(*this, [&] { return callMethod<jint>("read"); });
    if (failed)
        *failed = !value;
    return value.value_or(-1);
}

int InputStream::read(char *data, int size, bool *failed) const
{
    if (failed)
        *failed = true;
    if (!isValid() || size < 0)
        return -1;
    const WipedJavaBytes buffer(QByteArray(size, '\0'));
    if (!buffer.isValid())
        return -1;
    const std::optional<jint> count = testedOn(
            *this, [&](jobject array) { return callMethod<jint>("read", "([B)I", array); },
            buffer.array());
    if (!count)
        return -1;
    if (failed)
        *failed = false;
    if (*count <= 0)
        return *count < 0 ? -1 : 0;
    const jint taken = qMin<jint>(*count, size);
    JniEnvironment env;
    env->GetByteArrayRegion(buffer.array().object<jbyteArray>(), 0, taken,
                            reinterpret_cast<jbyte *>(data));
    return taken;
}

bool OutputStream::write(const QByteArray &bytes) const
{
    return voidMethodOnBytes(*this, "write", bytes);
}

bool OutputStream::flush() const
{
    return voidMethod(*this, "flush");
}

bool OutputStream::close() const
{
    return voidMethod(*this, "close");
}

ByteArrayInputStream::ByteArrayInputStream(const QByteArray &bytes)
    : InputStream(byteArrayInputStream(bytes))
{ }

ByteArrayOutputStream::ByteArrayOutputStream()
    : OutputStream(newJavaObject("java/io/ByteArrayOutputStream"))
{ }

QByteArray ByteArrayOutputStream::toByteArray() const
{
    return fromJavaByteArray(testedOn(*this, [&] {
                                 return callObjectMethod<jbyteArray>("toByteArray");
                             }).value_or(JniObject()));
}

} // namespace io
} // namespace java

namespace javax {
namespace security {
namespace cert {

java::security::PublicKey Certificate::getPublicKey() const
{
    return objectMethod<java::security::PublicKey>(*this, "getPublicKey",
                                                   "()Ljava/security/PublicKey;");
}

} // namespace cert

namespace auth {
namespace x500 {

X500Principal::X500Principal(const QString &name)
    : Object(newJavaObject("javax/security/auth/x500/X500Principal", "(Ljava/lang/String;)V", name))
{ }

} // namespace x500
} // namespace auth
} // namespace security

namespace crypto {

int Cipher::DECRYPT_MODE = 0;
int Cipher::ENCRYPT_MODE = 0;

Cipher Cipher::getInstance(const QString &transformation)
{
    return staticObjectMethod<Cipher>("javax/crypto/Cipher", "getInstance",
                                      "(Ljava/lang/String;)Ljavax/crypto/Cipher;", transformation);
}

bool Cipher::init(int mode, const java::security::Key &key) const
{
    return voidMethod(*this, "init", "(ILjava/security/Key;)V", mode, key);
}

bool Cipher::init(int mode, const java::security::Key &key,
                  const java::security::spec::AlgorithmParameterSpec &parameters) const
{
    return voidMethod(*this, "init",
                      "(ILjava/security/Key;Ljava/security/spec/AlgorithmParameterSpec;)V", mode,
                      key, parameters);
}

bool Cipher::updateAAD(const QByteArray &bytes) const
{
    return voidMethodOnBytes(*this, "updateAAD", bytes);
}

QByteArray Cipher::doFinal(const QByteArray &input) const
{
    if (!isValid())
        return QByteArray();
    const WipedJavaBytes in(input);
    if (!in.isValid())
        return QByteArray();
    const std::optional<JniObject> out = tested(
            [&](jobject java) { return callObjectMethod("doFinal", "([B)[B", java); }, in.array());
    if (!out)
        return QByteArray();
    const QByteArray bytes = fromJavaByteArray(*out);
    overwrite(*out);
    return bytes;
}

namespace spec {

namespace {

JniObject secretKeySpec(const QByteArray &key, const QString &algorithm)
{
    const WipedJavaBytes bytes(key);
    if (!bytes.isValid())
        return JniObject();
    return newJavaObject("javax/crypto/spec/SecretKeySpec", "([BLjava/lang/String;)V",
                         bytes.array(), algorithm);
}

JniObject gcmParameterSpec(int tagLengthBits, const QByteArray &nonce)
{
    const JniObject array = toJavaByteArray(nonce);
    if (!array.isValid()) {
        Object::handleExceptions();
        return JniObject();
    }
    return newJavaObject("javax/crypto/spec/GCMParameterSpec", "(I[B)V", tagLengthBits, array);
}

} // namespace

SecretKeySpec::SecretKeySpec(const QByteArray &key, const QString &algorithm)
    : Key(secretKeySpec(key, algorithm))
{ }

GCMParameterSpec::GCMParameterSpec(int tagLengthBits, const QByteArray &nonce)
    : AlgorithmParameterSpec(gcmParameterSpec(tagLengthBits, nonce))
{ }

} // namespace spec

CipherInputStream::CipherInputStream(const java::io::InputStream &stream, const Cipher &cipher)
    : InputStream(newJavaObject("javax/crypto/CipherInputStream",
                                "(Ljava/io/InputStream;Ljavax/crypto/Cipher;)V", stream, cipher))
{ }

CipherOutputStream::CipherOutputStream(const java::io::OutputStream &stream, const Cipher &cipher)
    : OutputStream(newJavaObject("javax/crypto/CipherOutputStream",
                                 "(Ljava/io/OutputStream;Ljavax/crypto/Cipher;)V", stream, cipher))
{ }

} // namespace crypto
} // namespace javax

namespace android {
namespace os {

int Build::VERSION::sdkInt()
{
    static std::atomic<int> s_level {0};
    int level = s_level.load();
    if (level > 0)
        return level;
    level = tested([] {
                return JniObject::getStaticField<jint>("android/os/Build$VERSION", "SDK_INT");
            }).value_or(0);
    if (level > 0)
        s_level.store(level);
    return level;
}

} // namespace os

namespace security {

KeyPairGeneratorSpec::Builder::Builder(const content::Context &context)
    : Object(newJavaObject("android/security/KeyPairGeneratorSpec$Builder",
                           "(Landroid/content/Context;)V", context))
{ }

using Builder = KeyPairGeneratorSpec::Builder;

Builder Builder::setAlias(const QString &alias) const
{
    return objectMethod<Builder>(
            *this, "setAlias",
            "(Ljava/lang/String;)Landroid/security/KeyPairGeneratorSpec$Builder;", alias);
}

Builder Builder::setSubject(const javax::security::auth::x500::X500Principal &subject) const
{
    return objectMethod<Builder>(*this, "setSubject",
                                 "(Ljavax/security/auth/x500/X500Principal;)"
                                 "Landroid/security/KeyPairGeneratorSpec$Builder;",
                                 subject);
}

Builder Builder::setSerialNumber(const java::math::BigInteger &serialNumber) const
{
    return objectMethod<Builder>(
            *this, "setSerialNumber",
            "(Ljava/math/BigInteger;)Landroid/security/KeyPairGeneratorSpec$Builder;",
            serialNumber);
}

Builder Builder::setStartDate(const java::util::Date &date) const
{
    return objectMethod<Builder>(
            *this, "setStartDate",
            "(Ljava/util/Date;)Landroid/security/KeyPairGeneratorSpec$Builder;", date);
}

Builder Builder::setEndDate(const java::util::Date &date) const
{
    return objectMethod<Builder>(
            *this, "setEndDate",
            "(Ljava/util/Date;)Landroid/security/KeyPairGeneratorSpec$Builder;", date);
}

KeyPairGeneratorSpec Builder::build() const
{
    return objectMethod<KeyPairGeneratorSpec>(*this, "build",
                                              "()Landroid/security/KeyPairGeneratorSpec;");
}

} // namespace security
} // namespace android

namespace {

// The load-time initialiser: copies four Java constants into the bridge's static members. The reads
// are not tested; the values are never read again. Nothing releases them at exit: a worker thread
// left running then (a key-store call that has not returned) may still use them, and the VM's
// references go with the process.
struct JavaConstants
{
    JavaConstants()
    {
        java::math::BigInteger::ONE = java::math::BigInteger(JniObject::getStaticObjectField(
                "java/math/BigInteger", "ONE", "Ljava/math/BigInteger;"));
        java::util::Calendar::YEAR = JniObject::getStaticField<jint>("java/util/Calendar", "YEAR");
        javax::crypto::Cipher::DECRYPT_MODE
                = JniObject::getStaticField<jint>("javax/crypto/Cipher", "DECRYPT_MODE");
        javax::crypto::Cipher::ENCRYPT_MODE
                = JniObject::getStaticField<jint>("javax/crypto/Cipher", "ENCRYPT_MODE");
    }
};

const JavaConstants javaConstants;

} // namespace

} // namespace Arcavel
