// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "hostcontrol.h"

#include <QAndroidJniEnvironment>

namespace HostControl {

namespace {

// Steers the Java test control through static JNI calls. A typical function here converts its
// arguments, makes one call and hands its own name to check(), which ends the process if Java
// threw. Faults cross to Java as names generated from the same macro list as the enum. The last
// three functions serve tests that call Java themselves; of these, takeJavaException() turns a
// pending exception into text instead of aborting.
const char s_class[] = "arcavel/host/TestControl";

// Call it straight after the Java call, before any further JNI work: most JNI functions must not
// be used while an exception is pending. The name in what goes into the fatal message.
void check(const char *what)
{
    QAndroidJniEnvironment env;
    if (env->ExceptionCheck()) {
        // Describing comes first, because after the clear there would be no exception left to
        // print.
        env->ExceptionDescribe();
        env->ExceptionClear();
        qFatal("HostControl::%s: the Java test control failed", what);
    }
}

} // namespace

const QList<Fault> &allFaults()
{
#define ARCAVEL_HOST_FAULT_VALUE(name) Fault::name,
    // Built once, on the first call. Each list item expands to an enumerator and a comma, so
    // X(KeyStoreLoad) becomes "Fault::KeyStoreLoad,"; the trailing comma is allowed in a braced
    // list.
    static const QList<Fault> faults {ARCAVEL_HOST_FAULTS(ARCAVEL_HOST_FAULT_VALUE)};
#undef ARCAVEL_HOST_FAULT_VALUE
    return faults;
}

const char *faultName(Fault fault)
{
    // The list generates one case per fault: X(KeyStoreLoad) returns "KeyStoreLoad". Only a number
    // cast to Fault that matches no enumerator gets past the switch.
    switch (fault) {
#define ARCAVEL_HOST_FAULT_NAME(name) \
    case Fault::name: \
        return #name;
        ARCAVEL_HOST_FAULTS(ARCAVEL_HOST_FAULT_NAME)
#undef ARCAVEL_HOST_FAULT_NAME
    }
    qFatal("HostControl: unknown fault %d", static_cast<int>(fault));
}

void setKeyStoreDirectory(const QString &dir)
{
    // Held in a named object so that the Java string's reference outlives the call that uses it.
    const QAndroidJniObject path = QAndroidJniObject::fromString(dir);
    QAndroidJniObject::callStaticMethod<void>(s_class, "setKeyStoreDirectory",
                                              "(Ljava/lang/String;)V", path.object());
    check("setKeyStoreDirectory");
}

QString keyStoreDirectory()
{
    const QAndroidJniObject dir = QAndroidJniObject::callStaticObjectMethod(
            s_class, "keyStoreDirectory", "()Ljava/lang/String;");
    // Tested before toString(), which would otherwise make its own JNI calls with the exception
    // still pending.
    check("keyStoreDirectory");
    return dir.toString();
}

QString keyStoreEntryFile(const QString &alias)
{
    const QAndroidJniObject javaAlias = QAndroidJniObject::fromString(alias);
    const QAndroidJniObject file = QAndroidJniObject::callStaticObjectMethod(
            s_class, "keyStoreEntryFile", "(Ljava/lang/String;)Ljava/lang/String;",
            javaAlias.object());
    check("keyStoreEntryFile");
    return file.toString();
}

void setActivityAvailable(bool available)
{
    QAndroidJniObject::callStaticMethod<void>(s_class, "setActivityAvailable", "(Z)V",
                                              static_cast<jboolean>(available));
    check("setActivityAvailable");
}

void failNext(Fault fault)
{
    const QAndroidJniObject name = QAndroidJniObject::fromString(QLatin1String(faultName(fault)));
    QAndroidJniObject::callStaticMethod<void>(s_class, "failNext", "(Ljava/lang/String;)V",
                                              name.object());
    check("failNext");
}

namespace {

// method serves twice, as the Java method to call and as the name check() reports. awaitHeld()
// blocks inside this call, so its check() runs only once the wait is over.
void callWithStep(const char *method, Fault step)
{
    const QAndroidJniObject name = QAndroidJniObject::fromString(QLatin1String(faultName(step)));
    QAndroidJniObject::callStaticMethod<void>(s_class, method, "(Ljava/lang/String;)V",
                                              name.object());
    check(method);
}

} // namespace

void hold(Fault step)
{
    callWithStep("hold", step);
}

void awaitHeld(Fault step)
{
    callWithStep("awaitHeld", step);
}

void release(Fault step)
{
    callWithStep("release", step);
}

void setDelays(int keyGenerationMs, int callMs)
{
    QAndroidJniObject::callStaticMethod<void>(s_class, "setDelays", "(II)V",
                                              static_cast<jint>(keyGenerationMs),
                                              static_cast<jint>(callMs));
    check("setDelays");
}

void setCipherAvailable(bool available)
{
    QAndroidJniObject::callStaticMethod<void>(s_class, "setCipherAvailable", "(Z)V",
                                              static_cast<jboolean>(available));
    check("setCipherAvailable");
}

void setSettingsLockTimeout(int ms)
{
    QAndroidJniObject::callStaticMethod<void>(s_class, "setSettingsLockTimeout", "(I)V",
                                              static_cast<jint>(ms));
    check("setSettingsLockTimeout");
}

void setApiLevel(int level)
{
    QAndroidJniObject::callStaticMethod<void>(s_class, "setApiLevel", "(I)V",
                                              static_cast<jint>(level));
    check("setApiLevel");
}

int apiLevel()
{
    const jint level = QAndroidJniObject::callStaticMethod<jint>(s_class, "apiLevel", "()I");
    // The value means nothing if the call threw, so it is returned only after this test.
    check("apiLevel");
    return level;
}

void reset()
{
    QAndroidJniObject::callStaticMethod<void>(s_class, "reset", "()V");
    check("reset");
}

QString takeJavaException()
{
    QAndroidJniEnvironment env;
    if (!env->ExceptionCheck())
        return QString();
    // The order matters: the throwable must be fetched before the clear drops it, and the clear
    // must come before toString(), since Java methods must not be called with an exception
    // pending.
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    const QAndroidJniObject exception = QAndroidJniObject::fromLocalRef(thrown);
    const QString text = exception.callObjectMethod<jstring>("toString").toString();
    // toString() is Java code and can throw too. The fixed text keeps that case apart from the
    // empty string, which stands for no exception at all.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return QStringLiteral("(an exception whose toString() throws)");
    }
    return text;
}

