// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef QANDROIDJNIOBJECT_H
#define QANDROIDJNIOBJECT_H

#include "qandroidextrasglobal.h"

#include <QtCore/qsharedpointer.h>
#include <QtCore/qstring.h>

#include <type_traits>

class QAndroidJniObjectPrivate;

// A counted handle on one Java global reference: copies share it, and the last copy
// releases it. An invalid object holds no reference and passes as Java null.
//
// Calls never describe or clear Java exceptions: a failed lookup (class, method or
// field) or a call that throws leaves the exception pending for the caller to test, and
// returns an invalid object or a zero value. A call on an invalid object, or on a null
// jclass, fails like a call on Java null: with a pending NullPointerException.
class ARCAVEL_HOST_EXPORT QAndroidJniObject
{
public:
    QAndroidJniObject();
    explicit QAndroidJniObject(const char *className);
    explicit QAndroidJniObject(const char *className, const char *signature, ...);
    explicit QAndroidJniObject(jclass clazz);
    explicit QAndroidJniObject(jclass clazz, const char *signature, ...);
    // Takes a global reference of its own; the caller keeps its reference.
    QAndroidJniObject(jobject object);
    ~QAndroidJniObject();

    bool isValid() const;
    // The raw reference, still owned by this object.
    jobject object() const;
    template<typename T>
    T object() const
    {
        static_assert(std::is_convertible<T, jobject>::value, "T must be a JNI reference type");
        return static_cast<T>(object());
    }

    QString toString() const;

    template<typename T>
    T callMethod(const char *methodName, const char *signature, ...) const;
    template<typename T>
    T callMethod(const char *methodName) const;
    QAndroidJniObject callObjectMethod(const char *methodName, const char *signature, ...) const;
    template<typename T>
    QAndroidJniObject callObjectMethod(const char *methodName) const;

    template<typename T>
    static T
    callStaticMethod(const char *className, const char *methodName, const char *signature, ...);
    template<typename T>
    static T callStaticMethod(const char *className, const char *methodName);
    template<typename T>
    static T callStaticMethod(jclass clazz, const char *methodName, const char *signature, ...);
    template<typename T>
    static T callStaticMethod(jclass clazz, const char *methodName);
    static QAndroidJniObject callStaticObjectMethod(const char *className, const char *methodName,
                                                    const char *signature, ...);
    template<typename T>
    static QAndroidJniObject callStaticObjectMethod(const char *className, const char *methodName);
    static QAndroidJniObject
    callStaticObjectMethod(jclass clazz, const char *methodName, const char *signature, ...);
    template<typename T>
    static QAndroidJniObject callStaticObjectMethod(jclass clazz, const char *methodName);

    template<typename T>
    T getField(const char *fieldName) const;
    QAndroidJniObject getObjectField(const char *fieldName, const char *signature) const;
    template<typename T>
    QAndroidJniObject getObjectField(const char *fieldName) const;
    template<typename T>
    void setField(const char *fieldName, T value);
    // For reference-typed fields (T a JNI reference type such as jobject or jstring).
    template<typename T>
    void setField(const char *fieldName, const char *signature, T value);

    template<typename T>
    static T getStaticField(const char *className, const char *fieldName);
    template<typename T>
    static T getStaticField(jclass clazz, const char *fieldName);
    static QAndroidJniObject
    getStaticObjectField(const char *className, const char *fieldName, const char *signature);
    template<typename T>
    static QAndroidJniObject getStaticObjectField(const char *className, const char *fieldName);
    static QAndroidJniObject
    getStaticObjectField(jclass clazz, const char *fieldName, const char *signature);
    template<typename T>
    static QAndroidJniObject getStaticObjectField(jclass clazz, const char *fieldName);

