// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The host layer's Qt 6 JNI API (QJniObject, QJniEnvironment, the application context) against
// the JDK's own classes and the host platform, on the real VM run with -Xcheck:jni. It is a
// surface over the layer's Qt 5 API; what it adds is Qt 6's handling of Java exceptions: each
// call reports (describes, here through the category arcavel.host) and clears the exception it
// raised.

#include "hostcontrol.h"

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QJniObject>
#include <QtTest>

#include <functional>

using Check = std::function<bool()>;
// Lets QVariant hold a Check, which addColumn() and QFETCH need to carry the rows' functions from
// the _data functions to the tests.
Q_DECLARE_METATYPE(Check)

namespace {

// Only looks: ExceptionCheck() neither clears nor describes the exception, and JNI permits it
// while one is pending.
bool exceptionPending()
{
    return QJniEnvironment()->ExceptionCheck();
}

// Leaves the exception pending on this thread, because ThrowNew() is called straight on the JNI
// environment and nothing here clears it. The class name is in JNI's slash form, and the class
// needs a constructor that takes a string.
void throwJava(const char *className)
{
    QJniEnvironment env;
    env->ThrowNew(env.findClass(className), "raised by the test");
}

QJniObject string(const QString &text)
{
    return QJniObject::fromString(text);
}

// Where keepMessage() writes. A Qt message handler is a plain function without a context argument,
// so the target has to be reachable from file scope. Null while nothing is being captured.
QByteArray *s_logged = nullptr;

// Appends one line per message, such as "arcavel.host: java.lang.IllegalStateException: raised by
// the test". The tests compare against this form, so a change here must be made there too. A
// message without a category begins with ": ".
void keepMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    *s_logged += QByteArray(context.category ? context.category : "") + ": " + message.toUtf8()
            + '\n';
}

// What Qt's message log receives meanwhile, as "category: message" lines: the layer's
// descriptions of Java exceptions, which it logs where Qt uses the VM's printer.
class ErrorOutput
{
public:
    // Installing the handler returns the one it replaces, which is kept for restore(). Captures
    // must not overlap, since they share the one s_logged.
    ErrorOutput() : m_previous(qInstallMessageHandler(keepMessage)) { s_logged = &m_text; }
    ~ErrorOutput() { restore(); }
    Q_DISABLE_COPY(ErrorOutput)

    QByteArray text()
    {
        // Ends the capture before handing out the text, so what is logged afterwards goes to the
        // previous handler again. A second call returns the same text.
        restore();
        return m_text;
    }

private:
    void restore()
    {
        // Makes a second call do nothing: after text() the destructor comes here too, and must not
        // install the old handler over one set in between.
        if (s_logged != &m_text)
            return;
        qInstallMessageHandler(m_previous);
        s_logged = nullptr;
    }

    QByteArray m_text;
    QtMessageHandler m_previous;
};

// The result outlives the temporary environment object because the layer keeps a global reference
// to the class, which environment() checks; callers must not delete it.
jclass stringClass()
{
    return QJniEnvironment().findClass("java/lang/String");
}

} // namespace

// Most tests are driven by rows: a _data function fills in small functions of type Check, and the
// test of the same name runs each of them between its own checks on pending exceptions and logged
// text.
class tst_QJniObject : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void failuresAreReportedAndCleared_data();
    void failuresAreReportedAndCleared();
    void calls_data();
    void calls();
    void fields();
    void lookupsKeptApart_data();
    void lookupsKeptApart();
    void environment();
    void applicationContext();
};

// Qt Test calls this after each test function and each data row, also after a failed check that
// returned early. An exception left pending would disturb the next row, and JNI allows few calls
// while there is one, so it is cleared first, without logging.
void tst_QJniObject::cleanup()
{
    QJniEnvironment env;
    env.checkAndClearExceptions(QJniEnvironment::OutputMode::Silent);
    HostControl::reset();
}

