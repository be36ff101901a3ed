// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "hostcontrol.h"
#include "javaobjects_p.h"

#include <QAndroidJniEnvironment>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace Arcavel;
using android::content::Context;
using android::security::KeyPairGeneratorSpec;
using java::io::ByteArrayInputStream;
using java::io::ByteArrayOutputStream;
using java::io::InputStream;
using java::io::OutputStream;
using java::lang::Object;
using java::math::BigInteger;
using java::security::Key;
using java::security::KeyPairGenerator;
using java::security::KeyStore;
using java::security::PrivateKey;
using java::security::PublicKey;
using java::security::SecureRandom;
using java::security::interfaces::RSAKey;
using java::security::spec::AlgorithmParameterSpec;
using java::util::Calendar;
using java::util::Date;
using java::util::Locale;
using javax::crypto::Cipher;
using javax::crypto::CipherInputStream;
using javax::crypto::CipherOutputStream;
using javax::crypto::spec::GCMParameterSpec;
using javax::crypto::spec::SecretKeySpec;
using javax::security::auth::x500::X500Principal;
using javax::security::cert::Certificate;

// One wrapper operation and whether it gave the value expected of it.
using Check = std::function<bool()>;
// Registers the type with QVariant, which is how Qt Test carries the cells of a data table from
// addColumn<Check>() to QFETCH(Check, check).
Q_DECLARE_METATYPE(Check)

namespace {

// The key store entry that initTestCase() creates and cleanupTestCase() deletes. Tests look the
// key up under this name.
const char alias[] = "bridge-test/entry";
const char subject[] = "CN=Bridge Test, O=Arcavel";
// With a 2048-bit key this padding turns up to 245 bytes (256 less 11 of padding) into one block
// of 256 bytes. The sizes in the RSA tests follow from that.
const char transformation[] = "RSA/ECB/PKCS1Padding";
const char gcm[] = "AES/GCM/NoPadding";

// Asks without clearing, so a test can check what a wrapper call left behind and the exception
// stays pending for the next question. ExceptionCheck is among the few JNI functions allowed while
// an exception is pending.
bool exceptionPending()
{
    QAndroidJniEnvironment env;
    return env->ExceptionCheck();
}

// Returns with the Java exception still pending, which is its purpose: invalidWrappers() runs
// wrapper operations on top of it. The class name takes JNI's slash form, as in
// java/lang/IllegalStateException.
void throwJava(const char *className, const char *message)
{
    QAndroidJniEnvironment env;
    const jclass type = env->FindClass(className);
    env->ThrowNew(type, message);
    env->DeleteLocalRef(type);
}

// A fresh wrapper per call, loaded with a null parameter because a Java KeyStore refuses other
// operations before load(). If loading fails the result is an invalid KeyStore, so the caller's
// next check fails instead of the helper having to report.
KeyStore loadedKeyStore()
{
    const KeyStore keyStore = KeyStore::getInstance(QStringLiteral("AndroidKeyStore"));
    if (!keyStore.load(KeyStore::LoadStoreParameter(nullptr)))
        return KeyStore();
    return keyStore;
}

// Milliseconds since 1970 from a java.util.Date. An exception gives -1 and is left pending; in
// keyStoreEntry() that value lands at the end of 1969, so the date checks there fail.
qint64 millis(const JniObject &date)
{
    const jlong value = date.callMethod<jlong>("getTime");
    return exceptionPending() ? -1 : value;
}

// Makes a new cipher per call, so that no state carries over from one direction or test to the
// next. A failed init() yields an invalid Cipher, not one that exists but cannot be used.
Cipher initialisedCipher(int mode, const Key &key)
{
    const Cipher cipher = Cipher::getInstance(transformation);
    return cipher.init(mode, key) ? cipher : Cipher();
}

// Additional data has to be given after init() and before the first input, hence the order of the
// && chain, which also stops at the first failure. The tag of 128 bits adds 16 bytes to the
// ciphertext.
Cipher gcmCipher(int mode, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad)
{
    const Cipher cipher = Cipher::getInstance(gcm);
    const bool ready = cipher.init(mode, SecretKeySpec(key, "AES"), GCMParameterSpec(128, nonce))
            && cipher.updateAAD(aad);
    return ready ? cipher : Cipher();
}

// Collects single bytes until read() gives -1. That value means the end of the data as well as an
// error, so the caller has to look at *failed too. A byte 0xff must arrive as 255: as a signed -1
// it would end the loop early.
QByteArray readAll(const InputStream &stream, bool *failed)
{
    QByteArray bytes;
    for (int value; (value = stream.read(failed)) != -1;) {
        // Text in place of the data makes the caller's QCOMPARE fail and show the odd value.
        if (value < 0 || value > 255)
            return "read() gave " + QByteArray::number(value);
        bytes.append(char(value));
    }
    return bytes;
}

// The same through read(byte[]), chunk bytes per call; the bytes of the buffer past what a call
// read must stay as they were.
QByteArray readAllInChunks(const InputStream &stream, int chunk, bool *failed)
{
    QByteArray bytes;
    // One byte more than is offered to read(): the '#' at index chunk is a sentinel that changes
    // if a call writes past its limit.
    QByteArray buffer(chunk + 1, '#');
    for (int count; (count = stream.read(buffer.data(), chunk, failed)) != -1;) {
        if (count < 0 || count > chunk || buffer.at(chunk) != '#')
            return "read(byte[]) gave " + QByteArray::number(count);
        bytes.append(buffer.constData(), count);
        // Without this a stream that keeps giving 0 would loop forever, since the loop ends at -1.
        if (count == 0)
            return "read(byte[]) read nothing";
    }
    return bytes;
}

// The values 0 to 255 in order: zeros, which would cut a C string short, and bytes from 128 up,
// which are negative as Java bytes. Repeating the result gives larger payloads of a known size.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

// A Java output stream whose flush() and close() throw: buffered bytes over a closed file.
OutputStream brokenFileStream(const QString &path)
{
    // The constructor creates the file at path, so the directory has to exist. It is closed before
    // being wrapped, and the buffer on top knows nothing of that.
    const JniObject file("java/io/FileOutputStream", "(Ljava/lang/String;)V",
                         JniObject::fromString(path).object());
    file.callMethod<void>("close");
    if (exceptionPending())
        return OutputStream();
    const OutputStream stream(
            JniObject("java/io/BufferedOutputStream", "(Ljava/io/OutputStream;)V", file.object()));
    // The 7 bytes fit into the buffer, so this write succeeds without touching the closed file.
    // They fail when flush() or close() tries to pass them on, which is what the two rows of
    // javaThrows_data() need.
    return stream.write("pending") ? stream : OutputStream();
}

} // namespace

