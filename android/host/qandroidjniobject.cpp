// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "qandroidjniobject.h"

#include "hostjvm_p.h"
#include "jnicalls_p.h"

#include <atomic>
#include <cstdarg>

using ArcavelHost::ClassEntry;
using ArcavelHost::jniEnv;

// Gives C++ handles to Java objects and runs method calls, field access and construction through
// JNI. A handle shares one private object that owns a global reference, so copies are cheap and
// the reference goes with the last of them. The public methods and the va_list functions both end
// in a few templates, which turn the target into a ClassEntry, ask it for a member ID and only
// then make the JNI call. A failed lookup gives a zero value or an invalid handle, and exceptions
// are left pending for the caller, except in isClassAvailable. Returned objects pass through
// adopt, which trades the local reference for a global one.
class QAndroidJniObjectPrivate
{
public:
    // Takes ownership of globalRef, which must be a global reference because the destructor hands
    // it to DeleteGlobalRef. The entry may be null, in which case classEntry finds it when a
    // member is first needed.
    QAndroidJniObjectPrivate(jobject globalRef, ClassEntry *entry) : object(globalRef), klass(entry)
    { }
    // Allowed with an exception pending, so a handle may go at any time.
    ~QAndroidJniObjectPrivate()
    {
        // The last handle may go away on another thread than the one that made it, so the
        // environment is fetched here and not stored. Once the VM is no longer running there is
        // nothing to call, and the reference is simply dropped.
        if (ArcavelHost::vmRunning())
            jniEnv()->DeleteGlobalRef(object);
    }

    // The object's own class, looked up on the first call and shared with every other
    // object of that class.
    ClassEntry *classEntry(JNIEnv *env)
    {
        // Two threads may both find null here and both do the lookup. That needs no lock, since
        // each stores an entry for the same class; acquire pairs with the release below, so a
        // thread that sees the pointer also sees what was written before it was stored.
        ClassEntry *entry = klass.load(std::memory_order_acquire);
        if (!entry) {
            jclass local = env->GetObjectClass(object);
            entry = ArcavelHost::classForReference(env, local);
            // The local reference was needed only for the lookup. Deleting it at once keeps a
            // long-running native thread, which may not return to Java, from piling up local
            // references.
            env->DeleteLocalRef(local);
            // A failed lookup stores null, which is the same as not looked up yet, so the next
            // call tries again.
            klass.store(entry, std::memory_order_release);
        }
        return entry;
    }

    // Null for an invalid handle; the entryOf overload for objects deals with that case.
    static QAndroidJniObjectPrivate *get(const QAndroidJniObject &o) { return o.d.data(); }

    // Takes over the local reference a JNI call returned: the result holds a global
    // reference and the local one is deleted. Invalid when an exception is pending.
    static QAndroidJniObject adopt(JNIEnv *env, jobject localRef, ClassEntry *entry = nullptr)
    {
        QAndroidJniObject result;
        // This check comes first because NewGlobalRef may not be called with an exception pending,
        // while ExceptionCheck and DeleteLocalRef may.
        if (env->ExceptionCheck()) {
            if (localRef)
                env->DeleteLocalRef(localRef);
            return result;
        }
        if (!localRef)
            return result;
        jobject global = env->NewGlobalRef(localRef);
        env->DeleteLocalRef(localRef);
        // NewGlobalRef gives null when memory runs out, and the result then stays invalid. The
        // entry is passed on only by construct, which knows the exact class; a method or field may
        // return a subclass of its declared type, so there the class is left to be looked up from
        // the object itself.
        if (global)
            result.d = QSharedPointer<QAndroidJniObjectPrivate>::create(global, entry);
        return result;
    }

    // Never changes after construction, so it can be read from several threads without a lock.
    // Pointing a handle elsewhere means giving it a new private object, which leaves other copies
    // of the handle as they were.
    const jobject object;
    // Null until the class is known. Atomic because handles that share this object may be used on
    // different threads.
    std::atomic<ClassEntry *> klass;

private:
    Q_DISABLE_COPY(QAndroidJniObjectPrivate)
};