// Each row makes one failing call and returns true when the call gave its failure value: 0, an
// invalid object or a null ID. The exception column is the Java class name that the log must
// contain.
void tst_QJniObject::failuresAreReportedAndCleared_data()
{
    QTest::addColumn<Check>("call");
    QTest::addColumn<QByteArray>("exception");
    const auto row = [](const char *name, const char *exception, Check call) {
        QTest::newRow(name) << call << QByteArray(exception);
    };
    // The rows run after this function has returned, so they capture this object by copy, not by
    // reference.
    const QJniObject text = string(QStringLiteral("abc"));

    row("int method, missing", "java.lang.NoSuchMethodError",
        [=] { return text.callMethod<jint>("noSuchMethod") == 0; });
    // Index 7 lies outside the three characters of "abc".
    row("int method throws", "java.lang.StringIndexOutOfBoundsException",
        [=] { return text.callMethod<jchar>("charAt", "(I)C", 7) == 0; });
    // A void call has no value to check, so the row returns whether the list was made. That
    // matters here: a call on an invalid object reports a NullPointerException as well, and the
    // row could otherwise pass without reaching forEach().
    row("void method throws", "java.lang.NullPointerException", [] {
        QJniObject list("java/util/ArrayList");
        list.callMethod<void>("forEach", "(Ljava/util/function/Consumer;)V", jobject(nullptr));
        return list.isValid();
    });
    // List.of() gives an immutable list, whose clear() throws even when it is empty. No signature
    // is passed; the layer has to form it from the void return type.
    row("void method, no argument", "java.lang.UnsupportedOperationException", [] {
        const QJniObject list
                = QJniObject::callStaticObjectMethod("java/util/List", "of", "()Ljava/util/List;");
        list.callMethod<void>("clear");
        return list.isValid();
    });
    // The string ends at 3, so a substring from 5 is out of range.
    row("object method throws", "java.lang.StringIndexOutOfBoundsException",
        [=] { return !text.callObjectMethod("substring", "(I)Ljava/lang/String;", 5).isValid(); });
    row("object method, no argument, missing", "java.lang.NoSuchMethodError",
        [=] { return !text.callObjectMethod<jstring>("noSuchMethod").isValid(); });
    // The temporary string object lives until the end of the whole expression, so its raw
    // reference stays valid during the call.
    row("static int method throws", "java.lang.NumberFormatException", [] {
        return QJniObject::callStaticMethod<jint>("java/lang/Integer", "parseInt",
                                                  "(Ljava/lang/String;)I",
                                                  string(QStringLiteral("x")).object())
                == 0;
    });
    // Thread.sleep() rejects a negative time. The argument must be a jlong: it passes through a
    // variadic call, where a plain int would not match the J in the signature. With neither a
    // value nor an object to look at, the row rests on the logged exception alone.
    row("static void method throws, by class reference", "java.lang.IllegalArgumentException", [] {
        QJniEnvironment env;
        QJniObject::callStaticMethod<void>(env.findClass("java/lang/Thread"), "sleep", "(J)V",
                                           jlong(-1));
        return true;
    });
    row("static object method, missing class", "java.lang.NoClassDefFoundError", [] {
        return !QJniObject::callStaticObjectMethod("no/such/Class", "f", "()Ljava/lang/Object;")
                        .isValid();
    });
    // A negative initial capacity makes the ArrayList constructor throw, so no object comes back.
    row("constructor throws", "java.lang.IllegalArgumentException",
        [] { return !QJniObject("java/util/ArrayList", "(I)V", -1).isValid(); });
    row("constructor, missing class", "java.lang.NoClassDefFoundError",
        [] { return !QJniObject("no/such/Class").isValid(); });
    row("field, missing", "java.lang.NoSuchFieldError",
        [=] { return text.getField<jint>("noSuchField") == 0; });
    row("static field, missing", "java.lang.NoSuchFieldError", [] {
        return QJniObject::getStaticField<jint>("java/util/Calendar", "NO_SUCH_FIELD") == 0;
    });
    row("static object field, missing", "java.lang.NoSuchFieldError", [] {
        return !QJniObject::getStaticObjectField("java/math/BigInteger", "NONE",
                                                 "Ljava/math/BigInteger;")
                        .isValid();
    });
    // A default-constructed object refers to nothing; the call must end in a reported exception
    // and 0, not stop the process.
    row("call on an invalid object", "java.lang.NullPointerException",
        [] { return QJniObject().callMethod<jint>("hashCode") == 0; });
    row("findClass, missing", "java.lang.NoClassDefFoundError",
        [] { return QJniEnvironment().findClass("no/such/Class") == nullptr; });
    // From here on the lookups are called directly: a missing member must give a null ID as well
    // as a report that has been cleared.
    row("findMethod, missing", "java.lang.NoSuchMethodError", [] {
        return QJniEnvironment().findMethod(stringClass(), "noSuchMethod", "()V") == nullptr;
    });
    row("findStaticField, missing", "java.lang.NoSuchFieldError",
        [] { return QJniEnvironment().findStaticField(stringClass(), "NONE", "I") == nullptr; });
}

