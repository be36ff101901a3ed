// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "qjniobject.h"

#include "hostjvm_p.h"
#include "jnicalls_p.h"

namespace {

// Qt 6's contract: each call reports and clears the exception it raised.
void reportAndClear()
{
    // The environment is fetched on every call and not kept in the QJniObject.
    QJniEnvironment::checkAndClearExceptions(ArcavelHost::jniEnv());
}

// The argument is evaluated before the body runs, so the Java call is over when its exception is
// cleared. For example, ::cleared(m_handle.callMethod<jint>("size")) first calls size(), then
// reports and clears, then returns the number. After an exception, the value is whatever the lower
// layer returned.
template<typename T>
T cleared(T value)
{
    reportAndClear();
    return value;
}

} // namespace

// Counterpart of the template above for object results: it also wraps the handle in a QJniObject.
// Inside the class this member hides the template, so unqualified calls mean this one, and code
// returning a number or a QString has to write ::cleared.
QJniObject QJniObject::cleared(const QAndroidJniObject &handle)
{
    reportAndClear();
    QJniObject result;
    result.m_handle = handle;
    return result;
}

QJniObject::QJniObject() = default;

QJniObject::QJniObject(const char *className) : QJniObject(className, "()V") { }

// The arguments are read according to the signature, and the compiler does not check one against
// the other. With "(IJ)V" the caller must pass a jint and then a jlong; a plain int in the second
// place would be read with the wrong type.
QJniObject::QJniObject(const char *className, const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    // An open argument list cannot be passed on to another function with an ellipsis, hence the
    // variant that takes a va_list.
    m_handle = ArcavelHost::newObjectV(className, signature, args);
    va_end(args);
    // The exception is gone once the constructor returns, so a later ExceptionCheck() does not
    // show that construction failed.
    reportAndClear();
}

QJniObject::QJniObject(jclass clazz) : QJniObject(clazz, "()V") { }

// Takes a class reference in place of a name. The rule that arguments must match the signature is
// the same.
QJniObject::QJniObject(jclass clazz, const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    m_handle = ArcavelHost::newObjectV(clazz, signature, args);
    va_end(args);
    reportAndClear();
}

// Only initialises the handle: no constructor is run on the Java side, and a pending exception is
// not looked for.
QJniObject::QJniObject(jobject globalRef) : m_handle(globalRef) { }

QJniObject::~QJniObject() = default;

bool QJniObject::isValid() const
{
    return m_handle.isValid();
}

jobject QJniObject::object() const
{
    return m_handle.object();
}

QString QJniObject::toString() const
{
    // The qualified name is needed here: plain cleared would find the static member, which takes a
    // handle and returns a QJniObject.
    return ::cleared(m_handle.toString());
}

QJniObject QJniObject::callObjectMethod(const char *methodName, const char *signature, ...) const
{
    va_list args;
    va_start(args, signature);
    // The result is kept in a local so that va_end() can run before the exception is handled and
    // the value returned. The two static variants below follow the same order.
    const QAndroidJniObject result
            = ArcavelHost::callObjectMethodV(m_handle, methodName, signature, args);
    va_end(args);
    return cleared(result);
}

QJniObject QJniObject::callStaticObjectMethod(const char *className, const char *methodName,
                                              const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    const QAndroidJniObject result
            = ArcavelHost::callStaticObjectMethodV(className, methodName, signature, args);
    va_end(args);
    return cleared(result);
}

QJniObject
QJniObject::callStaticObjectMethod(jclass clazz, const char *methodName, const char *signature, ...)
{
    va_list args;
    va_start(args, signature);
    const QAndroidJniObject result
            = ArcavelHost::callStaticObjectMethodV(clazz, methodName, signature, args);
    va_end(args);
    return cleared(result);
}

QJniObject QJniObject::getObjectField(const char *fieldName, const char *signature) const
{
    // The field is read while the argument is evaluated, so an exception from the read, such as
    // one for an unknown field, is already pending when cleared() looks for it.
    return cleared(m_handle.getObjectField(fieldName, signature));
}