namespace {

using Private = QAndroidJniObjectPrivate;

// Per result type: the JNI functions and the signature letter.
template<typename T>
struct Jni;

// Separate from the primitive types because there is no value to hold or replace, and no field can
// have type void.
template<>
struct Jni<void>
{
    static constexpr char code = 'V';
    static void call(JNIEnv *env, jobject object, jmethodID id, va_list args)
    {
        env->CallVoidMethodV(object, id, args);
        env->ExceptionCheck(); // -Xcheck:jni wants each call checked; the caller still sees it
    }
    static void callStatic(JNIEnv *env, jclass clazz, jmethodID id, va_list args)
    {
        env->CallStaticVoidMethodV(clazz, id, args);
        env->ExceptionCheck();
    }
};

// Name is pasted into the JNI function names: for jint, Int gives CallIntMethodV, GetIntField and
// SetIntField. What a call returns after a Java exception is undefined, so T() is returned
// instead; the exception itself stays pending. The field functions run no Java code and need no
// such check.
#define ARCAVEL_HOST_JNI_PRIMITIVE(T, Name, Code) \
    template<> \
    struct Jni<T> \
    { \
        static constexpr char code = Code; \
        static T call(JNIEnv *env, jobject object, jmethodID id, va_list args) \
        { \
            const T value = env->Call##Name##MethodV(object, id, args); \
            return env->ExceptionCheck() ? T() : value; \
        } \
        static T callStatic(JNIEnv *env, jclass clazz, jmethodID id, va_list args) \
        { \
            const T value = env->CallStatic##Name##MethodV(clazz, id, args); \
            return env->ExceptionCheck() ? T() : value; \
        } \
        static T get(JNIEnv *env, jobject object, jfieldID id) \
        { \
            return env->Get##Name##Field(object, id); \
        } \
        static T getStatic(JNIEnv *env, jclass clazz, jfieldID id) \
        { \
            return env->GetStatic##Name##Field(clazz, id); \
        } \
        static void set(JNIEnv *env, jobject object, jfieldID id, T value) \
        { \
            env->Set##Name##Field(object, id, value); \
        } \
    };

ARCAVEL_HOST_JNI_PRIMITIVE(jboolean, Boolean, 'Z')
ARCAVEL_HOST_JNI_PRIMITIVE(jbyte, Byte, 'B')
ARCAVEL_HOST_JNI_PRIMITIVE(jchar, Char, 'C')
ARCAVEL_HOST_JNI_PRIMITIVE(jshort, Short, 'S')
ARCAVEL_HOST_JNI_PRIMITIVE(jint, Int, 'I')
ARCAVEL_HOST_JNI_PRIMITIVE(jlong, Long, 'J')
ARCAVEL_HOST_JNI_PRIMITIVE(jfloat, Float, 'F')
ARCAVEL_HOST_JNI_PRIMITIVE(jdouble, Double, 'D')
#undef ARCAVEL_HOST_JNI_PRIMITIVE

// Per reference type: the Java type a typed call or field read names.
template<typename T>
struct Ref;
// The two strings are joined at compile time: for jstring, signature is "Ljava/lang/String;" and
// noArguments is "()Ljava/lang/String;".
#define ARCAVEL_HOST_JNI_REFERENCE(T, Signature) \
    template<> \
    struct Ref<T> \
    { \
        static constexpr const char *signature = Signature; \
        static constexpr const char *noArguments = "()" Signature; \
    };
ARCAVEL_HOST_JNI_REFERENCE(jobject, "Ljava/lang/Object;")
ARCAVEL_HOST_JNI_REFERENCE(jclass, "Ljava/lang/Class;")
ARCAVEL_HOST_JNI_REFERENCE(jstring, "Ljava/lang/String;")
ARCAVEL_HOST_JNI_REFERENCE(jthrowable, "Ljava/lang/Throwable;")
ARCAVEL_HOST_JNI_REFERENCE(jobjectArray, "[Ljava/lang/Object;")
ARCAVEL_HOST_JNI_REFERENCE(jbooleanArray, "[Z")
ARCAVEL_HOST_JNI_REFERENCE(jbyteArray, "[B")
ARCAVEL_HOST_JNI_REFERENCE(jcharArray, "[C")
ARCAVEL_HOST_JNI_REFERENCE(jshortArray, "[S")
ARCAVEL_HOST_JNI_REFERENCE(jintArray, "[I")
ARCAVEL_HOST_JNI_REFERENCE(jlongArray, "[J")
ARCAVEL_HOST_JNI_REFERENCE(jfloatArray, "[F")
ARCAVEL_HOST_JNI_REFERENCE(jdoubleArray, "[D")
#undef ARCAVEL_HOST_JNI_REFERENCE

// Signature of a method without arguments, "()I" or "()[B"; constants, so that a typed call
// builds nothing.
template<typename T>
const char *noArgumentSignature()
{
    // Static, so the pointer stays valid after the return. For jint the array is '(', ')', 'I',
    // '\0', which reads as "()I"; for void it reads as "()V". The closing zero has to be written
    // out because this is an array of characters and not a string literal.
    static constexpr char signature[] = {'(', ')', Jni<T>::code, '\0'};
    return signature;
}
template<typename T>
const char *noArgumentObjectSignature()
{
    return Ref<T>::noArguments;
}

// A field's signature is the bare type letter, so jint gives "I" where the method signature would
// be "()I".
template<typename T>
const char *fieldSignature()
{
    static constexpr char signature[] = {Jni<T>::code, '\0'};
    return signature;
}

// The three overloads let the templates below take an object, a class reference or a class name
// with the same code. Null means that no entry was found, and callers must then make no JNI call
// on the target. Here a null p is an invalid handle, and the name of the wanted member goes to
// throwNullPointer.
ClassEntry *entryOf(JNIEnv *env, Private *p, const char *member)
{
    if (!p) {
        ArcavelHost::throwNullPointer(env, member);
        return nullptr;
    }
    return p->classEntry(env);
}

ClassEntry *entryOf(JNIEnv *env, jclass clazz, const char *member)
{
    if (!clazz) {
        ArcavelHost::throwNullPointer(env, member);
        return nullptr;
    }
    // The caller's reference serves only to find the entry; the calls that follow use the entry's
    // own clazz.
    return ArcavelHost::classForReference(env, clazz);
}

// The member name is unused, since a class that can't be found is reported by its own name lookup.
// It is there so that all three overloads are called alike.
ClassEntry *entryOf(JNIEnv *env, const char *className, const char *)
{
    return ArcavelHost::classByName(env, className);
}

// The pattern for every call below: environment, class entry, member ID, then the call. A null
// entry skips the ID lookup, and a null ID skips the call, so p is not dereferenced when it is
// null. T() is then returned, which for void is a valid empty return. The caller owns args and
// must call va_end on it.
template<typename T>
T instanceCall(Private *p, const char *name, const char *signature, va_list args)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, p, name);
    jmethodID id = entry ? entry->methodId(env, name, signature, false) : nullptr;
    if (!id)
        return T();
    return Jni<T>::call(env, p->object, id, args);
}

