// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The host Qt Android Extras layer against the JDK's own classes, on the real VM run with
// -Xcheck:jni.

#include <QtAndroidExtras/QAndroidJniEnvironment>
#include <QtAndroidExtras/QAndroidJniObject>
#include <QtAndroidExtras/QtAndroid>
#include <QtAndroidExtras>

#include <QTemporaryFile>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

using Check = std::function<bool()>;
using Action = std::function<void()>;
// QTest keeps the cells of a data table as meta types, so both function types must be declared
// before addColumn() and QFETCH() can use them.
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Action)

namespace {

// ExceptionCheck() is one of the few JNI functions that may be called with an exception pending,
// and it leaves the exception in place, so a test can ask without changing what it asks about.
bool exceptionPending()
{
    QAndroidJniEnvironment env;
    return env->ExceptionCheck();
}

// The class name of the pending exception, which is cleared; empty when none is pending.
QString takeException()
{
    QAndroidJniEnvironment env;
    if (!env->ExceptionCheck())
        return QString();
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the calls below, because JNI does not allow ordinary calls while an exception
    // is pending. The reference taken first keeps the exception object reachable, and
    // fromLocalRef() then takes that local reference over, so repeated use leaves none behind.
    env->ExceptionClear();
    const QAndroidJniObject exception = QAndroidJniObject::fromLocalRef(thrown);
    return exception.callObjectMethod("getClass", "()Ljava/lang/Class;")
            .callObjectMethod<jstring>("getName")
            .toString();
}

QAndroidJniObject string(const QString &text)
{
    return QAndroidJniObject::fromString(text);
}

// A WeakReference does not keep its object alive, while the global reference behind a handle does.
// Its get() therefore returns null once the last strong reference has gone and the collector has
// run, which is what collected() looks for.
QAndroidJniObject weakReferenceTo(const QAndroidJniObject &object)
{
    return QAndroidJniObject("java/lang/ref/WeakReference", "(Ljava/lang/Object;)V",
                             object.object());
}

// Whether the weak reference's object has been collected, after a few full collections.
bool collected(const QAndroidJniObject &weak)
{
    // System.gc() is a request, and one round may not clear the reference, so it is repeated. The
    // handle get() returns is a temporary that is gone at the end of the condition; kept longer,
    // it would itself hold the object through the next round. An object that is still held costs
    // all five rounds.
    for (int i = 0; i < 5; ++i) {
        QAndroidJniObject::callStaticMethod<void>("java/lang/System", "gc");
        if (!weak.callObjectMethod("get", "()Ljava/lang/Object;").isValid())
            return true;
    }
    return false;
}

QByteArray bytesOf(const QAndroidJniObject &array)
{
    QAndroidJniEnvironment env;
    const jbyteArray raw = array.object<jbyteArray>();
    // The buffer needs no initial value, since the region call below fills it to its full length.
    // The array must be a valid byte[]; an empty one gives an empty result.
    QByteArray bytes(env->GetArrayLength(raw), Qt::Uninitialized);
    env->GetByteArrayRegion(raw, 0, bytes.size(), reinterpret_cast<jbyte *>(bytes.data()));
    return bytes;
}

// SetByteArrayRegion() copies, so the C++ bytes need not outlive the call. A jbyte is signed but
// keeps the bits: 0x80 is -128 in Java and comes back from bytesOf() as 0x80.
QAndroidJniObject javaBytes(const QByteArray &bytes)
{
    QAndroidJniEnvironment env;
    const QAndroidJniObject array
            = QAndroidJniObject::fromLocalRef(env->NewByteArray(bytes.size()));
    env->SetByteArrayRegion(array.object<jbyteArray>(), 0, bytes.size(),
                            reinterpret_cast<const jbyte *>(bytes.constData()));
    return array;
}

// Everything the VM prints (its -Xcheck:jni warnings included) while it lives, kept from
// the test's own output.
class VmOutput
{
public:
    // Redirects descriptors 1 and 2 themselves, which also catches what a library writes without
    // this program's stdio. The flushes come first so that text buffered earlier still goes to the
    // real output and not into the file.
    VmOutput()
    {
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        m_stdout = ::dup(1);
        m_stderr = ::dup(2);
        ::dup2(m_file.handle(), 1);
        ::dup2(m_file.handle(), 2);
    }
    // Puts the output back even when a failing QCOMPARE leaves the test function early.
    ~VmOutput() { restore(); }

    // Ends the capture and returns what it collected; later output goes to the test's own streams
    // again. The seek is needed because the redirected descriptors share the file's offset, which
    // their writes have moved forward.
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        // Both text() and the destructor call this. The -1 set at the end makes the second call do
        // nothing; without it the saved descriptors would be closed twice, perhaps after their
        // numbers had been reused.
        if (m_stdout < 0)
            return;
        // Flushed while the file is still in place; text left in the stdio buffers would otherwise
        // come out later in the test's own output and be absent from text().
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_stdout, 1);
        ::dup2(m_stderr, 2);
        ::close(m_stdout);
        ::close(m_stderr);
        m_stdout = m_stderr = -1;
    }

    QTemporaryFile m_file;
    int m_stdout = -1;
    int m_stderr = -1;
};

} // namespace

// QTest runs each private slot as a test, after the slot of the same name ending in _data has
// filled its rows. The tests share one VM, so what carries over between them is a pending
// exception and the classes already loaded; many therefore end by checking that no exception is
// pending, and cleanup() clears one that a failure left behind.
class tst_JniObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void lastCopyReleases_data();
    void lastCopyReleases();
    void rawReferences();
    void equality();
    void strings_data();
    void strings();
    void staticFields_data();
    void staticFields();
    void staticObjectFields();
    void failures_data();
    void failures();
    void typedCalls();
    void arguments();
    void constructors();
    void instanceFields();
    void classes();
    void otherThread_data();
    void otherThread();
    void concurrentCalls();
    void noLocalReferenceGrowth_data();
    void noLocalReferenceGrowth();
    void leakOnAnotherThread();
};

void tst_JniObject::initTestCase()
{
    // The growth test relies on the layer's JNI check; the VM's own checks stay on too.
    QVERIFY(qgetenv("ARCAVEL_HOST_JVM_OPTIONS").contains("-Xcheck:jni"));
    // A failed initTestCase() keeps QTest from running the other tests, so a run without these
    // variables, such as a start by hand, stops here instead of going through tests whose checks
    // are switched off.
    QCOMPARE(qgetenv("ARCAVEL_HOST_JNI_CHECK"), QByteArray("1"));
    QVERIFY(QAndroidJniEnvironment::javaVM());
}