QJniObject QJniObject::getStaticObjectField(const char *className, const char *fieldName,
                                            const char *signature)
{
    return cleared(QAndroidJniObject::getStaticObjectField(className, fieldName, signature));
}

QJniObject
QJniObject::getStaticObjectField(jclass clazz, const char *fieldName, const char *signature)
{
    return cleared(QAndroidJniObject::getStaticObjectField(clazz, fieldName, signature));
}

QJniObject QJniObject::fromString(const QString &string)
{
    return cleared(QAndroidJniObject::fromString(string));
}

QJniObject QJniObject::fromLocalRef(jobject localRef)
{
    // An exception left by the raw JNI call that produced localRef is reported and cleared here
    // too. A caller that wants to inspect it must do so before wrapping the reference.
    return cleared(QAndroidJniObject::fromLocalRef(localRef));
}

bool QJniObject::isClassAvailable(const char *className)
{
    return QAndroidJniObject::isClassAvailable(className);
}

bool operator==(const QJniObject &a, const QJniObject &b)
{
    return a.m_handle == b.m_handle;
}

// Defines six specialisations for one primitive type: callMethod and the two forms of
// callStaticMethod, by class name and by jclass, each with and without a signature. With T as
// jint, the first becomes callMethod<jint>(methodName, signature, ...). The forms without a
// signature hand over only T and the name, so T must match the Java return type. Every line but
// the last must end in a backslash, and a line comment inside would swallow the lines after it.
#define ARCAVEL_HOST_DEFINE_CALLS(T) \
    template<> \
    T QJniObject::callMethod<T>(const char *methodName, const char *signature, ...) const \
    { \
        va_list args; \
        va_start(args, signature); \
        const T result = ArcavelHost::callMethodV<T>(m_handle, methodName, signature, args); \
        va_end(args); \
        return ::cleared(result); \
    } \
    template<> \
    T QJniObject::callMethod<T>(const char *methodName) const \
    { \
        return ::cleared(m_handle.callMethod<T>(methodName)); \
    } \
    template<> \
    T QJniObject::callStaticMethod<T>(const char *className, const char *methodName, \
                                      const char *signature, ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        const T result \
                = ArcavelHost::callStaticMethodV<T>(className, methodName, signature, args); \
        va_end(args); \
        return ::cleared(result); \
    } \
    template<> \
    T QJniObject::callStaticMethod<T>(const char *className, const char *methodName) \
    { \
        return ::cleared(QAndroidJniObject::callStaticMethod<T>(className, methodName)); \
    } \
    template<> \
    T QJniObject::callStaticMethod<T>(jclass clazz, const char *methodName, const char *signature, \
                                      ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        const T result = ArcavelHost::callStaticMethodV<T>(clazz, methodName, signature, args); \
        va_end(args); \
        return ::cleared(result); \
    } \
    template<> \
    T QJniObject::callStaticMethod<T>(jclass clazz, const char *methodName) \
    { \
        return ::cleared(QAndroidJniObject::callStaticMethod<T>(clazz, methodName)); \
    }

// The same six calls for void. They need a macro of their own because a void result can be neither
// stored in a local nor passed to ::cleared, so reportAndClear() is called as a separate step
// after the Java call.
#define ARCAVEL_HOST_DEFINE_VOID_CALLS \
    template<> \
    void QJniObject::callMethod<void>(const char *methodName, const char *signature, ...) const \
    { \
        va_list args; \
        va_start(args, signature); \
        ArcavelHost::callMethodV<void>(m_handle, methodName, signature, args); \
        va_end(args); \
        reportAndClear(); \
    } \
    template<> \
    void QJniObject::callMethod<void>(const char *methodName) const \
    { \
        m_handle.callMethod<void>(methodName); \
        reportAndClear(); \
    } \
    template<> \
    void QJniObject::callStaticMethod<void>(const char *className, const char *methodName, \
                                            const char *signature, ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        ArcavelHost::callStaticMethodV<void>(className, methodName, signature, args); \
        va_end(args); \
        reportAndClear(); \
    } \
    template<> \
    void QJniObject::callStaticMethod<void>(const char *className, const char *methodName) \
    { \
        QAndroidJniObject::callStaticMethod<void>(className, methodName); \
        reportAndClear(); \
    } \
    template<> \
    void QJniObject::callStaticMethod<void>(jclass clazz, const char *methodName, \
                                            const char *signature, ...) \
    { \
        va_list args; \
        va_start(args, signature); \
        ArcavelHost::callStaticMethodV<void>(clazz, methodName, signature, args); \
        va_end(args); \
        reportAndClear(); \
    } \
    template<> \
    void QJniObject::callStaticMethod<void>(jclass clazz, const char *methodName) \
    { \
        QAndroidJniObject::callStaticMethod<void>(clazz, methodName); \
        reportAndClear(); \
    }