QAndroidJniObject toJavaBytes(const QByteArray &bytes)
{
    QAndroidJniEnvironment env;
    const QAndroidJniObject array
            = QAndroidJniObject::fromLocalRef(env->NewByteArray(bytes.size()));
    // NewByteArray gives null when the VM cannot allocate. An empty input is no failure: it yields
    // a valid Java array of length 0.
    if (!array.isValid())
        qFatal("HostControl::toJavaBytes: no memory for %lld bytes",
               static_cast<long long>(bytes.size()));
    // Copies the bytes into the Java array, so later changes to either side do not reach the
    // other.
    env->SetByteArrayRegion(array.object<jbyteArray>(), 0, bytes.size(),
                            reinterpret_cast<const jbyte *>(bytes.constData()));
    return array;
}

QByteArray fromJavaBytes(const QAndroidJniObject &array)
{
    // An invalid object gives an empty result, as a Java array of length 0 does, so the caller
    // cannot tell them apart by size.
    if (!array.isValid())
        return QByteArray();
    QAndroidJniEnvironment env;
    const jbyteArray raw = array.object<jbyteArray>();
    // The buffer needs no initial fill, because the copy below covers exactly its length: a Java
    // array of 5 bytes gives a size of 5 and a region from 0 to 4.
    QByteArray bytes(env->GetArrayLength(raw), Qt::Uninitialized);
    env->GetByteArrayRegion(raw, 0, bytes.size(), reinterpret_cast<jbyte *>(bytes.data()));
    return bytes;
}

} // namespace HostControl