// The failure value, the exception in the error output, nothing left pending; and the next
// call works.
void tst_QJniObject::failuresAreReportedAndCleared()
{
    QFETCH(Check, call);
    QFETCH(QByteArray, exception);

    // The capture begins before the call, so that the layer's description of the exception lands
    // in it.
    ErrorOutput output;
    const bool failed = call();
    // Read straight after the call and kept: the checks below return from the function when they
    // fail, so all the results are collected before the first of them.
    const bool pending = exceptionPending();
    const QByteArray described = output.text();
    QVERIFY(failed);
    QVERIFY(!pending);
    // The log must begin with the layer's category, so a message from elsewhere that came first
    // would fail the row.
    QVERIFY2(described.startsWith("arcavel.host: ") && described.contains(exception),
             described.constData());
    // A plain call with a known answer shows that the failure has not left the environment
    // unusable.
    QCOMPARE(string(QStringLiteral("abc")).callMethod<jint>("length"), 3);
}

// Each call form reaches the Java member it names, with its arguments.
void tst_QJniObject::calls_data()
{
    QTest::addColumn<Check>("call");
    const auto row = [](const char *name, Check call) { QTest::newRow(name) << call; };
    // Mixed case on purpose: toUpperCase() must change it to "ABC", so a call that merely returned
    // its object would be noticed.
    const QJniObject text = string(QStringLiteral("Abc"));

    row("int method", [=] { return text.callMethod<jint>("indexOf", "(I)I", jint('c')) == 2; });
    row("int method, no argument", [=] { return text.callMethod<jint>("length") == 3; });
    row("boolean method", [=] {
        return text.callMethod<jboolean>("startsWith", "(Ljava/lang/String;)Z",
                                         string(QStringLiteral("Ab")).object());
    });
    // This add() takes an index and returns nothing, unlike the one-argument add(), which returns
    // a boolean. The size of 1 afterwards shows that both arguments arrived.
    row("void method", [] {
        QJniObject list("java/util/ArrayList");
        list.callMethod<void>("add", "(ILjava/lang/Object;)V", 0,
                              string(QStringLiteral("x")).object());
        return list.callMethod<jint>("size") == 1;
    });
    row("object method", [=] {
        return text.callObjectMethod("concat", "(Ljava/lang/String;)Ljava/lang/String;",
                                     string(QStringLiteral("!")).object())
                       .toString()
                == QLatin1String("Abc!");
    });
    row("object method, no argument", [=] {
        return text.callObjectMethod<jstring>("toUpperCase").toString() == QLatin1String("ABC");
    });
    row("static method", [] {
        return QJniObject::callStaticMethod<jint>("java/lang/Math", "max", "(II)I", 3, 9) == 9;
    });
    // The signature comes from the jlong return type alone.
    row("static method, no argument",
        [] { return QJniObject::callStaticMethod<jlong>("java/lang/System", "nanoTime") != 0; });
    row("static method, by class reference", [] {
        QJniEnvironment env;
        return QJniObject::callStaticMethod<jint>(env.findClass("java/lang/Math"), "abs", "(I)I",
                                                  -4)
                == 4;
    });
    row("static object method", [] {
        return QJniObject::callStaticObjectMethod("java/lang/String", "valueOf",
                                                  "(I)Ljava/lang/String;", 42)
                       .toString()
                == QLatin1String("42");
    });
    // The Z overload must be the one reached: the same argument taken as an integer would give
    // "1", not "true".
    row("static object method, by class reference", [] {
        return QJniObject::callStaticObjectMethod(stringClass(), "valueOf", "(Z)Ljava/lang/String;",
                                                  jboolean(JNI_TRUE))
                       .toString()
                == QLatin1String("true");
    });
    // The expected value holds on Unix-like systems, where the JDK's line separator is a single
    // newline.
    row("static object method, no argument", [] {
        return QJniObject::callStaticObjectMethod<jstring>("java/lang/System", "lineSeparator")
                       .toString()
                == QLatin1String("\n");
    });
    row("constructor", [] {
        const QJniObject builder("java/lang/StringBuilder", "(Ljava/lang/String;)V",
                                 string(QStringLiteral("x")).object());
        return builder.toString() == QLatin1String("x");
    });
    row("constructor without arguments, by class reference", [] {
        QJniEnvironment env;
        return QJniObject(env.findClass("java/lang/Object")).isValid();
    });
    // The conversions must go by length in both directions. One that stopped at the null character
    // would give "a" with length 1 in place of three characters.
    row("string with U+0000", [] {
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        return string(nul).toString() == nul && string(nul).callMethod<jint>("length") == 3;
    });
    // Equality means the same Java object, not equal text: a second string made from "Abc" is a
    // different object and must compare unequal.
    row("copies share the object", [=] {
        const QJniObject copy = text;
        return copy == text && copy.object() == text.object()
                && copy != string(QStringLiteral("Abc"));
    });
    // The new wrapper is built from the raw reference of another one and must refer to the same
    // Java object.
    row("raw reference kept", [=] {
        const QJniObject again(text.object());
        return again == text && again.object<jstring>() != nullptr;
    });
    // NewIntArray() returns a local reference, which fromLocalRef() takes over; the row must not
    // delete it itself.
    row("local reference adopted", [] {
        QJniEnvironment env;
        const QJniObject array = QJniObject::fromLocalRef(env->NewIntArray(5));
        return array.isValid() && env->GetArrayLength(array.object<jintArray>()) == 5;
    });
    // The second half also needs calls() to find nothing pending: asking for a missing class is a
    // question, not an error.
    row("class availability", [] {
        return QJniObject::isClassAvailable("java/lang/String")
                && !QJniObject::isClassAvailable("no/such/Class");
    });
}