// Exercises the C++ wrappers of Java classes against a running Java VM. initTestCase() makes one
// RSA key pair in the Android key store and keeps its two keys as members; the tests encrypt,
// decrypt and inspect with them, and cleanupTestCase() deletes the entry. Qt Test runs cleanup()
// after each test row, which clears pending exceptions and resets HostControl. A recurring pattern
// is to check both the value a wrapper returns and that no Java exception is left pending.
class tst_JavaObjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // Qt Test calls the slots by name and in this order. A slot ending in _data fills the table
    // for the slot of the same name, which then runs once per row.
    void loadTimeConstants();
    void handleExceptions_data();
    void handleExceptions();
    void handleExceptionsSilenced();
    void missingMemberLogged_data();
    void missingMemberLogged();
    void byteArrays_data();
    void byteArrays();
    void keyStoreEntry();
    void cipherRoundTrip_data();
    void cipherRoundTrip();
    void secureRandom();
    void rsaModulus();
    void rsaDoFinal();
    void gcmRoundTrip_data();
    void gcmRoundTrip();
    void javaThrows_data();
    void javaThrows();
    void invalidWrappers_data();
    void invalidWrappers();
    void defaultLocale();
    void sdkIntReadOnce();

private:
    // Both keys are read back from the stored entry by initTestCase(). Tests use them without
    // checking them again, because a failing initTestCase() keeps the tests from running.
    PublicKey m_publicKey;
    PrivateKey m_privateKey;
    // Holds the file behind brokenFileStream() and is removed with the test object.
    QTemporaryDir m_dir;
};

// One key pair made through the whole generation chain serves every test.
void tst_JavaObjects::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Removes an entry that an interrupted run may have left. On a clean device there is none, so
    // deleting an absent alias has to count as success.
    QVERIFY(loadedKeyStore().deleteEntry(alias));

    // Two separate calendars, because add() changes the Java object in place: with a single one
    // the start date would move by 99 years as well.
    const Calendar start = Calendar::getInstance();
    const Calendar end = Calendar::getInstance();
    QVERIFY(start.isValid() && end.isValid());
    QVERIFY(end.add(Calendar::YEAR, 99));

    const Context context(androidActivity());
    QVERIFY(context.isValid());
    // Each setter hands back a builder for the next call. A failed step gives an invalid builder,
    // on which the later steps fail too, so the one isValid() after build() covers the whole
    // chain. No key size is set; the tests count on the generator's default of 2048 bits.
    const KeyPairGeneratorSpec parameters = KeyPairGeneratorSpec::Builder(context)
                                                    .setAlias(alias)
                                                    .setSubject(X500Principal(QString(subject)))
                                                    .setSerialNumber(BigInteger::ONE)
                                                    .setStartDate(start.getTime())
                                                    .setEndDate(end.getTime())
                                                    .build();
    QVERIFY(parameters.isValid());

    const KeyPairGenerator generator = KeyPairGenerator::getInstance("RSA", "AndroidKeyStore");
    QVERIFY(generator.isValid());
    QVERIFY(generator.initialize(parameters));
    QVERIFY(generator.generateKeyPair().isValid());

    // Goes through a newly loaded key store instead of using the pair just returned, so that the
    // tests work on what was really stored under the alias.
    const KeyStore::PrivateKeyEntry entry(
            loadedKeyStore().getEntry(alias, KeyStore::ProtectionParameter(nullptr)));
    QVERIFY(entry.isValid());
    m_privateKey = entry.getPrivateKey();
    m_publicKey = entry.getCertificate().getPublicKey();
    QVERIFY(m_privateKey.isValid());
    QVERIFY(m_publicKey.isValid());
}

void tst_JavaObjects::cleanupTestCase()
{
    // The deletion is checked twice: through the key store that did it, and through a newly loaded
    // one, which shows that the entry is gone from the store and not just from this object.
    const KeyStore keyStore = loadedKeyStore();
    QVERIFY(keyStore.deleteEntry(alias));
    QVERIFY(!keyStore.containsAlias(alias));
    QVERIFY(!exceptionPending());
    QVERIFY(!loadedKeyStore().containsAlias(alias));
}

// A failing test must leave neither an exception nor an armed fault behind.
void tst_JavaObjects::cleanup()
{
    QAndroidJniEnvironment env;
    // Qt Test calls this after each row, and invalidWrappers() calls it in the middle of a test.
    // It therefore has to work with and without a pending exception, and more than once in a row.
    if (env->ExceptionCheck())
        env->ExceptionClear();
    HostControl::reset();
}

void tst_JavaObjects::loadTimeConstants()
{
    // BigInteger::ONE is a Java object held in a static, so it has to be valid before it is used.
    // The integers must equal the constants of java.util.Calendar and javax.crypto.Cipher, since
    // they are passed to Java as they are.
    QVERIFY(BigInteger::ONE.isValid());
    QCOMPARE(BigInteger::ONE.toString(), QStringLiteral("1"));
    QCOMPARE(Calendar::YEAR, 1);
    QCOMPARE(Cipher::ENCRYPT_MODE, 1);
    QCOMPARE(Cipher::DECRYPT_MODE, 2);
}

namespace {

// Owns copies of its strings. The category in a QMessageLogContext is a bare pointer, which is not
// to be relied on after the handler returns.
struct LogMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};

// Where keepMessage() stores what it gets. A Qt message handler is a plain function without a
// context argument, so the list of the living CapturedLog has to be reached through this pointer.
// It is null at other times.
QList<LogMessage> *s_log = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    s_log->append({type, QByteArray(context.category), text});
}