// Class is deduced as jclass or const char *, and that picks the entryOf overload. The last
// argument of methodId is true here because JNI keeps static and instance methods apart, with a
// different ID lookup and call function for each.
template<typename T, typename Class>
T staticCall(Class clazz, const char *name, const char *signature, va_list args)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, clazz, name);
    jmethodID id = entry ? entry->methodId(env, name, signature, true) : nullptr;
    if (!id)
        return T();
    return Jni<T>::callStatic(env, entry->clazz, id, args);
}

QAndroidJniObject
instanceObjectCall(Private *p, const char *name, const char *signature, va_list args)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, p, name);
    jmethodID id = entry ? entry->methodId(env, name, signature, false) : nullptr;
    if (!id)
        return QAndroidJniObject();
    // The class is not passed to adopt: the entry at hand belongs to the object called, not to the
    // object returned.
    return Private::adopt(env, env->CallObjectMethodV(p->object, id, args));
}

template<typename Class>
QAndroidJniObject
staticObjectCall(Class clazz, const char *name, const char *signature, va_list args)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, clazz, name);
    jmethodID id = entry ? entry->methodId(env, name, signature, true) : nullptr;
    if (!id)
        return QAndroidJniObject();
    // Both a thrown exception and a Java null come back as an invalid handle; only the pending
    // exception tells them apart.
    return Private::adopt(env, env->CallStaticObjectMethodV(entry->clazz, id, args));
}

// Field access makes no Java call, so nothing can be pending after it but a lookup's error.
template<typename T>
T instanceField(Private *p, const char *name)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, p, name);
    jfieldID id = entry ? entry->fieldId(env, name, fieldSignature<T>(), false) : nullptr;
    // The field type must match T exactly. Reading a Java long with T as jint looks for signature
    // "I" and finds no field, so the result is 0 and not a truncated value.
    return id ? Jni<T>::get(env, p->object, id) : T();
}