void tst_JniObject::cleanup()
{
    // A failed test must not leave its exception to the next one.
    takeException();
}

// Ways a handle lets go of its Java object: the object becomes collectable only when the
// last handle on it has gone.
void tst_JniObject::lastCopyReleases_data()
{
    // The number selects the case in the switch of lastCopyReleases(). 0 has no case there:
    // nothing is assigned, and the end of the scope alone must release the object.
    QTest::addColumn<int>("how");
    QTest::newRow("last copy destroyed") << 0;
    QTest::newRow("copy-assigned over") << 1;
    QTest::newRow("assigned a jobject") << 2;
    QTest::newRow("assigned null") << 3;
}

void tst_JniObject::lastCopyReleases()
{
    QFETCH(int, how);
    QAndroidJniObject weak;
    {
        // The nested scopes fix the order in which the handles go. origin and copy end with the
        // inner block, so from then on last is the one handle on the object, until the switch or
        // the end of the outer block lets go of it.
        QAndroidJniObject last;
        {
            const QAndroidJniObject origin("java/lang/Object");
            QVERIFY(origin.isValid());
            // weak is a strong handle on the WeakReference, not on the object behind it, so it may
            // live through the whole test without changing the outcome.
            weak = weakReferenceTo(origin);
            QAndroidJniObject copy(origin);
            QCOMPARE(copy.object(), origin.object()); // one reference, shared
            last = copy;
        }
        // The copy outlives its origin and the other copies.
        QVERIFY(!collected(weak));
        QVERIFY(last.isValid());
        // Object.toString() gives the class name, "@" and a hash, so this calls into the object
        // itself and shows more than a handle that is not null.
        QVERIFY(last.toString().startsWith(QLatin1String("java.lang.Object@")));

        // A separate object with its own handle, so that assigning it replaces what last referred
        // to and does not bring the first object back.
        const QAndroidJniObject other("java/lang/Object");
        switch (how) {
        case 1:
            last = other;
            break;
        case 2:
            last = other.object();
            QVERIFY(last == other);
            break;
        case 3:
            last = nullptr;
            QVERIFY(!last.isValid());
            break;
        }
        // In rows 1 to 3 the assignment alone must have released the object, although last is
        // still in scope. In row 0 last still holds it here, so the check has to wait until the
        // block has ended.
        if (how != 0)
            QVERIFY(collected(weak));
    }
    QVERIFY(collected(weak));
    QVERIFY(!exceptionPending());
}

void tst_JniObject::rawReferences()
{
    QAndroidJniEnvironment env;
    QAndroidJniObject weak;
    {
        jobject local = env->NewStringUTF("raw");
        const QAndroidJniObject wrapped(local); // a reference of its own
        QVERIFY(wrapped.object() != local);
        QCOMPARE(env->GetObjectRefType(wrapped.object()), JNIGlobalRefType);
        // The wrapper must go on working without the caller's local reference. The deletion also
        // matters for the end of the test: a local reference left here would keep the string
        // alive, and collected(weak) would be false.
        env->DeleteLocalRef(local);
        QCOMPARE(wrapped.toString(), QStringLiteral("raw"));
        weak = weakReferenceTo(wrapped);

        // fromLocalRef() takes the new local reference over and holds a global one in its place,
        // so there is nothing to delete here, unlike after the constructor above.
        const QAndroidJniObject adopted = QAndroidJniObject::fromLocalRef(env->NewStringUTF("x"));
        QCOMPARE(env->GetObjectRefType(adopted.object()), JNIGlobalRefType);
        QCOMPARE(adopted.toString(), QStringLiteral("x"));
        QCOMPARE(adopted.object<jstring>(), static_cast<jstring>(adopted.object()));
    }
    QVERIFY(collected(weak));

    // Null is a valid input to both ways of wrapping a reference. It gives an invalid handle like
    // the default-constructed one, and no exception.
    QVERIFY(!QAndroidJniObject(static_cast<jobject>(nullptr)).isValid());
    QVERIFY(!QAndroidJniObject::fromLocalRef(nullptr).isValid());
    QVERIFY(!QAndroidJniObject().isValid());
    QVERIFY(!QAndroidJniObject().object());
    QVERIFY(!exceptionPending());
}

void tst_JniObject::equality()
{
    const QAndroidJniObject a("java/lang/Object");
    const QAndroidJniObject b("java/lang/Object");
    // Wrapping the raw reference gives sameAsA a reference of its own, so comparing the two
    // pointers would call the objects different. Equality has to ask the VM for identity, as
    // IsSameObject() does.
    const QAndroidJniObject sameAsA(a.object());
    QVERIFY(a == a);
    QVERIFY(a == sameAsA); // two references, one object
    QVERIFY(!(a != sameAsA));
    QVERIFY(a != b);
    // An invalid handle stands for Java null: it equals another invalid one and differs from a
    // real object, whichever side it is on.
    QVERIFY(a != QAndroidJniObject());
    QVERIFY(QAndroidJniObject() != a);
    QVERIFY(QAndroidJniObject() == QAndroidJniObject());
    // Equal strings are still different objects.
    QVERIFY(string("s") != string("s"));
}

void tst_JniObject::strings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstCodePoint");
    QTest::newRow("ASCII") << QStringLiteral("secret") << int('s');
    // -1 marks a row without a first code point. Zero could not serve as the mark, since it is the
    // expected value of the last row, and codePointAt(0) on an empty string would throw.
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("Latin-1") << QStringLiteral("\u00e9t\u00e9") << 0xe9;
    QTest::newRow("Cyrillic") << QStringLiteral("\u043a\u043b\u044e\u0447") << 0x43a;
    QTest::newRow("CJK") << QStringLiteral("\u5bc6\u7801") << 0x5bc6;
    // One code point in two UTF-16 units, 0xD83D and 0xDD11. With the four characters after it
    // length() is 6 on both sides, while codePointAt(0) joins the pair into 0x1f511.
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U0001F511 key") << 0x1f511;
    // The lengths are given because fromUtf16() would otherwise stop at the zero. These rows fail
    // if the text passes through a form that ends at a zero byte: "a" would be left of the first
    // and nothing of the second.
    QTest::newRow("embedded U+0000") << QString::fromUtf16(u"a\0b", 3) << int('a');
    QTest::newRow("leading U+0000") << QString::fromUtf16(u"\0z", 2) << 0;
}