// What Qt's message log receives while it lives, instead of the test log.
class CapturedLog
{
public:
    // One capture at a time: the destructor sets s_log to null rather than back to an earlier
    // list, so an outer capture would lose its target when a nested one ended.
    CapturedLog() : m_previous(qInstallMessageHandler(keepMessage)) { s_log = &messages; }
    ~CapturedLog()
    {
        // The old handler goes back first. In the other order a message arriving in between would
        // reach keepMessage() with a null s_log.
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    Q_DISABLE_COPY(CapturedLog)

    QList<LogMessage> messages;

private:
    // The handler found at construction, normally Qt Test's own, which the destructor puts back.
    QtMessageHandler m_previous;
};

// Leaves pending an IllegalStateException with the message, caused by an IOException with the
// message "inner cause", when withCause.
void throwWithCause(const char *message, bool withCause)
{
    QAndroidJniEnvironment env;
    // Stays null without a cause. Throwable's constructor takes a null cause to mean that there is
    // none, so one constructor serves both cases.
    jobject cause = nullptr;
    if (withCause) {
        const jclass ioException = env->FindClass("java/io/IOException");
        const jmethodID make = env->GetMethodID(ioException, "<init>", "(Ljava/lang/String;)V");
        const jstring text = env->NewStringUTF("inner cause");
        cause = env->NewObject(ioException, make, text);
        env->DeleteLocalRef(text);
        env->DeleteLocalRef(ioException);
    }
    const jclass type = env->FindClass("java/lang/IllegalStateException");
    const jmethodID make
            = env->GetMethodID(type, "<init>", "(Ljava/lang/String;Ljava/lang/Throwable;)V");
    const jstring text = env->NewStringUTF(message);
    const auto thrown = static_cast<jthrowable>(env->NewObject(type, make, text, cause));
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(type);
    if (cause)
        env->DeleteLocalRef(cause);
    // Raised last, after the objects have been made, because FindClass, NewObject and the like
    // must not be called with an exception pending. DeleteLocalRef is still allowed, and the VM
    // keeps its own hold on the exception when the local reference goes.
    env->Throw(thrown);
    env->DeleteLocalRef(thrown);
}

} // namespace

void tst_JavaObjects::handleExceptions_data()
{
    QTest::addColumn<bool>("withCause");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("description");

    const QString outer
            = QStringLiteral("java.lang.IllegalStateException: marker of the bridge test");
    QTest::newRow("exception") << false << false << outer;
    QTest::newRow("exception and cause")
            << true << false
            << outer + QStringLiteral("; caused by: java.io.IOException: inner cause");
    // Expects the same warning text as the row before. The debug level adds a second message and
    // must not alter the first.
    QTest::newRow("stack trace at debug level")
            << true << true
            << outer + QStringLiteral("; caused by: java.io.IOException: inner cause");
}

// The pending exception is cleared, reported as false, and described through Qt's message log in
// the category arcavel.java: class and message of it and its causes as a warning, Java's stack
// trace as a debug message when that is enabled.
void tst_JavaObjects::handleExceptions()
{
    QFETCH(bool, withCause);
    QFETCH(bool, debug);
    QFETCH(QString, description);
    // With nothing pending the answer is true. This also shows that the test starts without an
    // exception left over from before.
    QVERIFY(Object::handleExceptions());

    QLoggingCategory::setFilterRules(debug ? QStringLiteral("arcavel.java.debug=true") : QString());
    // QVERIFY and QCOMPARE leave the function when they fail, so the rules are reset by a guard
    // and not by a last statement. Otherwise a failure here would change the logging of later
    // tests.
    const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    bool result = true;
    QList<LogMessage> messages;
    {
        // The inner block bounds the capture: the messages are copied out before log is destroyed,
        // and the checks below run with the usual handler back in place.
        CapturedLog log;
        throwWithCause("marker of the bridge test", withCause);
        QVERIFY(exceptionPending());
        result = Object::handleExceptions();
        messages = log.messages;
    }

    QVERIFY(!result);
    QVERIFY(!exceptionPending());
    // Has to come before the checks by index: at(1) is valid only when the trace was logged, and a
    // missing message should be a failed comparison, not an assertion in QList.
    QCOMPARE(messages.size(), debug ? 2 : 1);
    QCOMPARE(messages.at(0).type, QtWarningMsg);
    QCOMPARE(messages.at(0).category, QByteArray("arcavel.java"));
    QCOMPARE(messages.at(0).text, description);
    if (debug) {
        QCOMPARE(messages.at(1).type, QtDebugMsg);
        QCOMPARE(messages.at(1).category, QByteArray("arcavel.java"));
        const QString &trace = messages.at(1).text;
        // Made in native code, the exceptions have no Java frames to list: Java's own lines.
        QVERIFY2(trace.startsWith(QStringLiteral(
                         "java.lang.IllegalStateException: marker of the bridge test\n")),
                 qPrintable(trace));
        QVERIFY2(trace.contains(QStringLiteral("\nCaused by: java.io.IOException: inner cause")),
                 qPrintable(trace));
    }
    // The first call consumed the exception, so a second one finds nothing and gives true again.
    QVERIFY(Object::handleExceptions());
}

// Logging rules silence the description; the exception is still cleared and reported.
void tst_JavaObjects::handleExceptionsSilenced()
{
    // The wildcard covers arcavel.java, warnings included, so the list must stay empty although an
    // exception with a cause is handled.
    QLoggingCategory::setFilterRules(QStringLiteral("arcavel.*=false"));
    const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    CapturedLog log;
    throwWithCause("silenced", true);
    QVERIFY(!Object::handleExceptions());
    QVERIFY(!exceptionPending());
    QCOMPARE(log.messages.size(), 0);
}

// A void or int call whose method (or static method's class) is missing fails, and its error is
// described in arcavel.java, naming what is missing, as a Java exception of the call would be.
void tst_JavaObjects::missingMemberLogged_data()
{
    // A check returns true when the call failed as expected. The other two columns are the start
    // of the logged text and a name that must occur in it.
    QTest::addColumn<Check>("check");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("missing");
    const QString noMethod = QStringLiteral("java.lang.NoSuchMethodError: ");
    // A wrapper takes the Java object it is given without checking its class. Around a
    // java.lang.String the lookup of nextBytes therefore fails in JNI, which raises
    // NoSuchMethodError.
    QTest::newRow("void call") << Check([] {
        QByteArray bytes("unchanged");
        return !SecureRandom(JniObject::fromString("not a generator")).nextBytes(bytes);
    }) << noMethod << QStringLiteral("nextBytes");
    QTest::newRow("int call") << Check([] {
        return BigInteger(JniObject::fromString("1")).bitLength() == -1;
    }) << noMethod << QStringLiteral("bitLength");
    // This row and the next call JniObject directly, so they have to run handleExceptions()
    // themselves; false from it means that an error was pending.
    QTest::newRow("static void call") << Check([] {
        JniObject::callStaticMethod<void>("java/util/Locale", "noSuchMethod", "()V");
        return !Object::handleExceptions();
    }) << noMethod << QStringLiteral("noSuchMethod");
    QTest::newRow("static int call, missing class") << Check([] {
        return JniObject::callStaticMethod<jint>("no/such/Class", "f", "()I") == 0
                && !Object::handleExceptions();
    }) << QStringLiteral("java.lang.NoClassDefFoundError: ")
                                                    << QStringLiteral("no/such/Class");
}