    // A new java.lang.String with the same UTF-16 text, embedded U+0000 included.
    static QAndroidJniObject fromString(const QString &string);
    // Adopts a local reference: the result holds a global one and the local one is deleted.
    static QAndroidJniObject fromLocalRef(jobject localRef);
    // Whether the class can be found; clears the exception of a failed lookup.
    static bool isClassAvailable(const char *className);

    template<typename T, typename = std::enable_if_t<std::is_convertible<T, jobject>::value>>
    QAndroidJniObject &operator=(T object)
    {
        assign(static_cast<jobject>(object));
        return *this;
    }

private:
    friend class QAndroidJniObjectPrivate;

    void assign(jobject object);

    QSharedPointer<QAndroidJniObjectPrivate> d;
};

// Same Java object (JNI IsSameObject); two invalid objects are equal.
ARCAVEL_HOST_EXPORT bool operator==(const QAndroidJniObject &a, const QAndroidJniObject &b);
inline bool operator!=(const QAndroidJniObject &a, const QAndroidJniObject &b)
{
    return !(a == b);
}

// The instantiations the layer provides, by result type.
// clang-format off
#define ARCAVEL_HOST_PRIMITIVE_TYPES(X) \
    X(jboolean) X(jbyte) X(jchar) X(jshort) X(jint) X(jlong) X(jfloat) X(jdouble)
#define ARCAVEL_HOST_REFERENCE_TYPES(X) \
    X(jobject) X(jclass) X(jstring) X(jthrowable) X(jobjectArray) \
    X(jbooleanArray) X(jbyteArray) X(jcharArray) X(jshortArray) \
    X(jintArray) X(jlongArray) X(jfloatArray) X(jdoubleArray)
// clang-format on

#define ARCAVEL_HOST_DECLARE_CALLS(T) \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::callMethod<T>(const char *, const char *, ...) const; \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::callMethod<T>(const char *) const; \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::callStaticMethod<T>(const char *, const char *, \
                                                                 const char *, ...); \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::callStaticMethod<T>(const char *, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::callStaticMethod<T>(jclass, const char *, \
                                                                 const char *, ...); \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::callStaticMethod<T>(jclass, const char *);
#define ARCAVEL_HOST_DECLARE_FIELDS(T) \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::getField<T>(const char *) const; \
    template<> \
    ARCAVEL_HOST_EXPORT void QAndroidJniObject::setField<T>(const char *, T); \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::getStaticField<T>(const char *, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT T QAndroidJniObject::getStaticField<T>(jclass, const char *);
#define ARCAVEL_HOST_DECLARE_OBJECT_CALLS(T) \
    template<> \
    ARCAVEL_HOST_EXPORT QAndroidJniObject QAndroidJniObject::callObjectMethod<T>(const char *) \
            const; \
    template<> \
    ARCAVEL_HOST_EXPORT QAndroidJniObject QAndroidJniObject::callStaticObjectMethod<T>( \
            const char *, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT QAndroidJniObject QAndroidJniObject::callStaticObjectMethod<T>( \
            jclass, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT QAndroidJniObject QAndroidJniObject::getObjectField<T>(const char *) \
            const; \
    template<> \
    ARCAVEL_HOST_EXPORT void QAndroidJniObject::setField<T>(const char *, const char *, T); \
    template<> \
    ARCAVEL_HOST_EXPORT QAndroidJniObject QAndroidJniObject::getStaticObjectField<T>( \
            const char *, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT QAndroidJniObject QAndroidJniObject::getStaticObjectField<T>( \
            jclass, const char *);

ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DECLARE_CALLS)
ARCAVEL_HOST_DECLARE_CALLS(void)
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DECLARE_FIELDS)
ARCAVEL_HOST_REFERENCE_TYPES(ARCAVEL_HOST_DECLARE_OBJECT_CALLS)

#undef ARCAVEL_HOST_DECLARE_CALLS
#undef ARCAVEL_HOST_DECLARE_FIELDS
#undef ARCAVEL_HOST_DECLARE_OBJECT_CALLS

#endif // QANDROIDJNIOBJECT_H