void tst_JniObject::strings()
{
    QFETCH(QString, text);
    QFETCH(int, firstCodePoint);
    const QAndroidJniObject java = QAndroidJniObject::fromString(text);
    QVERIFY(java.isValid());
    // Java sees the same UTF-16 text, not a mangled form of it.
    QCOMPARE(java.callMethod<jint>("length"), text.size());
    // The signature is written out because codePointAt() takes an argument. For length() the layer
    // builds one from the result type alone, "()I" for jint.
    if (firstCodePoint >= 0)
        QCOMPARE(java.callMethod<jint>("codePointAt", "(I)I", 0), firstCodePoint);
    QCOMPARE(java.toString(), text);
    QCOMPARE(java.callObjectMethod<jstring>("toString").toString(), text);
    QVERIFY(!exceptionPending());
}

void tst_JniObject::staticFields_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("value");
    QTest::newRow("Calendar.YEAR") << QByteArray("java/util/Calendar") << QByteArray("YEAR") << 1;
    QTest::newRow("Cipher.ENCRYPT_MODE")
            << QByteArray("javax/crypto/Cipher") << QByteArray("ENCRYPT_MODE") << 1;
    QTest::newRow("Cipher.DECRYPT_MODE")
            << QByteArray("javax/crypto/Cipher") << QByteArray("DECRYPT_MODE") << 2;
}

void tst_JniObject::staticFields()
{
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, field);
    QFETCH(int, value);
    QCOMPARE(QAndroidJniObject::getStaticField<jint>(className.constData(), field.constData()),
             value);
    QVERIFY(!exceptionPending());
    // The overload that takes a class must agree with the lookup by name. The reference belongs to
    // the layer, so it is not deleted here.
    const jclass clazz = QAndroidJniEnvironment::findClass(className.constData());
    QCOMPARE(QAndroidJniObject::getStaticField<jint>(clazz, field.constData()), value);
    QVERIFY(!exceptionPending());
}

void tst_JniObject::staticObjectFields()
{
    const QAndroidJniObject one = QAndroidJniObject::getStaticObjectField(
            "java/math/BigInteger", "ONE", "Ljava/math/BigInteger;");
    QVERIFY(one.isValid());
    QCOMPARE(one.toString(), QStringLiteral("1"));
    QCOMPARE(one.callMethod<jint>("intValue"), 1);
    // ONE is a single Java object, so two separate reads, by name and by class, must give handles
    // on the same object. Comparing the numbers would not show that, since handle equality is
    // identity.
    QVERIFY(one
            == QAndroidJniObject::getStaticObjectField(
                    QAndroidJniEnvironment::findClass("java/math/BigInteger"), "ONE",
                    "Ljava/math/BigInteger;"));

    // With a type such as jstring as the template argument no signature is needed; the layer
    // derives the field's type, Ljava/lang/String;, from it.
    QCOMPARE(QAndroidJniObject::getStaticObjectField<jstring>("java/io/File", "separator")
                     .toString(),
             QStringLiteral("/"));

    // The other primitive types, each by its own field signature.
    QCOMPARE(QAndroidJniObject::getStaticField<jlong>("java/lang/Long", "MAX_VALUE"),
             std::numeric_limits<jlong>::max());
    // The limits show a wrong width or sign: -128 needs a signed byte, whereas 0xffff below needs
    // an unsigned 16-bit jchar and would be -1 if read as a signed one.
    QCOMPARE(QAndroidJniObject::getStaticField<jbyte>("java/lang/Byte", "MIN_VALUE"), jbyte(-128));
    QCOMPARE(QAndroidJniObject::getStaticField<jshort>("java/lang/Short", "MIN_VALUE"),
             jshort(-32768));
    QCOMPARE(QAndroidJniObject::getStaticField<jchar>("java/lang/Character", "MAX_VALUE"),
             jchar(0xffff));
    QCOMPARE(QAndroidJniObject::getStaticField<jdouble>("java/lang/Math", "PI"), M_PI);
    // In C++ min() of a floating-point type is its smallest positive normal value, which is Java's
    // MIN_NORMAL. Java's own Float.MIN_VALUE is the smaller subnormal one.
    QCOMPARE(QAndroidJniObject::getStaticField<jfloat>("java/lang/Float", "MIN_NORMAL"),
             std::numeric_limits<jfloat>::min());
    QVERIFY(!exceptionPending());
}