void tst_JavaObjects::missingMemberLogged()
{
    QFETCH(Check, check);
    QFETCH(QString, error);
    QFETCH(QString, missing);
    bool failed = false;
    QList<LogMessage> messages;
    {
        CapturedLog log;
        failed = check();
        messages = log.messages;
    }
    QVERIFY(failed);
    QVERIFY(!exceptionPending());
    QStringList described;
    for (const LogMessage &message : qAsConst(messages)) {
        // Messages of other categories or levels may arrive during the capture and are passed
        // over. What counts is that the error is described exactly once.
        if (message.category == "arcavel.java" && message.type == QtWarningMsg)
            described << message.text;
    }
    QCOMPARE(described.size(), 1);
    QVERIFY2(described.at(0).startsWith(error) && described.at(0).contains(missing),
             qPrintable(described.at(0)));
}

void tst_JavaObjects::byteArrays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("null") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("zero byte") << QByteArray(1, '\0');
    // The length is needed: without it the constructor would stop at the first zero, here the
    // first byte, and give an empty array.
    QTest::newRow("embedded zeros") << QByteArray("\0a\0\0b\0", 6);
    QTest::newRow("all byte values") << allByteValues();
    QTest::newRow("64 KiB") << allByteValues().repeated(256);
}

// Both conversions, through the Java byte-array streams.
void tst_JavaObjects::byteArrays()
{
    QFETCH(QByteArray, bytes);

    const ByteArrayOutputStream output;
    QVERIFY(output.isValid());
    // A stream that has collected nothing gives an empty array that is not null, because null is
    // what toByteArray() returns on failure. QCOMPARE treats null and empty as equal, hence the
    // separate isNull() checks.
    const QByteArray nothing = output.toByteArray();
    QVERIFY(!nothing.isNull());
    QVERIFY(nothing.isEmpty());
    QVERIFY(output.write(bytes));
    QVERIFY(output.flush());
    const QByteArray collected = output.toByteArray();
    QVERIFY(!collected.isNull());
    QCOMPARE(collected.size(), bytes.size());
    QCOMPARE(collected, bytes);

    const ByteArrayInputStream input(bytes);
    QVERIFY(input.isValid());
    // ByteArrayInputStream counts the bytes still unread, so before the first read this is the
    // full length that reached Java.
    const jint available = input.callMethod<jint>("available");
    QVERIFY(!exceptionPending());
    QCOMPARE(available, jint(bytes.size()));
    // Starts as true so that the check below proves read() sets it to false on success; a flag
    // left alone would be noticed.
    bool failed = true;
    QCOMPARE(readAll(input, &failed), bytes);
    QVERIFY(!failed);
    failed = true;
    QCOMPARE(input.read(&failed), -1);
    QVERIFY(!failed);
    QCOMPARE(input.read(), -1);
    QVERIFY(!exceptionPending());

    // In chunks that do not divide the data, and past its end.
    const ByteArrayInputStream chunked(bytes);
    failed = true;
    // For the 256 byte values the calls give 100, 100, 56 and then -1. The shorter rows fit into
    // one call, and 64 KiB ends with a piece of 36 bytes.
    QCOMPARE(readAllInChunks(chunked, 100, &failed), bytes);
    QVERIFY(!failed);
    // At the end of the data the caller's buffer must be left as it was.
    char unused = '#';
    failed = true;
    QCOMPARE(chunked.read(&unused, 1, &failed), -1);
    QVERIFY(!failed);
    QCOMPARE(unused, '#');
    QVERIFY(!exceptionPending());
}

// What the generation chain put into the entry reaches the key store.
void tst_JavaObjects::keyStoreEntry()
{
    const KeyStore keyStore = loadedKeyStore();
    QVERIFY(keyStore.isValid());
    QVERIFY(keyStore.containsAlias(alias));
    QVERIFY(!keyStore.containsAlias("bridge-test/absent"));
    // An absent entry is an ordinary answer, not an error: the wrapper is invalid but no exception
    // was raised.
    QVERIFY(!keyStore.getEntry("bridge-test/absent", KeyStore::ProtectionParameter()).isValid());
    QVERIFY(!exceptionPending());

    // Copies share the reference: the entry outlives the wrapper it was taken from.
    KeyStore::PrivateKeyEntry entry;
    {
        const KeyStore::Entry original = keyStore.getEntry(alias, KeyStore::ProtectionParameter());
        entry = KeyStore::PrivateKeyEntry(original);
    }
    const Certificate certificate = entry.getCertificate();
    QVERIFY(certificate.isValid());
    QCOMPARE(certificate.callObjectMethod("getSerialNumber", "()Ljava/math/BigInteger;").toString(),
             QStringLiteral("1"));
    const JniObject principal = certificate.callObjectMethod(
            "getSubjectX500Principal", "()Ljavax/security/auth/x500/X500Principal;");
    // Java's equals() compares the names in canonical form, so differences in spacing do not
    // matter. The temporary X500Principal lives until the end of this statement, which keeps its
    // reference valid during the call.
    const bool sameSubject = principal.callMethod<jboolean>(
            "equals", "(Ljava/lang/Object;)Z", X500Principal(QString(subject)).object());
    QVERIFY(!exceptionPending());
    QVERIFY(sameSubject);

    const qint64 notBefore
            = millis(certificate.callObjectMethod("getNotBefore", "()Ljava/util/Date;"));
    const qint64 notAfter
            = millis(certificate.callObjectMethod("getNotAfter", "()Ljava/util/Date;"));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(notBefore);
    // The start date was the clock's time in initTestCase(), so a day either way leaves ample room
    // and still catches a wrong unit or a lost date.
    QVERIFY(qAbs(start.secsTo(QDateTime::currentDateTime())) < 24 * 3600);
    // Compares days, not times. Started on 29 February, both Calendar.add() and addYears() fall
    // back to 28 February, as the year 99 years after a leap year is not one: 2028 leads to 2127.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(notAfter).date(), start.date().addYears(99));
}

