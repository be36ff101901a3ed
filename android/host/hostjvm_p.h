// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Internals of the host layer: the embedded Java VM, thread attachment and the caches of
// class references and member IDs. Not installed.
#ifndef ARCAVEL_HOST_HOSTJVM_P_H
#define ARCAVEL_HOST_HOSTJVM_P_H

#include <QtCore/qbytearray.h>
#include <QtCore/qhash.h>

#include <atomic>
#include <cstddef>
#include <jni.h>
#include <mutex>

namespace ArcavelHost {

// The process's Java VM, created on first use.
JavaVM *javaVM();
// The calling thread's JNI environment; attaches the thread (until it ends) if needed.
JNIEnv *jniEnv();
// False once the exiting process has shut the VM down; then references need no release.
bool vmRunning();

// One Java class, held by a global reference for the life of the process, with the
// member IDs looked up in it so far. Shared by every object of that class.
class ClassEntry
{
public:
    explicit ClassEntry(jclass globalRef) : clazz(globalRef) { }

    // Null, with the lookup's NoSuchMethodError / NoSuchFieldError (or the class's
    // initialisation error) left pending, when there is no such member.
    jmethodID methodId(JNIEnv *env, const char *name, const char *signature, bool isStatic);
    jfieldID fieldId(JNIEnv *env, const char *name, const char *signature, bool isStatic);

    const jclass clazz;

    // The members looked up so far, found without a lock or an allocation: lists that only
    // grow, never freed (as the entry itself).
    struct Member;
    static constexpr std::size_t MemberBuckets = 16;

private:
    template<typename Lookup>
    void *cached(std::atomic<Member *> *cache, const char *name, const char *signature,
                 bool isStatic, Lookup lookup);

    std::atomic<Member *> m_methods[MemberBuckets] {};
    std::atomic<Member *> m_fields[MemberBuckets] {};
};

// The entry for a class name ("java/lang/String"; dots are accepted too). Null, with the
// lookup's exception left pending, when the class cannot be found.
ClassEntry *classByName(JNIEnv *env, const char *className);
// The entry for a class reference (local or global; not deleted here).
ClassEntry *classForReference(JNIEnv *env, jclass clazz);

// Leaves a java.lang.NullPointerException pending, unless an exception already is:
// a call on Java null fails the way Java fails it.
void throwNullPointer(JNIEnv *env, const char *what);

} // namespace ArcavelHost

#endif // ARCAVEL_HOST_HOSTJVM_P_H