// A failed lookup or a throwing call leaves its exception pending for the caller, returns
// the invalid or zero value, and does so again when repeated; the next call works.
void tst_JniObject::failures_data()
{
    QTest::addColumn<Check>("call");
    QTest::addColumn<QString>("exception");
    // Each row's call says whether it returned the zero or invalid value, while the exception's
    // name is compared separately in failures(). The calls run later, after this function has
    // returned.
    const auto row = [](const char *name, const char *exception, Check call) {
        QTest::newRow(name) << call << QString::fromLatin1(exception);
    };
    // The lambdas capture this handle by value, so the copies in the table keep the Java string
    // alive when this local one is gone. A capture by reference would dangle.
    const QAndroidJniObject text = string("abc");

    row("instance method", "java.lang.NoSuchMethodError",
        [=] { return text.callMethod<jint>("noSuchMethod") == 0; });
    // The result type is part of a JNI signature. length() returns int, but jlong asks for "()J",
    // so the lookup finds no method even though the name is right.
    row("instance method, wrong signature", "java.lang.NoSuchMethodError",
        [=] { return text.callMethod<jlong>("length") == 0; });
    // A void call returns nothing to compare, so the row reports true and the exception alone
    // decides.
    row("void method", "java.lang.NoSuchMethodError", [=] {
        text.callMethod<void>("noSuchMethod");
        return true;
    });
    row("object method", "java.lang.NoSuchMethodError",
        [=] { return !text.callObjectMethod("noSuchMethod", "()Ljava/lang/Object;").isValid(); });
    row("static method", "java.lang.NoSuchMethodError", [] {
        return QAndroidJniObject::callStaticMethod<jint>("java/lang/Math", "noSuchMethod") == 0;
    });
    row("static object method", "java.lang.NoSuchMethodError", [] {
        return !QAndroidJniObject::callStaticObjectMethod<jstring>("java/lang/System", "none")
                        .isValid();
    });
    row("static method, missing class", "java.lang.NoClassDefFoundError",
        [] { return QAndroidJniObject::callStaticMethod<jint>("no/such/Class", "f", "()I") == 0; });
    row("static object method, missing class", "java.lang.NoClassDefFoundError", [] {
        return !QAndroidJniObject::callStaticObjectMethod("no/such/Class", "f",
                                                          "()Ljava/lang/Object;")
                        .isValid();
    });
    row("constructor, missing class", "java.lang.NoClassDefFoundError",
        [] { return !QAndroidJniObject("no/such/Class").isValid(); });
    row("constructor, no such signature", "java.lang.NoSuchMethodError",
        [] { return !QAndroidJniObject("java/lang/Object", "(I)V", 1).isValid(); });
    row("field", "java.lang.NoSuchFieldError",
        [=] { return text.getField<jint>("noSuchField") == 0; });
    row("object field", "java.lang.NoSuchFieldError",
        [=] { return !text.getObjectField<jstring>("noSuchField").isValid(); });
    row("static field", "java.lang.NoSuchFieldError", [] {
        return QAndroidJniObject::getStaticField<jint>("java/util/Calendar", "NO_SUCH_FIELD") == 0;
    });
    // Fields are looked up by type as well as by name: YEAR is an int, "I", and jlong asks for
    // "J".
    row("static field, wrong type", "java.lang.NoSuchFieldError",
        [] { return QAndroidJniObject::getStaticField<jlong>("java/util/Calendar", "YEAR") == 0; });
    row("static object field", "java.lang.NoSuchFieldError", [] {
        return !QAndroidJniObject::getStaticObjectField("java/math/BigInteger", "NONE",
                                                        "Ljava/math/BigInteger;")
                        .isValid();
    });
    // The class lookup fails before the field's name and signature matter, so the error names the
    // class and not the field.
    row("static object field, missing class", "java.lang.NoClassDefFoundError", [] {
        return !QAndroidJniObject::getStaticObjectField("no/such/Class", "F", "I").isValid();
    });
    row("findClass", "java.lang.NoClassDefFoundError",
        [] { return QAndroidJniEnvironment::findClass("no/such/Class") == nullptr; });
    // Java null has no methods.
    row("call on an invalid object", "java.lang.NullPointerException",
        [] { return QAndroidJniObject().callMethod<jint>("hashCode") == 0; });
    row("object call on an invalid object", "java.lang.NullPointerException",
        [] { return !QAndroidJniObject().callObjectMethod<jstring>("toString").isValid(); });
    row("static call on a null class", "java.lang.NullPointerException",
        [] { return QAndroidJniObject::callStaticMethod<jint>(jclass(nullptr), "f") == 0; });
    // Exceptions Java itself throws.
    row("int method throws", "java.lang.NumberFormatException", [] {
        return QAndroidJniObject::callStaticMethod<jint>("java/lang/Integer", "parseInt",
                                                         "(Ljava/lang/String;)I",
                                                         string("x").object())
                == 0;
    });
    // The text has three characters, so 5 lies beyond the highest permitted start index, 3.
    row("object method throws", "java.lang.StringIndexOutOfBoundsException",
        [=] { return !text.callObjectMethod("substring", "(I)Ljava/lang/String;", 5).isValid(); });
    row("void method throws", "java.lang.IllegalArgumentException", [] {
        // The signature takes a 64-bit long, so the argument is cast to that type; a plain -1
        // would be an int.
        QAndroidJniObject::callStaticMethod<void>("java/lang/Thread", "sleep", "(J)V", jlong(-1));
        return true;
    });
    row("constructor throws", "java.lang.IllegalArgumentException",
        [] { return !QAndroidJniObject("java/util/ArrayList", "(I)V", -1).isValid(); });
}

void tst_JniObject::failures()
{
    QFETCH(Check, call);
    QFETCH(QString, exception);
    // The second attempt shows that a failed lookup leaves nothing behind that changes the
    // outcome, such as a remembered null that no longer raises the exception. takeException()
    // clears the first exception, so the second one must be new.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(call());
        QCOMPARE(takeException(), exception);
    }
    QCOMPARE(string("abc").callMethod<jint>("length"), 3);
    QVERIFY(!exceptionPending());
}

// Signatures built from the result type, on the JDK's streams and boxes.
void tst_JniObject::typedCalls()
{
    // The length is given because the data starts with a zero byte. The last three bytes are
    // negative as jbyte and so show a conversion that loses their bits.
    const QByteArray binary("\x00\x01\x7f\x80\xfe\xff", 6);
    QAndroidJniObject out("java/io/ByteArrayOutputStream");
    QVERIFY(out.isValid());
    // write(byte[]) is inherited from OutputStream. JNI method lookup searches the superclasses
    // too, so the object's own class is enough to find it.
    out.callMethod<void>("write", "([B)V", javaBytes(binary).object());
    out.callMethod<void>("flush");
    QCOMPARE(out.callMethod<jint>("size"), binary.size());
    const QAndroidJniObject array = out.callObjectMethod<jbyteArray>("toByteArray");
    QVERIFY(array.isValid());
    QCOMPARE(bytesOf(array), binary);
    out.callMethod<void>("close");

    const QAndroidJniObject in("java/io/ByteArrayInputStream", "([B)V", array.object());
    QByteArray read;
    // read() returns 0 to 255 for a byte and -1 at the end. The last byte, 0xff, therefore arrives
    // as 255 and is not taken for the end, provided the result is kept as a jint until after the
    // comparison; char() then restores the byte.
    for (jint byte; (byte = in.callMethod<jint>("read")) != -1;)
        read.append(char(byte));
    QCOMPARE(read, binary);
    QCOMPARE(in.callMethod<jint>("read"), -1);

    const QAndroidJniObject text = string(QStringLiteral("  trimmed "));
    QCOMPARE(text.callObjectMethod<jstring>("trim").toString(), QStringLiteral("trimmed"));
    QCOMPARE(text.callMethod<jboolean>("isEmpty"), jboolean(JNI_FALSE));
    QCOMPARE(string(QString()).callMethod<jboolean>("isEmpty"), jboolean(JNI_TRUE));
    QCOMPARE(bytesOf(string("abc").callObjectMethod<jbyteArray>("getBytes")), QByteArray("abc"));
    // clone() of an ArrayList is declared to return Object, so jobject, which stands for
    // Ljava/lang/Object;, is the matching result type. An empty list prints as "[]".
    QCOMPARE(QAndroidJniObject("java/util/ArrayList").callObjectMethod<jobject>("clone").toString(),
             QStringLiteral("[]"));
    QVERIFY(string("ab").callObjectMethod<jcharArray>("toCharArray").isValid());

    // 300 is 0x12c and does not fit a byte: byteValue() keeps the low eight bits, 0x2c, which is
    // 44. The wider types return 300 itself, so each row shows that its own result type was used.
    const QAndroidJniObject boxed("java/lang/Integer", "(I)V", 300);
    QCOMPARE(boxed.callMethod<jbyte>("byteValue"), jbyte(44));
    QCOMPARE(boxed.callMethod<jshort>("shortValue"), jshort(300));
    QCOMPARE(boxed.callMethod<jint>("intValue"), 300);
    QCOMPARE(boxed.callMethod<jlong>("longValue"), jlong(300));
    QCOMPARE(boxed.callMethod<jfloat>("floatValue"), 300.0f);
    QCOMPARE(boxed.callMethod<jdouble>("doubleValue"), 300.0);
    // A character above 0xff, so a jchar cut to eight bits on the way in or out would come back as
    // 0x16.
    QCOMPARE(QAndroidJniObject::callStaticObjectMethod("java/lang/Character", "valueOf",
                                                       "(C)Ljava/lang/Character;", jchar(0x416))
                     .callMethod<jchar>("charValue"),
             jchar(0x416));

    // nanoTime() counts from an arbitrary origin and may be negative, so no sign is expected of
    // it, unlike currentTimeMillis() below.
    QVERIFY(QAndroidJniObject::callStaticMethod<jlong>("java/lang/System", "nanoTime") != 0);
    QCOMPARE(QAndroidJniObject::callStaticObjectMethod<jstring>("java/lang/System", "lineSeparator")
                     .toString(),
             QStringLiteral("\n"));
    const jclass system = QAndroidJniEnvironment::findClass("java/lang/System");
    QVERIFY(QAndroidJniObject::callStaticMethod<jlong>(system, "currentTimeMillis") > 0);
    QCOMPARE(QAndroidJniObject::callStaticObjectMethod<jstring>(system, "lineSeparator").toString(),
             QStringLiteral("\n"));
    QAndroidJniObject::callStaticMethod<void>(system, "gc");
    QAndroidJniObject::callStaticMethod<void>("java/lang/System", "runFinalization");
    QVERIFY(!exceptionPending());
}