void tst_JavaObjects::cipherRoundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("s3cret \xc3\xa9");
    // The 128 bytes from 0x80 to 0xff and three zeros, 131 in total and so within the 245 that one
    // block can hold. The trailing zeros would be missed if a length were taken from a terminator.
    QTest::newRow("high bytes and zeros") << allByteValues().mid(128) + QByteArray(3, '\0');
}

// Encrypting with the public key and decrypting with the private key, the way the backend does.
void tst_JavaObjects::cipherRoundTrip()
{
    QFETCH(QByteArray, plain);

    const ByteArrayOutputStream buffer;
    const OutputStream encrypting
            = CipherOutputStream(buffer, initialisedCipher(Cipher::ENCRYPT_MODE, m_publicKey));
    QVERIFY(encrypting.isValid());
    QVERIFY(encrypting.write(plain));
    // RSA gives its block when the cipher is finished, and CipherOutputStream does that on
    // close(). Read before this, buffer would hold no ciphertext.
    QVERIFY(encrypting.close());
    const QByteArray ciphertext = buffer.toByteArray();
    QCOMPARE(ciphertext.size(), 256);
    // An empty array is contained in whatever is searched, so the empty row looks for three bytes
    // of value 1 instead.
    QVERIFY(!ciphertext.contains(plain.isEmpty() ? QByteArray("\1\1\1") : plain));

    const InputStream decrypting
            = CipherInputStream(ByteArrayInputStream(ciphertext),
                                initialisedCipher(Cipher::DECRYPT_MODE, m_privateKey));
    QVERIFY(decrypting.isValid());
    bool failed = true;
    QCOMPARE(readAll(decrypting, &failed), plain);
    QVERIFY(!failed);
    QCOMPARE(decrypting.read(&failed), -1);
    QVERIFY(!failed);

    // A block at a time, as the read job takes it.
    const InputStream inBlocks
            = CipherInputStream(ByteArrayInputStream(ciphertext),
                                initialisedCipher(Cipher::DECRYPT_MODE, m_privateKey));
    failed = true;
    QCOMPARE(readAllInChunks(inBlocks, 256, &failed), plain);
    QVERIFY(!failed);
}

void tst_JavaObjects::secureRandom()
{
    const SecureRandom random;
    QVERIFY(random.isValid());
    QByteArray first(32, '\0');
    QByteArray second(32, '\0');
    // Qt lets both arrays share one block of memory until one of them is modified. Writing into
    // second without detaching it first would show up here.
    const QByteArray shared = second;
    QVERIFY(random.nextBytes(first));
    QVERIFY(random.nextBytes(second));
    QCOMPARE(first.size(), 32);
    QCOMPARE(second.size(), 32);
    // All zeros or twice the same: odds of 2^-256.
    QVERIFY(first != QByteArray(32, '\0'));
    QVERIFY(first != second);
    // Filled is the array given, not a copy sharing its bytes.
    QCOMPARE(shared, QByteArray(32, '\0'));
    // Asking for no bytes is a success that leaves the array empty, not a failure.
    QByteArray none;
    QVERIFY(random.nextBytes(none));
    QVERIFY(none.isEmpty());
}

// The key store's public and private key alike, held as RSA keys.
void tst_JavaObjects::rsaModulus()
{
    // The modulus is public, so the private key can give it although the Android key store does
    // not hand out its secret part. The 2048 bits are also why RSA blocks are 256 bytes long.
    QCOMPARE(RSAKey(m_publicKey).getModulus().bitLength(), 2048);
    QCOMPARE(RSAKey(m_privateKey).getModulus().bitLength(), 2048);
    QCOMPARE(RSAKey(m_publicKey).getModulus().toString(),
             RSAKey(m_privateKey).getModulus().toString());
    QCOMPARE(BigInteger::ONE.bitLength(), 1);
}

// The whole block with one call each way, as the key of a long payload is wrapped.
void tst_JavaObjects::rsaDoFinal()
{
    QByteArray key(32, '\0');
    QVERIFY(SecureRandom().nextBytes(key));
    // Encrypting needs no stream here: doFinal() takes the input and returns the whole block.
    // Every direction gets its own cipher from the helper.
    const QByteArray block = initialisedCipher(Cipher::ENCRYPT_MODE, m_publicKey).doFinal(key);
    QCOMPARE(block.size(), 256);
    QCOMPARE(initialisedCipher(Cipher::DECRYPT_MODE, m_privateKey).doFinal(block), key);
    // An empty message is a block too, and decrypts to an empty, not a null, array.
    const QByteArray empty = initialisedCipher(Cipher::ENCRYPT_MODE, m_publicKey).doFinal("");
    QCOMPARE(empty.size(), 256);
    const QByteArray nothing = initialisedCipher(Cipher::DECRYPT_MODE, m_privateKey).doFinal(empty);
    QVERIFY(!nothing.isNull());
    QVERIFY(nothing.isEmpty());
}

void tst_JavaObjects::gcmRoundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("all byte values") << allByteValues();
    // 256 times 4096 is 1048576 bytes, far beyond what RSA could take in one block.
    QTest::newRow("1 MiB") << allByteValues().repeated(4096);
}