template<typename T, typename Class>
T staticField(Class clazz, const char *name)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, clazz, name);
    jfieldID id = entry ? entry->fieldId(env, name, fieldSignature<T>(), true) : nullptr;
    return id ? Jni<T>::getStatic(env, entry->clazz, id) : T();
}

template<typename Class>
QAndroidJniObject staticObjectField(Class clazz, const char *name, const char *signature)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, clazz, name);
    jfieldID id = entry ? entry->fieldId(env, name, signature, true) : nullptr;
    if (!id)
        return QAndroidJniObject();
    // Here too a field that holds null gives an invalid handle, as a failed lookup does, but with
    // nothing pending.
    return Private::adopt(env, env->GetStaticObjectField(entry->clazz, id));
}

// JNI treats a constructor as an instance method named "<init>" that returns void, so the lookup
// is not static and signature must end in "V", as in "(I)V" for one int.
template<typename Class>
QAndroidJniObject construct(Class clazz, const char *signature, va_list args)
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, clazz, "<init>");
    jmethodID id = entry ? entry->methodId(env, "<init>", signature, false) : nullptr;
    if (!id)
        return QAndroidJniObject();
    // The new object is of exactly this class, so its entry is handed over and the first call on
    // the handle saves the GetObjectClass lookup.
    return Private::adopt(env, env->NewObjectV(entry->clazz, id, args), entry);
}

} // namespace

namespace ArcavelHost {

// These functions take a va_list, for callers that are variadic themselves and can't pass "..."
// on. args is used up by the call: the caller may only call va_end on it afterwards, not read from
// it or pass it to a second call.
template<typename T>
T callMethodV(const QAndroidJniObject &self, const char *methodName, const char *signature,
              va_list args)
{
    return instanceCall<T>(Private::get(self), methodName, signature, args);
}

template<typename T>
T callStaticMethodV(const char *className, const char *methodName, const char *signature,
                    va_list args)
{
    return staticCall<T>(className, methodName, signature, args);
}

template<typename T>
T callStaticMethodV(jclass clazz, const char *methodName, const char *signature, va_list args)
{
    return staticCall<T>(clazz, methodName, signature, args);
}

// The templates are defined in this source file, so other sources can link only against the types
// instantiated here. A new result type needs an entry in the type list as well as a Jni
// specialization.
#define ARCAVEL_HOST_INSTANTIATE_CALLS(T) \
    template T callMethodV<T>(const QAndroidJniObject &, const char *, const char *, va_list); \
    template T callStaticMethodV<T>(const char *, const char *, const char *, va_list); \
    template T callStaticMethodV<T>(jclass, const char *, const char *, va_list);
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_INSTANTIATE_CALLS)
ARCAVEL_HOST_INSTANTIATE_CALLS(void)
#undef ARCAVEL_HOST_INSTANTIATE_CALLS

QAndroidJniObject callObjectMethodV(const QAndroidJniObject &self, const char *methodName,
                                    const char *signature, va_list args)
{
    return instanceObjectCall(Private::get(self), methodName, signature, args);
}

QAndroidJniObject callStaticObjectMethodV(const char *className, const char *methodName,
                                          const char *signature, va_list args)
{
    return staticObjectCall(className, methodName, signature, args);
}

QAndroidJniObject
callStaticObjectMethodV(jclass clazz, const char *methodName, const char *signature, va_list args)
{
    return staticObjectCall(clazz, methodName, signature, args);
}

QAndroidJniObject newObjectV(const char *className, const char *signature, va_list args)
{
    return construct(className, signature, args);
}

QAndroidJniObject newObjectV(jclass clazz, const char *signature, va_list args)
{
    return construct(clazz, signature, args);
}

} // namespace ArcavelHost

// The handle starts without a private object, which is what isValid reports as false. No JNI call
// is made, so such a handle can exist before the VM does.
QAndroidJniObject::QAndroidJniObject() = default;

QAndroidJniObject::QAndroidJniObject(const char *className)
{
    *this = QAndroidJniObject(className, "()V");
}

// The arguments are read as the signature says, without any check against their real types: a
// jlong parameter needs a jlong argument, as a plain int would be read with the wrong size. If the
// class or constructor isn't found, or the constructor throws, the handle is invalid and the
// exception stays pending.
QAndroidJniObject::QAndroidJniObject(const char *className, const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    *this = construct(className, signature, args);
    va_end(args);
}

