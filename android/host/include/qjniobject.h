// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Host build of Qt 6's QJniObject: a surface over the handle and the calls of the layer's Qt 5
// API (QAndroidJniObject), with Qt 6's handling of Java exceptions.
#ifndef ARCAVEL_HOST_QJNIOBJECT_H
#define ARCAVEL_HOST_QJNIOBJECT_H

#include "qandroidapplication.h"
#include "qandroidjniobject.h"
#include "qjnienvironment.h"

#include <type_traits>

// A counted handle on one Java global reference, as QAndroidJniObject. Unlike it, every call
// reports (describes) and clears the Java exception it raised, as Qt 6 does: a failed call
// leaves nothing pending and returns an invalid object, a zero value or nothing.
class ARCAVEL_HOST_EXPORT QJniObject
{
public:
    QJniObject();
    explicit QJniObject(const char *className);
    explicit QJniObject(const char *className, const char *signature, ...);
    explicit QJniObject(jclass clazz);
    explicit QJniObject(jclass clazz, const char *signature, ...);
    // Takes a global reference of its own; the caller keeps its reference.
    QJniObject(jobject globalRef);
    ~QJniObject();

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

    // T: void or a primitive JNI type.
    template<typename T>
    T callMethod(const char *methodName, const char *signature, ...) const;
    template<typename T>
    T callMethod(const char *methodName) const;
    QJniObject callObjectMethod(const char *methodName, const char *signature, ...) const;
    // T: a JNI reference type, which gives the result's Java type.
    template<typename T>
    QJniObject callObjectMethod(const char *methodName) const;

    template<typename T>
    static T
    callStaticMethod(const char *className, const char *methodName, const char *signature, ...);
    template<typename T>
    static T callStaticMethod(const char *className, const char *methodName);
    template<typename T>
    static T callStaticMethod(jclass clazz, const char *methodName, const char *signature, ...);
    template<typename T>
    static T callStaticMethod(jclass clazz, const char *methodName);
    static QJniObject callStaticObjectMethod(const char *className, const char *methodName,
                                             const char *signature, ...);
    template<typename T>
    static QJniObject callStaticObjectMethod(const char *className, const char *methodName);
    static QJniObject
    callStaticObjectMethod(jclass clazz, const char *methodName, const char *signature, ...);
    template<typename T>
    static QJniObject callStaticObjectMethod(jclass clazz, const char *methodName);

    template<typename T>
    T getField(const char *fieldName) const;
    QJniObject getObjectField(const char *fieldName, const char *signature) const;
    template<typename T>
    QJniObject getObjectField(const char *fieldName) const;
    template<typename T>
    void setField(const char *fieldName, T value);
    template<typename T>
    void setField(const char *fieldName, const char *signature, T value);

    template<typename T>
    static T getStaticField(const char *className, const char *fieldName);
    template<typename T>
    static T getStaticField(jclass clazz, const char *fieldName);
    static QJniObject
    getStaticObjectField(const char *className, const char *fieldName, const char *signature);
    template<typename T>
    static QJniObject getStaticObjectField(const char *className, const char *fieldName);
    static QJniObject
    getStaticObjectField(jclass clazz, const char *fieldName, const char *signature);
    template<typename T>
    static QJniObject getStaticObjectField(jclass clazz, const char *fieldName);

    static QJniObject fromString(const QString &string);
    // Adopts a local reference: the result holds a global one and the local one is deleted.
    static QJniObject fromLocalRef(jobject localRef);
    static bool isClassAvailable(const char *className);

    template<typename T, typename = std::enable_if_t<std::is_convertible<T, jobject>::value>>
    QJniObject &operator=(T object)
    {
        *this = QJniObject(static_cast<jobject>(object));
        return *this;
    }

private:
    static QJniObject cleared(const QAndroidJniObject &handle);

    QAndroidJniObject m_handle;

    friend ARCAVEL_HOST_EXPORT bool operator==(const QJniObject &a, const QJniObject &b);
};

ARCAVEL_HOST_EXPORT bool operator==(const QJniObject &a, const QJniObject &b);
inline bool operator!=(const QJniObject &a, const QJniObject &b)
{
    return !(a == b);
}

// The instantiations the layer provides, by result type (the lists of qandroidjniobject.h).
#define ARCAVEL_HOST_DECLARE_CALLS(T) \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::callMethod<T>(const char *, const char *, ...) const; \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::callMethod<T>(const char *) const; \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::callStaticMethod<T>(const char *, const char *, \
                                                          const char *, ...); \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::callStaticMethod<T>(const char *, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::callStaticMethod<T>(jclass, const char *, const char *, \
                                                          ...); \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::callStaticMethod<T>(jclass, const char *);
#define ARCAVEL_HOST_DECLARE_FIELDS(T) \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::getField<T>(const char *) const; \
    template<> \
    ARCAVEL_HOST_EXPORT void QJniObject::setField<T>(const char *, T); \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::getStaticField<T>(const char *, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT T QJniObject::getStaticField<T>(jclass, const char *);
#define ARCAVEL_HOST_DECLARE_OBJECT_CALLS(T) \
    template<> \
    ARCAVEL_HOST_EXPORT QJniObject QJniObject::callObjectMethod<T>(const char *) const; \
    template<> \
    ARCAVEL_HOST_EXPORT QJniObject QJniObject::callStaticObjectMethod<T>(const char *, \
                                                                         const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT QJniObject QJniObject::callStaticObjectMethod<T>(jclass, const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT QJniObject QJniObject::getObjectField<T>(const char *) const; \
    template<> \
    ARCAVEL_HOST_EXPORT void QJniObject::setField<T>(const char *, const char *, T); \
    template<> \
    ARCAVEL_HOST_EXPORT QJniObject QJniObject::getStaticObjectField<T>(const char *, \
                                                                       const char *); \
    template<> \
    ARCAVEL_HOST_EXPORT QJniObject QJniObject::getStaticObjectField<T>(jclass, const char *);

ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DECLARE_CALLS)
ARCAVEL_HOST_DECLARE_CALLS(void)
ARCAVEL_HOST_PRIMITIVE_TYPES(ARCAVEL_HOST_DECLARE_FIELDS)
ARCAVEL_HOST_REFERENCE_TYPES(ARCAVEL_HOST_DECLARE_OBJECT_CALLS)

#undef ARCAVEL_HOST_DECLARE_CALLS
#undef ARCAVEL_HOST_DECLARE_FIELDS
#undef ARCAVEL_HOST_DECLARE_OBJECT_CALLS

#endif // ARCAVEL_HOST_QJNIOBJECT_H