// Key and nonce reach Java intact although the bridge overwrites its own copies of them, and
// the tag covers the additional data and every byte.
void tst_JavaObjects::gcmRoundTrip()
{
    QFETCH(QByteArray, plain);
    QByteArray key(32, '\0');
    QByteArray nonce(12, '\0');
    QVERIFY(SecureRandom().nextBytes(key));
    QVERIFY(SecureRandom().nextBytes(nonce));
    const QByteArray aad("additional data");

    const QByteArray sealed = gcmCipher(Cipher::ENCRYPT_MODE, key, nonce, aad).doFinal(plain);
    // The result is the ciphertext, as long as the input, followed by the 16 bytes of the tag.
    // Empty input thus gives 16 bytes.
    QCOMPARE(sealed.size(), plain.size() + 16);
    // A search for nothing would succeed, so the empty row is left out. The first 64 bytes suffice
    // to notice plain text that was passed through.
    if (!plain.isEmpty())
        QVERIFY(!sealed.contains(plain.left(64)));
    QCOMPARE(gcmCipher(Cipher::DECRYPT_MODE, key, nonce, aad).doFinal(sealed), plain);

    QByteArray flipped = sealed;
    // Changes one bit of the first byte. In the empty row that byte belongs to the tag, in the
    // others to the ciphertext; both must make doFinal() return null.
    flipped[0] = char(flipped.at(0) ^ 1);
    QVERIFY(gcmCipher(Cipher::DECRYPT_MODE, key, nonce, aad).doFinal(flipped).isNull());
    QVERIFY(gcmCipher(Cipher::DECRYPT_MODE, key, nonce, "other data").doFinal(sealed).isNull());
    QByteArray otherNonce = nonce;
    // Index 11 is the last of the 12 bytes, so a nonce that reached Java cut short would be
    // noticed here.
    otherNonce[11] = char(otherNonce.at(11) ^ 1);
    QVERIFY(gcmCipher(Cipher::DECRYPT_MODE, key, otherNonce, aad).doFinal(sealed).isNull());
    QVERIFY(!exceptionPending());
}