void tst_QJniObject::calls()
{
    QFETCH(Check, call);
    QVERIFY(call());
    // A row can return the right value and still leave an exception behind, which would only show
    // in a later call.
    QVERIFY(!exceptionPending());
}

void tst_QJniObject::fields()
{
    QCOMPARE(QJniObject::getStaticField<jint>("java/util/Calendar", "YEAR"), 1);
    QJniEnvironment env;
    QCOMPARE(QJniObject::getStaticField<jint>(env.findClass("javax/crypto/Cipher"), "ENCRYPT_MODE"),
             1);
    // The object's own toString() identifies it: BigInteger.ONE prints as "1".
    QCOMPARE(QJniObject::getStaticObjectField("java/math/BigInteger", "ONE",
                                              "Ljava/math/BigInteger;")
                     .toString(),
             QStringLiteral("1"));
    // No signature is passed, so the field's type has to come from the jstring template argument.
    QCOMPARE(QJniObject::getStaticObjectField<jstring>(env.findClass("java/io/File"), "separator")
                     .toString(),
             QStringLiteral("/"));

    // Segment is a JDK class with public, writable fields for an array, an offset and a count,
    // which lets one object cover reading and writing both numbers and objects.
    const QJniObject chars = QJniObject::fromLocalRef(env->NewCharArray(3));
    const jchar abc[] = {'a', 'b', 'c'};
    env->SetCharArrayRegion(chars.object<jcharArray>(), 0, 3, abc);
    QJniObject segment("javax/swing/text/Segment", "([CII)V", chars.object(), 0, 3);
    QVERIFY(segment.isValid());
    QCOMPARE(segment.getField<jint>("count"), 3);
    segment.setField<jint>("offset", 1);
    segment.setField<jint>("count", 2);
    // With offset 1 and count 2 over "abc", the text starts at 'b' and is two long: "bc". Both
    // writes must have reached Java for this result.
    QCOMPARE(segment.toString(), QStringLiteral("bc"));
    QVERIFY(segment.getObjectField("array", "[C") == chars);
    // A second array, so that reading the field back can tell a write that took effect from one
    // that did not.
    const QJniObject other = QJniObject::fromLocalRef(env->NewCharArray(4));
    segment.setField<jcharArray>("array", "[C", other.object<jcharArray>());
    QVERIFY(segment.getObjectField<jcharArray>("array") == other);
    QVERIFY(!exceptionPending());
}