QAndroidJniObject::QAndroidJniObject(jclass clazz)
{
    *this = QAndroidJniObject(clazz, "()V");
}

QAndroidJniObject::QAndroidJniObject(jclass clazz, const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    *this = construct(clazz, signature, args);
    va_end(args);
}

// Takes a reference of its own and leaves the caller's as it is, so a local reference passed in
// still has to be released by its owner. fromLocalRef is the one that takes the reference over.
QAndroidJniObject::QAndroidJniObject(jobject object)
{
    assign(object);
}

QAndroidJniObject::~QAndroidJniObject() = default;

void QAndroidJniObject::assign(jobject object)
{
    if (!object) {
        d.reset();
        return;
    }
    // The new reference is made before the old private object is let go, so assigning a handle its
    // own object() works even when this handle holds the last reference to it.
    jobject global = jniEnv()->NewGlobalRef(object);
    if (global)
        d = QSharedPointer<QAndroidJniObjectPrivate>::create(global, nullptr);
    else
        d.reset();
}

bool QAndroidJniObject::isValid() const
{
    return !d.isNull();
}

// The reference still belongs to the handle and is good only while some copy of the handle lives.
// A caller that needs it longer must make its own reference.
jobject QAndroidJniObject::object() const
{
    return d ? d->object : nullptr;
}

// Calls the Java toString of the object's own class. An invalid handle gives a null QString with
// no exception raised, unlike callMethod, which goes through entryOf; a failed lookup or a
// throwing toString also gives a null QString, but leaves the exception pending.
QString QAndroidJniObject::toString() const
{
    if (!d)
        return QString();
    JNIEnv *env = jniEnv();
    ClassEntry *entry = d->classEntry(env);
    jmethodID id = entry ? entry->methodId(env, "toString", "()Ljava/lang/String;", false)
                         : nullptr;
    if (!id)
        return QString();
    jstring string = static_cast<jstring>(env->CallObjectMethod(d->object, id));
    if (env->ExceptionCheck() || !string) {
        if (string)
            env->DeleteLocalRef(string);
        return QString();
    }
    // UTF-16 as Java holds it: no modified-UTF-8 round trip.
    QString result;
    // Counts UTF-16 units, as QString does, so a character outside the basic plane counts as 2.
    // The length is needed because the characters from GetStringChars are not promised to end in a
    // zero.
    const jsize length = env->GetStringLength(string);
    if (const jchar *chars = env->GetStringChars(string, nullptr)) {
        // QString copies the characters, so they can be released on the next line. If
        // GetStringChars fails, result stays null and only the local reference is left to delete.
        result = QString(reinterpret_cast<const QChar *>(chars), length);
        env->ReleaseStringChars(string, chars);
    }
    env->DeleteLocalRef(string);
    return result;
}

QAndroidJniObject
QAndroidJniObject::callObjectMethod(const char *methodName, const char *signature, ...) const
{
    va_list args;
    va_start(args, signature);
    // The result is kept in a variable so that va_end runs before the return, as it must in the
    // function that called va_start.
    QAndroidJniObject result = instanceObjectCall(d.data(), methodName, signature, args);
    va_end(args);
    return result;
}

QAndroidJniObject QAndroidJniObject::callStaticObjectMethod(const char *className,
                                                            const char *methodName,
                                                            const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    QAndroidJniObject result = staticObjectCall(className, methodName, signature, args);
    va_end(args);
    return result;
}

QAndroidJniObject QAndroidJniObject::callStaticObjectMethod(jclass clazz, const char *methodName,
                                                            const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    QAndroidJniObject result = staticObjectCall(clazz, methodName, signature, args);
    va_end(args);
    return result;
}

// The signature is the field's declared type, not the type of the object it holds now: a field
// declared as Object is found with "Ljava/lang/Object;" even while it holds a String.
QAndroidJniObject
QAndroidJniObject::getObjectField(const char *fieldName, const char *signature) const
{
    JNIEnv *env = jniEnv();
    ClassEntry *entry = entryOf(env, d.data(), fieldName);
    jfieldID id = entry ? entry->fieldId(env, fieldName, signature, false) : nullptr;
    if (!id)
        return QAndroidJniObject();
    return Private::adopt(env, env->GetObjectField(d->object, id));
}