// Each operation whose Java call throws: its failure value, nothing left pending.
void tst_JavaObjects::javaThrows_data()
{
    QTest::addColumn<Check>("check");
    // Rows run after this function has returned, so the lambdas capture by value: the copied
    // wrappers keep their Java objects alive until then. The rows that use the member keys capture
    // this, and the test object outlives them.
    const auto row = [](const char *name, Check check) { QTest::newRow(name) << check; };

    // The objects exist, so that each failure value below comes from a Java exception.
    const KeyStore unloaded = KeyStore::getInstance("AndroidKeyStore");
    const KeyStore loaded = loadedKeyStore();
    const KeyPairGenerator generator = KeyPairGenerator::getInstance("RSA", "AndroidKeyStore");
    const KeyPairGeneratorSpec::Builder builder {Context(androidActivity())};
    const Calendar calendar = Calendar::getInstance();
    // Shared by several rows that need a cipher which was never initialised. The one init() called
    // on it, with a null key, fails; a row that initialised it successfully would break the stream
    // rows after it.
    const Cipher cipher = Cipher::getInstance(transformation);
    const Cipher decrypting = initialisedCipher(Cipher::DECRYPT_MODE, m_privateKey);
    const OutputStream brokenFile = brokenFileStream(m_dir.filePath("closed"));
    QVERIFY(unloaded.isValid() && loaded.isValid() && loaded.containsAlias(alias));
    QVERIFY(generator.isValid() && builder.isValid() && calendar.isValid());
    QVERIFY(cipher.isValid() && decrypting.isValid() && brokenFile.isValid());
    // Strings in the place of the real objects: these wrappers are valid, but the first method
    // looked up on them does not exist, which raises NoSuchMethodError.
    const KeyStore::PrivateKeyEntry notAnEntry(JniObject::fromString("not an entry"));
    const Calendar notACalendar(JniObject::fromString("not a calendar"));
    const ByteArrayOutputStream notAStream(JniObject::fromString("not a stream"));
    const SecureRandom notARandom(JniObject::fromString("not a generator"));
    const Cipher aes = Cipher::getInstance(gcm);
    const SecretKeySpec aesKey(QByteArray(32, 'k'), "AES");
    QVERIFY(aes.isValid() && aesKey.isValid());

    row("KeyStore::getInstance, unknown type",
        [] { return !KeyStore::getInstance("NoSuchKeyStoreType").isValid(); });
    row("KeyStore::load, raising", [] {
        // Arms a single failure for the next load, as the real key store gives no simple way to
        // make one. cleanup() resets it if the row does not use it up.
        HostControl::failNext(HostControl::Fault::KeyStoreLoad);
        return !KeyStore::getInstance("AndroidKeyStore").load(KeyStore::LoadStoreParameter());
    });
    row("KeyStore::containsAlias before load", [=] { return !unloaded.containsAlias(alias); });
    row("KeyStore::getEntry before load",
        [=] { return !unloaded.getEntry(alias, KeyStore::ProtectionParameter()).isValid(); });
    row("KeyStore::deleteEntry before load", [=] { return !unloaded.deleteEntry(alias); });
    // The entry exists: only the exception makes these fail. (From API 31 the key store
    // itself answers false instead of raising.)
    row("KeyStore::containsAlias, raising", [=] {
        HostControl::setApiLevel(30);
        HostControl::failNext(HostControl::Fault::KeyStoreContainsAlias);
        bool failed = false;
        const bool contains = loaded.containsAlias(alias, &failed);
        // Ends the override before the result is worked out, so that the second call runs at the
        // device's own level.
        HostControl::setApiLevel(0);
        // Evaluated from left to right: the first call reports the fault through failed, then the
        // same call succeeds and sets failed back to false. So absent and could not be asked are
        // told apart, and the fault struck once.
        return !contains && failed && loaded.containsAlias(alias, &failed) && !failed;
    });
    row("KeyStore::getEntry, raising", [=] {
        HostControl::failNext(HostControl::Fault::KeyStoreGetEntry);
        return !loaded.getEntry(alias, KeyStore::ProtectionParameter()).isValid();
    });
    row("PrivateKeyEntry::getPrivateKey, no such method",
        [=] { return !notAnEntry.getPrivateKey().isValid(); });
    row("KeyPairGenerator::getInstance, unknown provider",
        [] { return !KeyPairGenerator::getInstance("RSA", "NoSuchProvider").isValid(); });
    row("KeyPairGenerator::getInstance, unknown algorithm", [] {
        return !KeyPairGenerator::getInstance("NoSuchAlgorithm", "AndroidKeyStore").isValid();
    });
    row("KeyPairGenerator::initialize, null parameters",
        [=] { return !generator.initialize(KeyPairGeneratorSpec(nullptr)); });
    row("KeyPairGenerator::generateKeyPair, not initialised",
        [=] { return !generator.generateKeyPair().isValid(); });
    row("Builder constructor, null context",
        [] { return !KeyPairGeneratorSpec::Builder(Context()).isValid(); });
    row("Builder::setSubject, null subject",
        [=] { return !builder.setSubject(X500Principal()).isValid(); });
    row("Builder::build, nothing set", [=] { return !builder.build().isValid(); });
    row("X500Principal constructor, malformed name",
        [] { return !X500Principal(QStringLiteral("no distinguished name")).isValid(); });
    // Calendar has no field numbered -1, so add() raises IllegalArgumentException.
    row("Calendar::add, unknown field", [=] { return !calendar.add(-1, 1); });
    row("Locale::setDefault, null locale", [] { return !Locale::setDefault(Locale()); });
    row("Calendar::getTime, no such method", [=] { return !notACalendar.getTime().isValid(); });
    row("Cipher::getInstance, unknown transformation",
        [] { return !Cipher::getInstance("NoSuchCipher/ECB/NoPadding").isValid(); });
    row("Cipher::init, null key", [=] { return !cipher.init(Cipher::ENCRYPT_MODE, Key(nullptr)); });
    row("OutputStream::write, cipher not initialised", [=] {
        const CipherOutputStream stream(ByteArrayOutputStream(), cipher);
        // Creating the stream succeeds; the cipher's state is looked at when data arrives.
        // Checking isValid() first makes sure that the write failed, not the constructor.
        return stream.isValid() && !stream.write("plain");
    });
    row("OutputStream::flush, closed file", [=] { return !brokenFile.flush(); });
    row("OutputStream::close, closed file", [=] { return !brokenFile.close(); });
    row("InputStream::read, cipher not initialised", [=] {
        const CipherInputStream stream(ByteArrayInputStream("ciphertext"), cipher);
        bool failed = false;
        return stream.isValid() && stream.read(&failed) == -1 && failed;
    });
    row("InputStream::read, damaged ciphertext", [=] {
        // A full block of 256 bytes, so the length is right. Its first byte 0x78 is below the
        // first byte of a 2048-bit modulus, at least 0x80, so the number is in range too and the
        // padding is what fails.
        const CipherInputStream stream(ByteArrayInputStream(QByteArray(256, 'x')), decrypting);
        bool failed = false;
        return stream.isValid() && stream.read(&failed) == -1 && failed;
    });
    row("InputStream::read into bytes, cipher not initialised", [=] {
        const CipherInputStream stream(ByteArrayInputStream("ciphertext"), cipher);
        bool failed = false;
        char bytes[256];
        return stream.isValid() && stream.read(bytes, sizeof bytes, &failed) == -1 && failed;
    });
    row("InputStream::read into bytes, damaged ciphertext", [=] {
        const CipherInputStream stream(ByteArrayInputStream(QByteArray(256, 'x')), decrypting);
        bool failed = false;
        // Filled with '#' to show that a failed read puts no part of a damaged block into the
        // caller's buffer.
        QByteArray bytes(256, '#');
        return stream.isValid() && stream.read(bytes.data(), 256, &failed) == -1 && failed
                && bytes == QByteArray(256, '#');
    });
    row("ByteArrayOutputStream::toByteArray, no such method",
        [=] { return notAStream.toByteArray().isNull(); });
    row("SecureRandom::nextBytes, no such method", [=] {
        // On failure the array must keep its contents, so that a caller does not take a
        // half-written array for random bytes.
        QByteArray bytes("unchanged");
        return !notARandom.nextBytes(bytes) && bytes == "unchanged";
    });
    row("RSAKey::getModulus, not an RSA key",
        [=] { return !RSAKey(aesKey).getModulus().isValid(); });
    row("BigInteger::bitLength, no such method",
        [] { return BigInteger(JniObject::fromString("1")).bitLength() == -1; });
    row("SecretKeySpec constructor, empty key",
        [] { return !SecretKeySpec(QByteArray(), "AES").isValid(); });
    row("GCMParameterSpec constructor, negative tag length",
        [] { return !GCMParameterSpec(-1, QByteArray(12, 'n')).isValid(); });
    row("Cipher::init with parameters, unsupported tag length", [=] {
        // The constructor of GCMParameterSpec rejects negative lengths and accepts 7, so the
        // wrapper is valid and it is init() that refuses a tag of 7 bits.
        return !aes.init(Cipher::ENCRYPT_MODE, aesKey, GCMParameterSpec(7, QByteArray(12, 'n')));
    });
    row("Cipher::init with parameters, RSA key for AES", [=] {
        return !aes.init(Cipher::ENCRYPT_MODE, m_publicKey, GCMParameterSpec(128, "nonce"));
    });
    row("Cipher::updateAAD, cipher not initialised",
        [] { return !Cipher::getInstance(gcm).updateAAD("additional data"); });
    row("Cipher::doFinal, cipher not initialised",
        [] { return Cipher::getInstance(gcm).doFinal("input").isNull(); });
    row("Cipher::doFinal, RSA input longer than a block", [=] {
        return initialisedCipher(Cipher::ENCRYPT_MODE, m_publicKey)
                .doFinal(QByteArray(246, 'x'))
                .isNull();
    });
    row("Cipher::doFinal, damaged RSA block", [=] {
        return initialisedCipher(Cipher::DECRYPT_MODE, m_privateKey)
                .doFinal(QByteArray(256, 'x'))
                .isNull();
    });
    row("Cipher::doFinal, GCM input shorter than a tag", [=] {
        return gcmCipher(Cipher::DECRYPT_MODE, QByteArray(32, 'k'), QByteArray(12, 'n'), "")
                .doFinal(QByteArray(15, 't'))
                .isNull();
    });
}

void tst_JavaObjects::javaThrows()
{
    QFETCH(Check, check);
    QVERIFY(check());
    QVERIFY(!exceptionPending());
    // One more ordinary call into Java shows that the failure left the environment usable.
    QVERIFY(Cipher::getInstance(transformation).isValid());
}