// The layer keeps what the calls and the lookups found, per class and per member name, signature
// and kind (static or not). Members that share a name must each get their own: a call through
// another class's method ID, another overload's or a static one would give a wrong result or
// stop the VM (-Xcheck:jni), and a lookup of the wrong kind must still fail. Each row runs twice,
// so that the second run takes what the first one left in the caches.
void tst_QJniObject::lookupsKeptApart_data()
{
    QTest::addColumn<Check>("check");
    QTest::addColumn<QByteArray>("reported");
    // An empty reported text means that the row must log nothing at all; otherwise the log must
    // contain it.
    const auto row = [](const char *name, const char *reported, Check check) {
        QTest::newRow(name) << check << QByteArray(reported);
    };

    // The string is asked again after the builder: 3, 5, 3. If the method found for one class
    // replaced the other's, the last call would go wrong.
    row("same method on two classes", "", [] {
        const QJniObject text = string(QStringLiteral("abc"));
        const QJniObject builder("java/lang/StringBuilder", "(Ljava/lang/String;)V",
                                 string(QStringLiteral("hello")).object());
        return text.callMethod<jint>("length") == 3 && builder.callMethod<jint>("length") == 5
                && text.callMethod<jint>("length") == 3;
    });
    // The same question put to the lookups themselves: the two IDs must differ, and each is then
    // used through plain JNI on an object of its own class.
    row("same method on two classes, found by the environment", "", [] {
        QJniEnvironment env;
        const jclass stringClass = env.findClass("java/lang/String");
        const jclass builderClass = env.findClass("java/lang/StringBuilder");
        const jmethodID ofString = env.findMethod(stringClass, "length", "()I");
        const jmethodID ofBuilder = env.findMethod(builderClass, "length", "()I");
        const QJniObject builder("java/lang/StringBuilder", "(Ljava/lang/String;)V",
                                 string(QStringLiteral("hello")).object());
        return ofString && ofBuilder && ofString != ofBuilder
                && env->CallIntMethod(builder.object(), ofBuilder) == 5
                && env->CallIntMethod(string(QStringLiteral("abc")).object(), ofString) == 3;
    });
    // In "abcb", 'b' is first at 1, "cb" starts at 2, and the search for 'b' from 2 finds 3. The
    // three results differ, so a call that reached the wrong overload shows.
    row("overloads", "", [] {
        const QJniObject text = string(QStringLiteral("abcb"));
        return text.callMethod<jint>("indexOf", "(I)I", jint('b')) == 1
                && text.callMethod<jint>("indexOf", "(Ljava/lang/String;)I",
                                         string(QStringLiteral("cb")).object())
                == 2
                && text.callMethod<jint>("indexOf", "(II)I", jint('b'), 2) == 3;
    });
    row("static overloads", "", [] {
        return QJniObject::callStaticObjectMethod("java/lang/String", "valueOf",
                                                  "(I)Ljava/lang/String;", 42)
                        .toString()
                == QLatin1String("42")
                && QJniObject::callStaticObjectMethod("java/lang/String", "valueOf",
                                                      "(Z)Ljava/lang/String;", jboolean(JNI_TRUE))
                           .toString()
                == QLatin1String("true");
    });
    // Integer has both names in a static and an instance form. The static calls are given 7 and
    // the object holds 9, so each result tells which form was reached.
    row("static and instance method of one name", "", [] {
        const QJniObject nine("java/lang/Integer", "(I)V", 9);
        return QJniObject::callStaticMethod<jint>("java/lang/Integer", "hashCode", "(I)I", 7) == 7
                && nine.callMethod<jint>("hashCode") == 9
                && nine.callObjectMethod<jstring>("toString").toString() == QLatin1String("9")
                && QJniObject::callStaticObjectMethod("java/lang/Integer", "toString",
                                                      "(I)Ljava/lang/String;", 7)
                           .toString()
                == QLatin1String("7");
    });
    // The instance lookup succeeds first, so its result may already be kept when the static lookup
    // with the same name and signature is made. That one must fail all the same, and the static
    // call must return 0.
    row("instance method looked up as static", "java.lang.NoSuchMethodError", [] {
        QJniEnvironment env;
        const jclass stringClass = env.findClass("java/lang/String");
        return env.findMethod(stringClass, "length", "()I")
                && !env.findStaticMethod(stringClass, "length", "()I")
                && QJniObject::callStaticMethod<jint>("java/lang/String", "length", "()I") == 0;
    });
    // The reverse case: a static method that has just been found must not be handed out as an
    // instance method, neither by the lookup nor to a call on an object.
    row("static method looked up as instance method", "java.lang.NoSuchMethodError", [] {
        QJniEnvironment env;
        const jclass stringClass = env.findClass("java/lang/String");
        return env.findStaticMethod(stringClass, "valueOf", "(I)Ljava/lang/String;")
                && !env.findMethod(stringClass, "valueOf", "(I)Ljava/lang/String;")
                && !string(QStringLiteral("abc"))
                            .callObjectMethod("valueOf", "(I)Ljava/lang/String;", 1)
                            .isValid();
    });
}

