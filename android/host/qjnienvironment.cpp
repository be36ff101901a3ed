// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "qjnienvironment.h"

#include "hostjvm_p.h"
#include "hostlog_p.h"
#include "qandroidjnienvironment.h"

// Takes a JNIEnv from the host layer on construction and looks up classes, methods and fields
// through the layer's class entries. A lookup that fails returns null with its exception cleared,
// so callers test the result and not the exception state. The four member lookups share lookUp(),
// and every path that clears an exception ends in the static checkAndClearExceptions().
QJniEnvironment::QJniEnvironment() : m_env(ArcavelHost::jniEnv()) { }

// The thread stays attached: it is detached when it ends.
QJniEnvironment::~QJniEnvironment() = default;

bool QJniEnvironment::isValid() const
{
    return m_env != nullptr;
}

JNIEnv *QJniEnvironment::operator->() const
{
    return m_env;
}

JNIEnv &QJniEnvironment::operator*() const
{
    // Dereferences without a test, so the environment must be valid; isValid() tells.
    return *m_env;
}

JNIEnv *QJniEnvironment::jniEnv() const
{
    return m_env;
}

jclass QJniEnvironment::findClass(const char *className)
{
    const jclass clazz = QAndroidJniEnvironment::findClass(className, m_env);
    // Runs after a successful lookup too, so an exception that was pending before the call is
    // cleared as well.
    checkAndClearExceptions();
    return clazz;
}

namespace {

template<typename Id, typename Lookup>
Id lookUp(JNIEnv *env, jclass clazz, Lookup lookup)
{
    ArcavelHost::ClassEntry *entry = nullptr;
    if (clazz)
        entry = ArcavelHost::classForReference(env, clazz);
    else
        ArcavelHost::throwNullPointer(env, "class");
    // With a null clazz, or a class for which no entry is found, lookup is never called and the
    // result is null. The exception raised for a null clazz is cleared just below.
    const Id id = entry ? lookup(entry) : nullptr;
    // Only a failed lookup leaves an exception; a found one asks the VM nothing more.
    if (!id)
        QJniEnvironment::checkAndClearExceptions(env);
    return id;
}

} // namespace

jmethodID QJniEnvironment::findMethod(jclass clazz, const char *methodName, const char *signature)
{
    return lookUp<jmethodID>(m_env, clazz, [&](ArcavelHost::ClassEntry *entry) {
        // The last argument picks the kind of member: false for instance members, true for static
        // ones.
        return entry->methodId(m_env, methodName, signature, false);
    });
}

jmethodID
QJniEnvironment::findStaticMethod(jclass clazz, const char *methodName, const char *signature)
{
    return lookUp<jmethodID>(m_env, clazz, [&](ArcavelHost::ClassEntry *entry) {
        return entry->methodId(m_env, methodName, signature, true);
    });
}

jfieldID QJniEnvironment::findField(jclass clazz, const char *fieldName, const char *signature)
{
    return lookUp<jfieldID>(m_env, clazz, [&](ArcavelHost::ClassEntry *entry) {
        return entry->fieldId(m_env, fieldName, signature, false);
    });
}

jfieldID
QJniEnvironment::findStaticField(jclass clazz, const char *fieldName, const char *signature)
{
    return lookUp<jfieldID>(m_env, clazz, [&](ArcavelHost::ClassEntry *entry) {
        return entry->fieldId(m_env, fieldName, signature, true);
    });
}

JavaVM *QJniEnvironment::javaVM()
{
    return ArcavelHost::javaVM();
}

bool QJniEnvironment::checkAndClearExceptions(OutputMode outputMode)
{
    return checkAndClearExceptions(m_env, outputMode);
}

bool QJniEnvironment::checkAndClearExceptions(JNIEnv *env, OutputMode outputMode)
{
    // env must not be null. The result tells whether an exception was pending on entry, in either
    // output mode.
    if (!env->ExceptionCheck())
        return false;
    // Qt prints the exception with the VM's printer; this layer logs it, as the rest of the
    // library does.
    if (outputMode == OutputMode::Verbose)
        ArcavelHost::logPendingException(env);
    else
        env->ExceptionClear();
    return true;
}