// Arguments of every type reach Java in order and unchanged.
void tst_JniObject::arguments()
{
    using O = QAndroidJniObject;
    // The functions are chosen so that the order of the arguments shows in the result: 10 - 3 is
    // 7, but swapped it would be -7.
    QCOMPARE(O::callStaticMethod<jint>("java/lang/Math", "subtractExact", "(II)I", 10, 3), 7);
    // 2^40 needs more than 32 bits, so an argument passed at half its width would change the
    // difference.
    QCOMPARE(O::callStaticMethod<jlong>("java/lang/Math", "subtractExact", "(JJ)J", jlong(1) << 40,
                                        jlong(1)),
             (jlong(1) << 40) - 1);
    // copySign() takes the size from the first argument and the sign from the second, giving -1.5;
    // swapped, the result would be 2.0.
    QCOMPARE(O::callStaticMethod<jfloat>("java/lang/Math", "copySign", "(FF)F", 1.5f, -2.0f),
             -1.5f);
    QCOMPARE(O::callStaticMethod<jdouble>("java/lang/Math", "pow", "(DD)D", 2.0, 10.0), 1024.0);
    // floorMod() follows the sign of the divisor, so -7 and 3 give 2, where the % operator would
    // give -1.
    QCOMPARE(O::callStaticMethod<jint>(QAndroidJniEnvironment::findClass("java/lang/Math"),
                                       "floorMod", "(II)I", -7, 3),
             2);
    QCOMPARE(O::callStaticMethod<jboolean>("java/lang/Boolean", "logicalXor", "(ZZ)Z",
                                           jboolean(JNI_TRUE), jboolean(JNI_FALSE)),
             jboolean(JNI_TRUE));
    QCOMPARE(O::callStaticObjectMethod("java/lang/Byte", "toString", "(B)Ljava/lang/String;",
                                       jbyte(-5))
                     .toString(),
             QStringLiteral("-5"));
    QCOMPARE(O::callStaticObjectMethod("java/lang/Short", "toString", "(S)Ljava/lang/String;",
                                       jshort(-300))
                     .toString(),
             QStringLiteral("-300"));
    QCOMPARE(O::callStaticObjectMethod("java/lang/Character", "toString", "(C)Ljava/lang/String;",
                                       jchar(0x5bc6))
                     .toString(),
             QStringLiteral("\u5bc6"));
    // The low 32 bits of -2^33 are zero, so a value cut to an int would print as "0".
    QCOMPARE(O::callStaticObjectMethod(QAndroidJniEnvironment::findClass("java/lang/String"),
                                       "valueOf", "(J)Ljava/lang/String;", -(jlong(1) << 33))
                     .toString(),
             QStringLiteral("-8589934592"));
    QCOMPARE(string("ab")
                     .callObjectMethod("concat", "(Ljava/lang/String;)Ljava/lang/String;",
                                       string("cd").object())
                     .toString(),
             QStringLiteral("abcd"));
    // The end index is exclusive: 1 and 4 select the characters at 1, 2 and 3.
    QCOMPARE(string("abcdef")
                     .callObjectMethod("substring", "(II)Ljava/lang/String;", 1, 4)
                     .toString(),
             QStringLiteral("bcd"));
    // Mixes a reference and an int in one call. The "c" is found at index 2, counted from the
    // start of the text and not from the index 1 where the search begins.
    QCOMPARE(string("abc").callMethod<jint>("indexOf", "(Ljava/lang/String;I)I",
                                            string("c").object(), 1),
             2);
    // Java null as an argument.
    QCOMPARE(string("abc").callMethod<jboolean>("equals", "(Ljava/lang/Object;)Z",
                                                QAndroidJniObject().object()),
             jboolean(JNI_FALSE));
    QVERIFY(!exceptionPending());
}