void tst_QJniObject::lookupsKeptApart()
{
    QFETCH(Check, check);
    QFETCH(QByteArray, reported);

    for (const char *run : {"first run", "second run"}) {
        // Made anew for each run, so that the second run must produce its own report and cannot
        // pass on the text of the first.
        ErrorOutput output;
        const bool passed = check();
        const QByteArray described = output.text();
        // The run's name is the failure message, which tells a wrong first lookup from a wrong
        // kept one.
        QVERIFY2(passed, run);
        QVERIFY2(!exceptionPending(), run);
        if (reported.isEmpty())
            QVERIFY2(described.isEmpty(), described.constData());
        else
            QVERIFY2(described.contains(reported), described.constData());
    }
}

void tst_QJniObject::environment()
{
    QJniEnvironment env;
    QVERIFY(env.isValid());
    QCOMPARE(env.jniEnv(), env.operator->());
    QCOMPARE(&*env, env.jniEnv());
    QVERIFY(QJniEnvironment::javaVM());
    JNIEnv *current = nullptr;
    // GetEnv() answers JNI_OK only for a thread that is attached to the VM; this shows that making
    // the environment object has attached the test's thread.
    QCOMPARE(
            QJniEnvironment::javaVM()->GetEnv(reinterpret_cast<void **>(&current), JNI_VERSION_1_8),
            JNI_OK);
    QCOMPARE(current, env.jniEnv());

    // A global reference the layer keeps: the same class each time, usable without deleting.
    const jclass text = env.findClass("java/lang/String");
    QVERIFY(text);
    // A global reference stays valid across calls and threads, which is what allows callers to
    // keep the class.
    QCOMPARE(env->GetObjectRefType(text), JNIGlobalRefType);
    // The dotted form of the name must lead to the very same reference, not to a second one for
    // the same class.
    QCOMPARE(env.findClass("java.lang.String"), text);
    QVERIFY(env.findMethod(text, "length", "()I"));
    QVERIFY(env.findStaticMethod(text, "valueOf", "(I)Ljava/lang/String;"));
    QVERIFY(env.findStaticField(text, "CASE_INSENSITIVE_ORDER", "Ljava/util/Comparator;"));
    QVERIFY(env.findField(env.findClass("javax/swing/text/Segment"), "count", "I"));

    // With nothing pending, the member and the static form must both answer false.
    QVERIFY(!env.checkAndClearExceptions());
    QVERIFY(!QJniEnvironment::checkAndClearExceptions(env.jniEnv()));
    {
        ErrorOutput output;
        throwJava("java/lang/IllegalStateException");
        // True says that there was an exception; silent mode clears it without a description, so
        // the capture stays empty.
        QVERIFY(env.checkAndClearExceptions(QJniEnvironment::OutputMode::Silent));
        QVERIFY(!exceptionPending());
        QCOMPARE(output.text(), QByteArray());
    }
    {
        ErrorOutput output;
        throwJava("java/lang/IllegalStateException");
        // Without a mode argument the exception is described as well as cleared. The text is
        // compared whole, so exactly one message may be logged.
        QVERIFY(QJniEnvironment::checkAndClearExceptions(env.jniEnv()));
        QVERIFY(!exceptionPending());
        QCOMPARE(output.text(),
                 QByteArray("arcavel.host: java.lang.IllegalStateException: raised by the test\n"));
    }
}