QAndroidJniObject QAndroidJniObject::getStaticObjectField(const char *className,
                                                          const char *fieldName,
                                                          const char *signature)
{
    return staticObjectField(className, fieldName, signature);
}

QAndroidJniObject
QAndroidJniObject::getStaticObjectField(jclass clazz, const char *fieldName, const char *signature)
{
    return staticObjectField(clazz, fieldName, signature);
}

// The length is passed along, so zeros inside the string survive. A null QString has size 0 and
// becomes an empty Java string, not a null one.
QAndroidJniObject QAndroidJniObject::fromString(const QString &string)
{
    JNIEnv *env = jniEnv();
    return Private::adopt(env,
                          env->NewString(reinterpret_cast<const jchar *>(string.utf16()),
                                         static_cast<jsize>(string.size())));
}

// The caller gives localRef up and must not use or delete it afterwards. It is deleted even when
// an exception is pending and the result is therefore invalid.
QAndroidJniObject QAndroidJniObject::fromLocalRef(jobject localRef)
{
    return Private::adopt(jniEnv(), localRef);
}

bool QAndroidJniObject::isClassAvailable(const char *className)
{
    JNIEnv *env = jniEnv();
    if (ArcavelHost::classByName(env, className))
        return true;
    // A failed lookup leaves an exception that would spoil the next JNI call, and a missing class
    // is a normal answer here. Note that this also drops an exception that was pending before the
    // call.
    env->ExceptionClear();
    return false;
}

bool operator==(const QAndroidJniObject &a, const QAndroidJniObject &b)
{
    const jobject x = a.object();
    const jobject y = b.object();
    // Settles two invalid handles and two copies of one handle without a JNI call.
    if (x == y)
        return true;
    if (!x || !y)
        return false;
    // Two global references to one Java object can have different values, so unequal pointers
    // don't yet mean different objects; only the VM can tell.
    return jniEnv()->IsSameObject(x, y);
}

// Explicit specializations, one set for each primitive type. The result is stored before va_end,
// which is why void, with nothing to store, has its own macro below.
#define ARCAVEL_HOST_DEFINE_CALLS(T) \
    template<> \
    T QAndroidJniObject::callMethod<T>(const char *methodName, const char *signature, ...) const \
    { \
        va_list args; \
        va_start(args, signature); \
        const T result = instanceCall<T>(d.data(), methodName, signature, args); \
        va_end(args); \
        return result; \
    } \
    template<> \
    T QAndroidJniObject::callStaticMethod<T>(const char *className, const char *methodName, \
                                             const char *signature, ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        const T result = staticCall<T>(className, methodName, signature, args); \
        va_end(args); \
        return result; \
    } \
    template<> \
    T QAndroidJniObject::callStaticMethod<T>(jclass clazz, const char *methodName, \
                                             const char *signature, ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        const T result = staticCall<T>(clazz, methodName, signature, args); \
        va_end(args); \
        return result; \
    }

// The same three calls as above, without a result variable.
#define ARCAVEL_HOST_DEFINE_VOID_CALLS \
    template<> \
    void QAndroidJniObject::callMethod<void>(const char *methodName, const char *signature, ...) \
            const \
    { \
        va_list args; \
        va_start(args, signature); \
        instanceCall<void>(d.data(), methodName, signature, args); \
        va_end(args); \
    } \
    template<> \
    void QAndroidJniObject::callStaticMethod<void>(const char *className, const char *methodName, \
                                                   const char *signature, ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        staticCall<void>(className, methodName, signature, args); \
        va_end(args); \
    } \
    template<> \
    void QAndroidJniObject::callStaticMethod<void>(jclass clazz, const char *methodName, \
                                                   const char *signature, ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        staticCall<void>(clazz, methodName, signature, args); \
        va_end(args); \
    }

// The typed calls without arguments build their signature from the result type.
#define ARCAVEL_HOST_DEFINE_TYPED_CALLS(T) \
    template<> \
    T QAndroidJniObject::callMethod<T>(const char *methodName) const \
    { \
        return callMethod<T>(methodName, noArgumentSignature<T>()); \
    } \
    template<> \
    T QAndroidJniObject::callStaticMethod<T>(const char *className, const char *methodName) \
    { \
        return callStaticMethod<T>(className, methodName, noArgumentSignature<T>()); \
    } \
    template<> \
    T QAndroidJniObject::callStaticMethod<T>(jclass clazz, const char *methodName) \
    { \
        return callStaticMethod<T>(clazz, methodName, noArgumentSignature<T>()); \
    }