void tst_JniObject::constructors()
{
    QCOMPARE(QAndroidJniObject("java/lang/StringBuilder").toString(), QString());
    QCOMPARE(QAndroidJniObject("java/lang/StringBuilder", "(Ljava/lang/String;)V",
                               string("ab").object())
                     .toString(),
             QStringLiteral("ab"));
    const jclass builderClass = QAndroidJniEnvironment::findClass("java/lang/StringBuilder");
    QAndroidJniObject builder(builderClass);
    QVERIFY(builder.isValid());
    // append() returns the builder itself. The handle on it is dropped here, which releases that
    // handle's reference but not the object builder still holds, so the text can be read below.
    builder.callObjectMethod("append", "(I)Ljava/lang/StringBuilder;", 42);
    QCOMPARE(builder.toString(), QStringLiteral("42"));
    QCOMPARE(QAndroidJniObject(builderClass, "(Ljava/lang/CharSequence;)V", string("cd").object())
                     .toString(),
             QStringLiteral("cd"));
    // Binary names with dots, and nested classes.
    QVERIFY(QAndroidJniObject("java.lang.StringBuilder").isValid());
    // A nested class is named by its binary name, with "$" between the outer and the inner class,
    // whichever separator the packages use.
    const QAndroidJniObject entry("java/util/AbstractMap$SimpleEntry",
                                  "(Ljava/lang/Object;Ljava/lang/Object;)V", string("k").object(),
                                  string("v").object());
    QCOMPARE(entry.toString(), QStringLiteral("k=v"));
    QVERIFY(!exceptionPending());
}

void tst_JniObject::instanceFields()
{
    QAndroidJniEnvironment env;
    const QAndroidJniObject chars = QAndroidJniObject::fromLocalRef(env->NewCharArray(3));
    const jchar abc[] = {'a', 'b', 'c'};
    env->SetCharArrayRegion(chars.object<jcharArray>(), 0, 3, abc);

    // Segment is used because it has public fields that can be written, and because it keeps the
    // array it is given without copying it, so the field can be compared with chars by identity.
    QAndroidJniObject segment("javax/swing/text/Segment", "([CII)V", chars.object(), 0, 3);
    QVERIFY(segment.isValid());
    QCOMPARE(segment.getField<jint>("count"), 3);
    QVERIFY(segment.getObjectField<jcharArray>("array") == chars);
    QVERIFY(segment.getObjectField("array", "[C") == chars);
    // Together the two writes move the window onto the last two characters: offset 1 and count 2
    // give "bc". A count left at 3 would reach past the end of the three-character array when
    // toString() reads it.
    segment.setField<jint>("count", 2);
    segment.setField<jint>("offset", 1);
    QCOMPARE(segment.getField<jint>("count"), 2);
    QCOMPARE(segment.toString(), QStringLiteral("bc"));
    // partialReturn is a private field in Segment. JNI does not apply Java's access checks, so it
    // can be read and written like the public ones.
    segment.setField<jboolean>("partialReturn", JNI_TRUE);
    QCOMPARE(segment.getField<jboolean>("partialReturn"), jboolean(JNI_TRUE));

    const QAndroidJniObject other = QAndroidJniObject::fromLocalRef(env->NewCharArray(4));
    // An object field is written with its full signature here. The new array has four elements, so
    // the offset and count set above still lie within it.
    segment.setField<jcharArray>("array", "[C", other.object<jcharArray>());
    QVERIFY(segment.getObjectField<jcharArray>("array") == other);
    QVERIFY(!exceptionPending());
}

void tst_JniObject::classes()
{
    QAndroidJniEnvironment env;
    // Class names are accepted with slashes as well as with dots.
    QVERIFY(QAndroidJniObject::isClassAvailable("java/lang/String"));
    QVERIFY(QAndroidJniObject::isClassAvailable("java.util.Calendar"));
    QVERIFY(!QAndroidJniObject::isClassAvailable("no/such/Class"));
    QVERIFY(!exceptionPending()); // isClassAvailable clears its own lookup's exception

    // One global reference per class, owned by the layer.
    const jclass stringClass = QAndroidJniEnvironment::findClass("java/lang/String");
    QVERIFY(stringClass);
    QCOMPARE(env->GetObjectRefType(stringClass), JNIGlobalRefType);
    // QCOMPARE compares the pointers here, so the overload with an environment must return the
    // very same reference, not just one to the same class.
    QCOMPARE(QAndroidJniEnvironment::findClass("java/lang/String", env), stringClass);
    // GetObjectClass() makes a new local reference, whose value differs from the layer's global
    // one, so the classes are compared through IsSameObject(). The local reference belongs to the
    // caller and is deleted.
    const jclass ofObject = env->GetObjectClass(string("s").object());
    QVERIFY(env->IsSameObject(ofObject, stringClass));
    env->DeleteLocalRef(ofObject);

    QCOMPARE(static_cast<JNIEnv *>(env), env.operator->());
    JavaVM *vm = QAndroidJniEnvironment::javaVM();
    JNIEnv *current = nullptr;
    // GetEnv() returns the environment of the calling thread without attaching it, so it tells
    // independently which JNIEnv the wrapper should hold.
    QCOMPARE(vm->GetEnv(reinterpret_cast<void **>(&current), JNI_VERSION_1_8), JNI_OK);
    QCOMPARE(current, static_cast<JNIEnv *>(env));

    // A wrapped class object is an object like any other.
    const QAndroidJniObject classObject = QAndroidJniObject::fromLocalRef(
            env->NewLocalRef(QAndroidJniEnvironment::findClass("java/util/Calendar")));
    // fromLocalRef() takes over the reference it is given. The NewLocalRef() above makes one for
    // it, since the reference findClass() returns belongs to the layer.
    QCOMPARE(classObject.callObjectMethod<jstring>("getName").toString(),
             QStringLiteral("java.util.Calendar"));
    QVERIFY(!exceptionPending());
}

// A thread the layer attaches stays attached while it runs and is detached when it ends.
void tst_JniObject::otherThread_data()
{
    QTest::addColumn<bool>("throughEnvironment");
    QTest::newRow("QAndroidJniEnvironment") << true;
    QTest::newRow("QAndroidJniObject call") << false;
}