// Primitive fields are read and written without a signature, so T alone gives the field's type: a
// Java long needs jlong, not jint. The setter has no value to return, so it clears exceptions
// after the write as its own step.
#define ARCAVEL_HOST_DEFINE_FIELDS(T) \
    template<> \
    T QJniObject::getField<T>(const char *fieldName) const \
    { \
        return ::cleared(m_handle.getField<T>(fieldName)); \
    } \
    template<> \
    void QJniObject::setField<T>(const char *fieldName, T value) \
    { \
        m_handle.setField<T>(fieldName, value); \
        reportAndClear(); \
    } \
    template<> \
    T QJniObject::getStaticField<T>(const char *className, const char *fieldName) \
    { \
        return ::cleared(QAndroidJniObject::getStaticField<T>(className, fieldName)); \
    } \
    template<> \
    T QJniObject::getStaticField<T>(jclass clazz, const char *fieldName) \
    { \
        return ::cleared(QAndroidJniObject::getStaticField<T>(clazz, fieldName)); \
    }

// For reference types such as jstring, T selects the call in the lower layer, but the result is a
// QJniObject whichever T is used. That is why the getters and calls here use the unqualified
// member cleared, unlike the primitive macros. The setter differs from the primitive one in taking
// the field's signature from the caller.
#define ARCAVEL_HOST_DEFINE_OBJECT_CALLS(T) \
    template<> \
    QJniObject QJniObject::callObjectMethod<T>(const char *methodName) const \
    { \
        return cleared(m_handle.callObjectMethod<T>(methodName)); \
    } \
    template<> \
    QJniObject QJniObject::callStaticObjectMethod<T>(const char *className, \
                                                     const char *methodName) \
    { \
        return cleared(QAndroidJniObject::callStaticObjectMethod<T>(className, methodName)); \
    } \
    template<> \
    QJniObject QJniObject::callStaticObjectMethod<T>(jclass clazz, const char *methodName) \
    { \
        return cleared(QAndroidJniObject::callStaticObjectMethod<T>(clazz, methodName)); \
    } \
    template<> \
    QJniObject QJniObject::getObjectField<T>(const char *fieldName) const \
    { \
        return cleared(m_handle.getObjectField<T>(fieldName)); \
    } \
    template<> \
    void QJniObject::setField<T>(const char *fieldName, const char *signature, T value) \
    { \
        m_handle.setField<T>(fieldName, signature, value); \
        reportAndClear(); \
    } \
    template<> \
    QJniObject QJniObject::getStaticObjectField<T>(const char *className, const char *fieldName) \
    { \
        return cleared(QAndroidJniObject::getStaticObjectField<T>(className, fieldName)); \
    } \
    template<> \
    QJniObject QJniObject::getStaticObjectField<T>(jclass clazz, const char *fieldName) \
    { \
        return cleared(QAndroidJniObject::getStaticObjectField<T>(clazz, fieldName)); \
    }

// Each list macro applies the given definition macro to its types, so a type added to a list gets
// the whole set of specialisations. Void stays out of the primitive list because that list also
// generates the field accessors, and no field can be void.
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DEFINE_CALLS)
ARCAVEL_HOST_DEFINE_VOID_CALLS
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DEFINE_FIELDS)
ARCAVEL_HOST_REFERENCE_TYPES(ARCAVEL_HOST_DEFINE_OBJECT_CALLS)