// Operations on an invalid wrapper give their failure value without a JNI call: an exception
// made pending beforehand would break any call (-Xcheck:jni) and be cleared by any exception
// test, so it must still be there afterwards.
void tst_JavaObjects::invalidWrappers_data()
{
    QTest::addColumn<Check>("check");
    const auto row = [](const char *name, Check check) { QTest::newRow(name) << check; };
    // Default construction gives these wrappers no Java object. Rows must also build their
    // arguments without JNI, from default-constructed or null wrappers, because invalidWrappers()
    // runs them with an exception pending.
    const KeyStore keyStore;
    const KeyStore::PrivateKeyEntry entry;
    const KeyPairGenerator generator;
    const KeyPairGeneratorSpec::Builder builder;
    const Calendar calendar;
    const Cipher cipher;
    const InputStream input;
    const OutputStream output;
    // Has to be given nullptr: the default constructor of ByteArrayOutputStream creates a real
    // Java stream, as byteArrays() uses it. The same goes for SecureRandom below.
    const ByteArrayOutputStream noStream(nullptr);

    row("KeyStore::load", [=] { return !keyStore.load(KeyStore::LoadStoreParameter()); });
    row("KeyStore::containsAlias", [=] { return !keyStore.containsAlias(alias); });
    row("KeyStore::getEntry",
        [=] { return !keyStore.getEntry(alias, KeyStore::ProtectionParameter()).isValid(); });
    row("KeyStore::deleteEntry", [=] { return !keyStore.deleteEntry(alias); });
    row("PrivateKeyEntry::getCertificate", [=] { return !entry.getCertificate().isValid(); });
    row("PrivateKeyEntry::getPrivateKey", [=] { return !entry.getPrivateKey().isValid(); });
    row("Certificate::getPublicKey", [] { return !Certificate().getPublicKey().isValid(); });
    row("KeyPairGenerator::initialize",
        [=] { return !generator.initialize(KeyPairGeneratorSpec()); });
    row("KeyPairGenerator::generateKeyPair",
        [=] { return !generator.generateKeyPair().isValid(); });
    row("Builder::setAlias", [=] { return !builder.setAlias(alias).isValid(); });
    row("Builder::setSubject", [=] { return !builder.setSubject(X500Principal()).isValid(); });
    row("Builder::setSerialNumber",
        [=] { return !builder.setSerialNumber(BigInteger()).isValid(); });
    row("Builder::setStartDate", [=] { return !builder.setStartDate(Date()).isValid(); });
    row("Builder::setEndDate", [=] { return !builder.setEndDate(Date()).isValid(); });
    row("Builder::build", [=] { return !builder.build().isValid(); });
    row("Calendar::add", [=] { return !calendar.add(Calendar::YEAR, 1); });
    row("Calendar::getTime", [=] { return !calendar.getTime().isValid(); });
    row("Cipher::init", [=] { return !cipher.init(Cipher::ENCRYPT_MODE, Key()); });
    row("InputStream::read", [=] {
        bool failed = false;
        // The second read passes no flag, which must be accepted on the failure path too.
        return input.read(&failed) == -1 && failed && input.read() == -1;
    });
    row("InputStream::read into bytes", [=] {
        bool failed = false;
        char bytes[4] = {'#', '#', '#', '#'};
        return input.read(bytes, 4, &failed) == -1 && failed && input.read(bytes, 4) == -1
                && QByteArray(bytes, 4) == "####";
    });
    row("OutputStream::write", [=] { return !output.write("bytes"); });
    row("OutputStream::flush", [=] { return !output.flush(); });
    row("OutputStream::close", [=] { return !output.close(); });
    row("ByteArrayOutputStream::toByteArray", [=] { return noStream.toByteArray().isNull(); });
    row("SecureRandom::nextBytes", [] {
        QByteArray bytes("unchanged");
        return !SecureRandom(nullptr).nextBytes(bytes) && bytes == "unchanged";
    });
    row("RSAKey::getModulus", [] { return !RSAKey().getModulus().isValid(); });
    row("BigInteger::bitLength", [] { return BigInteger().bitLength() == -1; });
    row("Cipher::init with parameters",
        [=] { return !cipher.init(Cipher::ENCRYPT_MODE, SecretKeySpec(), GCMParameterSpec()); });
    row("Cipher::updateAAD", [=] { return !cipher.updateAAD("additional data"); });
    row("Cipher::doFinal", [=] { return cipher.doFinal("input").isNull(); });
}

void tst_JavaObjects::invalidWrappers()
{
    QFETCH(Check, check);
    // The first run shows that the operation raises nothing by itself; the second, below, that it
    // leaves alone an exception that is already there.
    QVERIFY(check());
    QVERIFY(!exceptionPending());

    throwJava("java/lang/IllegalStateException", "left pending on purpose");
    const bool result = check();
    // Asked before cleanup() clears the exception. The two results are checked after that, so a
    // failing QVERIFY does not leave the function with the exception still pending.
    const bool stillPending = exceptionPending();
    cleanup();
    QVERIFY(result);
    QVERIFY(stillPending);
}

void tst_JavaObjects::defaultLocale()
{
    // The language tag as text, for comparing locales by what they stand for. English without a
    // country is exactly "en"; with one it would be a form such as "en-US".
    const auto tag = [](const Locale &locale) {
        return locale.callObjectMethod("toLanguageTag", "()Ljava/lang/String;").toString();
    };
    // The default locale belongs to the whole process, so it is kept here and set again below for
    // the tests that follow.
    const Locale saved = Locale::getDefault();
    QVERIFY(saved.isValid());
    const Locale english = Locale::english();
    QCOMPARE(tag(english), QStringLiteral("en"));
    QVERIFY(Locale::setDefault(english));
    QCOMPARE(tag(Locale::getDefault()), QStringLiteral("en"));
    QVERIFY(Locale::setDefault(saved));
    QCOMPARE(tag(Locale::getDefault()), tag(saved));
    QVERIFY(!exceptionPending());
}

// The API level is the device's, which does not change while the process lives.
void tst_JavaObjects::sdkIntReadOnce()
{
    const int level = HostControl::apiLevel();
    // This reading also makes sure that the level was taken before the override below; otherwise
    // the later call could be the first and pick up the changed value.
    QCOMPARE(android::os::Build::VERSION::sdkInt(), level);
    // Picks a level that differs from the real one: a device at 23 gets 24, one at 34 gets 23.
    // With an equal value the test could not tell a kept level from a new reading.
    HostControl::setApiLevel(level == 23 ? 24 : 23);
    const int later = android::os::Build::VERSION::sdkInt();
    // Undone before the comparison, which leaves the function when it fails.
    HostControl::setApiLevel(0);
    QCOMPARE(later, level);
}

// Runs the tests with a QCoreApplication and no GUI. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_JavaObjects)
#include "tst_javaobjects.moc"