void tst_JniObject::otherThread()
{
    QFETCH(bool, throughEnvironment);
    JavaVM *vm = QAndroidJniEnvironment::javaVM();
    // Asks the VM directly, because GetEnv() reports a thread that is not attached without
    // attaching it. Asking through the layer would attach the thread and change the answer.
    const auto attached = [vm] {
        JNIEnv *env = nullptr;
        return vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8) == JNI_OK;
    };
    const auto currentThread = [] {
        return QAndroidJniObject::callStaticObjectMethod("java/lang/Thread", "currentThread",
                                                         "()Ljava/lang/Thread;");
    };

    // Each flag starts with the opposite of the value expected below, so one that the thread never
    // set fails the test.
    bool attachedBefore = true;
    bool attachedAfterUse = false;
    bool attachedLater = false;
    QString echoed;
    QAndroidJniObject javaThread;
    std::thread thread([&] {
        attachedBefore = attached();
        // The environment lives only inside this branch, so attachedAfterUse is taken after its
        // destructor has run. In the other branch no environment is created here, and the call on
        // the object has to attach the thread.
        if (throughEnvironment) {
            QAndroidJniEnvironment env;
            jstring local = env->NewStringUTF("from a thread");
            echoed = QAndroidJniObject::fromLocalRef(local).toString();
        } else {
            echoed = string(QStringLiteral("from a thread")).toString();
        }
        attachedAfterUse = attached();
        // The handle holds a global reference, which is not tied to the thread that made it, so
        // the main thread can still examine the Java thread object after this thread has ended.
        javaThread = currentThread();
        attachedLater = attached();
    });
    // join() puts the thread's writes before the reads below. It also waits for the cleanup at the
    // thread's end, so the detaching is done before isAlive() is asked.
    thread.join();

    QVERIFY(!attachedBefore);
    QVERIFY(attachedAfterUse);
    QVERIFY(attachedLater); // the environment going out of scope does not detach
    QCOMPARE(echoed, QStringLiteral("from a thread"));
    QVERIFY(javaThread.isValid());
    QVERIFY(javaThread != currentThread());
    // Detached at its end, so its Java thread has terminated.
    QCOMPARE(javaThread.callMethod<jboolean>("isAlive"), jboolean(JNI_FALSE));
    QVERIFY(attached()); // this thread is untouched
    QVERIFY(!exceptionPending());
}

// Threads attaching and filling the layer's caches at once, on classes none of them has
// used before: every call still finds its class and method.
void tst_JniObject::concurrentCalls()
{
    // Each of these classes has a constructor without arguments and creates an empty collection,
    // so one piece of code can build them all and expect a size() of 0.
    const QVector<const char *> classes = {"java/util/LinkedList",
                                           "java/util/TreeMap",
                                           "java/util/TreeSet",
                                           "java/util/ArrayDeque",
                                           "java/util/Vector",
                                           "java/util/Stack",
                                           "java/util/LinkedHashMap",
                                           "java/util/LinkedHashSet",
                                           "java/util/PriorityQueue",
                                           "java/util/IdentityHashMap",
                                           "java/util/WeakHashMap",
                                           "java/util/Hashtable",
                                           "java/util/concurrent/ConcurrentHashMap",
                                           "java/util/concurrent/ConcurrentLinkedQueue",
                                           "java/util/concurrent/CopyOnWriteArrayList",
                                           "java/util/concurrent/LinkedBlockingQueue",
                                           "java/util/concurrent/ConcurrentSkipListMap",
                                           "java/util/concurrent/LinkedTransferQueue",
                                           "java/util/concurrent/ConcurrentLinkedDeque",
                                           "java/util/concurrent/DelayQueue"};
    const char *const methods[] = {"size", "hashCode"};
    // A starting line: each thread attaches, counts down from 8 and spins until the count is 0, so
    // that the lookups begin together. Without it the first threads could fill the caches before
    // the last had started.
    std::atomic<int> waiting {8};
    // Counted here and compared after the join, since a failing QCOMPARE in a thread would only
    // return from that thread's lambda and let the test function go on.
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            QAndroidJniEnvironment env;
            for (--waiting; waiting > 0;)
                std::this_thread::yield();
            for (int i = 0; i < classes.size(); ++i) {
                // Each thread starts at a different class and wraps round: thread 3 begins at
                // index 3 and reaches index 0 at i = 17. Different classes are thus looked up at
                // the same time, and each class is still used by all eight threads.
                const char *className = classes[(t + i) % classes.size()];
                const QAndroidJniObject object(className);
                for (const char *method : methods) {
                    // The call stands first in the condition so that it is made for hashCode too.
                    // That result is not judged, since an empty collection's hash need not be 0;
                    // the method only has to be found.
                    if (object.callMethod<jint>(method) != 0 && qstrcmp(method, "size") == 0)
                        ++failures;
                }
                if (QAndroidJniObject::callStaticMethod<jint>("java/lang/Math", "abs", "(I)I", -i)
                            != i
                    || !QAndroidJniObject::isClassAvailable(className))
                    ++failures;
            }
            // A pending exception belongs to its thread and would vanish with it, so each thread
            // has to look for its own.
            if (env->ExceptionCheck())
                ++failures;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
}