// In setField an invalid handle yields a null entry and so a null ID, which keeps d->object from
// being reached. A field that isn't found is left unset, and the lookup's exception is the only
// sign of it.
#define ARCAVEL_HOST_DEFINE_FIELDS(T) \
    template<> \
    T QAndroidJniObject::getField<T>(const char *fieldName) const \
    { \
        return instanceField<T>(d.data(), fieldName); \
    } \
    template<> \
    void QAndroidJniObject::setField<T>(const char *fieldName, T value) \
    { \
        JNIEnv *env = jniEnv(); \
        ClassEntry *entry = entryOf(env, d.data(), fieldName); \
        jfieldID id = entry ? entry->fieldId(env, fieldName, fieldSignature<T>(), false) \
                            : nullptr; \
        if (id) \
            Jni<T>::set(env, d->object, id, value); \
    } \
    template<> \
    T QAndroidJniObject::getStaticField<T>(const char *className, const char *fieldName) \
    { \
        return staticField<T>(className, fieldName); \
    } \
    template<> \
    T QAndroidJniObject::getStaticField<T>(jclass clazz, const char *fieldName) \
    { \
        return staticField<T>(clazz, fieldName); \
    }

// For calls and reads T names the declared Java type: callObjectMethod<jstring>("getName") looks
// for "()Ljava/lang/String;". JNI matches return types exactly, so a method declared to return
// some other class isn't found with jobject and needs the overload with a signature. setField asks
// for the signature for the same reason, since a jobject value may go into a field of any class.
#define ARCAVEL_HOST_DEFINE_OBJECT_CALLS(T) \
    template<> \
    QAndroidJniObject QAndroidJniObject::callObjectMethod<T>(const char *methodName) const \
    { \
        return callObjectMethod(methodName, noArgumentObjectSignature<T>()); \
    } \
    template<> \
    QAndroidJniObject QAndroidJniObject::callStaticObjectMethod<T>(const char *className, \
                                                                   const char *methodName) \
    { \
        return callStaticObjectMethod(className, methodName, noArgumentObjectSignature<T>()); \
    } \
    template<> \
    QAndroidJniObject QAndroidJniObject::callStaticObjectMethod<T>(jclass clazz, \
                                                                   const char *methodName) \
    { \
        return callStaticObjectMethod(clazz, methodName, noArgumentObjectSignature<T>()); \
    } \
    template<> \
    QAndroidJniObject QAndroidJniObject::getObjectField<T>(const char *fieldName) const \
    { \
        return getObjectField(fieldName, Ref<T>::signature); \
    } \
    template<> \
    void QAndroidJniObject::setField<T>(const char *fieldName, const char *signature, T value) \
    { \
        JNIEnv *env = jniEnv(); \
        ClassEntry *entry = entryOf(env, d.data(), fieldName); \
        jfieldID id = entry ? entry->fieldId(env, fieldName, signature, false) : nullptr; \
        if (id) \
            env->SetObjectField(d->object, id, value); \
    } \
    template<> \
    QAndroidJniObject QAndroidJniObject::getStaticObjectField<T>(const char *className, \
                                                                 const char *fieldName) \
    { \
        return getStaticObjectField(className, fieldName, Ref<T>::signature); \
    } \
    template<> \
    QAndroidJniObject QAndroidJniObject::getStaticObjectField<T>(jclass clazz, \
                                                                 const char *fieldName) \
    { \
        return getStaticObjectField(clazz, fieldName, Ref<T>::signature); \
    }

// The calls with a signature come before the typed calls, which use them: a specialization has to
// be declared before anything would instantiate it. Void is added by hand to both call groups, as
// the list of primitive types doesn't cover it, and is left out of the fields.
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DEFINE_CALLS)
ARCAVEL_HOST_DEFINE_VOID_CALLS
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DEFINE_TYPED_CALLS)
ARCAVEL_HOST_DEFINE_TYPED_CALLS(void)
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DEFINE_FIELDS)
ARCAVEL_HOST_REFERENCE_TYPES(ARCAVEL_HOST_DEFINE_OBJECT_CALLS)