// The activity while there is one, otherwise the application's context; the same reference
// for the same object, so that callers need not release it.
void tst_QJniObject::applicationContext()
{
    using QNativeInterface::QAndroidApplication;
    QJniEnvironment env;
    const jclass activityClass = env.findClass("android/app/Activity");
    const jclass contextClass = env.findClass("android/content/Context");
    QVERIFY(activityClass && contextClass);

    const jobject activity = QAndroidApplication::context();
    QVERIFY(activity);
    QVERIFY(env->IsInstanceOf(activity, activityClass));
    QVERIFY(QAndroidApplication::isActivityContext());
    // Raw references are compared, so a context() that made a new reference for each call would
    // fail here.
    QCOMPARE(QAndroidApplication::context(), activity);

    // Without an activity, context() must fall back to the application's context, which is a
    // Context but no Activity; the type checks tell the two apart.
    HostControl::setActivityAvailable(false);
    const jobject application = QAndroidApplication::context();
    QVERIFY(application);
    QVERIFY(env->IsInstanceOf(application, contextClass));
    QVERIFY(!env->IsInstanceOf(application, activityClass));
    QVERIFY(!QAndroidApplication::isActivityContext());
    QCOMPARE(QAndroidApplication::context(), application);

    HostControl::setActivityAvailable(true);
    // The activity's reference from the beginning must come back after the change and still be
    // usable, so a caller may hold on to it while the activity is unavailable.
    QCOMPARE(QAndroidApplication::context(), activity);
    QVERIFY(QJniObject(activity).isValid());
    QVERIFY(!exceptionPending());
}

// Creates a QCoreApplication and no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_QJniObject)
#include "tst_qjniobject.moc"