// Every kind of call, 10,000 times on this thread, which never returns to Java to free
// local references, in a frame with room for 16: the layer's JNI check counts the local
// references made and deleted, and reports a frame holding more than it has room for, as it
// reports any JNI call made with an exception pending. The control rows show, on the VM at
// hand, that the check sees what it must and counts each leaked reference.
void tst_JniObject::noLocalReferenceGrowth_data()
{
    QTest::addColumn<Action>("call");
    // What the check prints, and how many lines it prints in all.
    QTest::addColumn<QByteArrayList>("reports");
    QTest::addColumn<int>("lines");
    // A row that gives no reports expects silence: none of the check's lines and no warning from
    // the VM.
    const auto row = [](const char *name, Action call, const QByteArrayList &reports = {},
                        int lines = 0) { QTest::newRow(name) << call << reports << lines; };
    // Created once, outside the measured frame, and captured by value in the rows, so that a row
    // counts the references of its call and not those of its setup.
    const QAndroidJniObject text = string("text");
    const QAndroidJniObject stream("java/io/ByteArrayOutputStream");
    const jclass math = QAndroidJniEnvironment::findClass("java/lang/Math");
    QAndroidJniObject segment("javax/swing/text/Segment");

    row("constructor", [] { QAndroidJniObject("java/lang/Object"); });
    row("constructor with signature", [=] {
        QAndroidJniObject("java/lang/StringBuilder", "(Ljava/lang/String;)V", text.object());
    });
    row("constructor from jclass", [=] {
        QAndroidJniObject(QAndroidJniEnvironment::findClass("java/lang/StringBuilder"), "(I)V", 4);
    });
    row("fromString", [] { QAndroidJniObject::fromString(QStringLiteral("s")); });
    row("fromLocalRef", [] {
        QAndroidJniEnvironment env;
        QAndroidJniObject::fromLocalRef(env->NewStringUTF("s"));
    });
    row("jobject", [=] { QAndroidJniObject copy(text.object()); });
    row("toString", [=] { text.toString(); });
    row("callMethod<jint>", [=] { text.callMethod<jint>("length"); });
    row("callMethod<void>", [=] { stream.callMethod<void>("reset"); });
    row("callMethod on a new object",
        [] { QAndroidJniObject("java/lang/Object").callMethod<jint>("hashCode"); });
    row("callObjectMethod", [=] {
        text.callObjectMethod("concat", "(Ljava/lang/String;)Ljava/lang/String;", text.object());
    });
    row("callObjectMethod<jbyteArray>",
        [=] { stream.callObjectMethod<jbyteArray>("toByteArray"); });
    row("callStaticMethod",
        [] { QAndroidJniObject::callStaticMethod<jint>("java/lang/Math", "abs", "(I)I", -1); });
    row("callStaticMethod on jclass",
        [=] { QAndroidJniObject::callStaticMethod<jint>(math, "abs", "(I)I", -1); });
    row("callStaticObjectMethod", [] {
        QAndroidJniObject::callStaticObjectMethod("java/lang/String", "valueOf",
                                                  "(I)Ljava/lang/String;", 7);
    });
    row("getStaticObjectField", [] {
        QAndroidJniObject::getStaticObjectField("java/math/BigInteger", "ONE",
                                                "Ljava/math/BigInteger;");
    });
    row("getStaticField",
        [] { QAndroidJniObject::getStaticField<jint>("java/util/Calendar", "YEAR"); });
    // setField() changes the handle's object and is not const, so the lambda must be mutable to
    // use its own copy of the handle. That copy shares the Java object with the local one.
    row("fields", [segment]() mutable {
        segment.getObjectField<jcharArray>("array");
        segment.setField<jint>("count", 0);
    });
    row("equality", [=] { (void)(text == QAndroidJniObject(text.object())); });
    row("findClass", [] { QAndroidJniEnvironment::findClass("java/lang/String"); });
    row("isClassAvailable", [] { QAndroidJniObject::isClassAvailable("no/such/Class"); });
    // Clearing the exception is part of the call; otherwise the next round would begin with it
    // pending and be reported. The calls takeException() makes count towards the frame's
    // references as well.
    row("failed lookup", [=] {
        text.callMethod<jint>("noSuchMethod");
        takeException();
    });
    // Index 9 lies beyond the four characters of the text. The exception is cleared without being
    // fetched, so the row covers the throwing call alone, without the work of takeException().
    row("Java throws", [=] {
        text.callObjectMethod("substring", "(I)Ljava/lang/String;", 9);
        QAndroidJniEnvironment env;
        env->ExceptionClear();
    });
    // ExceptionClear() does nothing when no exception is pending, so the row holds whether or not
    // the call leaves one.
    row("activity", [] {
        QtAndroid::androidActivity();
        QAndroidJniEnvironment env;
        env->ExceptionClear();
    });
    row(
            "control: leaked local references",
            [] {
                // The returned reference is dropped, so each round leaves one more in the frame.
                // The check speaks twice: when the 17th passes the room for 16, and when the frame
                // is popped with all 10,000 in it.
                QAndroidJniEnvironment env;
                env->NewStringUTF("leaked");
            },
            {"arcavel: JNI check: local references leaked: 17 in a frame with room for 16\n",
             "arcavel: JNI check: local references leaked: a frame with room for 16 held 10000 "
             "when popped\n"},
            2);
    row(
            "control: call with an exception pending",
            [=] {
                // The failed lookup leaves its error pending, and the second call then breaks the
                // JNI rule. takeException() clears the error before the next round, so each round
                // adds one report, 10,000 in all.
                text.callMethod<jint>("noSuchMethod");
                text.callMethod<jint>("length");
                takeException();
            },
            // Each time round, the call on text.
            {"arcavel: JNI check: CallIntMethodV called with an exception pending\n"}, 10000);
}

void tst_JniObject::noLocalReferenceGrowth()
{
    QFETCH(Action, call);
    QFETCH(QByteArrayList, reports);
    QFETCH(int, lines);
    QAndroidJniEnvironment env;
    QByteArray printed;
    {
        // The capture starts before the frame is pushed and is read after it is popped, because
        // the total of a leaking frame is printed at the pop. The block closes before the output
        // is judged, so failure messages reach the real output.
        VmOutput output;
        // The frame frees what a leaking row leaves behind.
        QCOMPARE(env->PushLocalFrame(16), 0);
        // With room for 16, a call that leaves a single local reference behind is reported in the
        // 17th round.
        for (int i = 0; i < 10000; ++i)
            call();
        env->PopLocalFrame(nullptr);
        printed = output.text();
    }
    // These two checks complement each other: the loop finds each expected text, and the count of
    // the prefix shows that nothing else was reported. With no reports expected the loop is empty
    // and the count must be 0.
    for (const QByteArray &report : qAsConst(reports)) {
        if (!printed.contains(report))
            QFAIL(qPrintable("not reported: " + report + "printed: " + printed.left(2000)));
    }
    QCOMPARE(printed.count("arcavel: JNI check: "), lines);
    // Where the check is silent, so is the VM's own.
    if (reports.isEmpty())
        QVERIFY2(!printed.contains("WARNING"), printed.left(2000).constData());
    QVERIFY(!exceptionPending());
}

// A thread attached after the check was set up is checked too, in a count of its own: 17
// references left in its base frame, which has room for 16, are one too many.
void tst_JniObject::leakOnAnotherThread()
{
    QByteArray printed;
    {
        VmOutput output;
        std::thread thread([] {
            QAndroidJniEnvironment env;
            for (int i = 0; i < 17; ++i)
                env->NewStringUTF("leaked");
        });
        // The thread must have ended before the output is read, so that its report is in the file.
        // Its references need no deleting, since detaching a thread frees its local ones.
        thread.join();
        // This thread's own frame is untouched.
        QAndroidJniObject::fromString(QStringLiteral("fine")).toString();
        printed = output.text();
    }
    QVERIFY2(printed.contains("arcavel: JNI check: local references leaked: 17 in a frame with "
                              "room for 16\n"),
             printed.constData());
    // Exactly one line: neither the end of the leaking thread nor the call made on this one adds a
    // report.
    QCOMPARE(printed.count("arcavel: JNI check: "), 1);
}

// Creates a QCoreApplication and no GUI application, so the test runs without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_JniObject)
#include "tst_jniobject.moc"
