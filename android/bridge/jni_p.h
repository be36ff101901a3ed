// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_JNI_P_H
#define ARCAVEL_JNI_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the Android
// backend and may change from version to version without notice.
//

// The JNI API of Qt as the bridge and the backends use it, under names of their own, so that one
// set of sources builds with Qt 5 (Qt Android Extras) and with Qt 6 (Qt Core):
//   JniObject         QAndroidJniObject               | QJniObject
//   JniEnvironment    QAndroidJniEnvironment          | QJniEnvironment
//   androidContext()  QtAndroid::androidContext()     | QAndroidApplication::context()
//   androidActivity() QtAndroid::androidActivity()    | the context, when it is an activity
//
// Qt 5 leaves a Java exception raised by a call pending, for the caller to test. Qt 6 reports and
// clears it inside the call, and a failed void call, or an int call that gives 0, then looks like
// a success. The bridge tests right after each call, so with Qt 6 JniObject makes its void and
// primitive calls, static ones too, through JNI itself, on the class and method that Qt's
// QJniEnvironment finds, and leaves the exception pending, as with Qt 5. Object calls and
// constructors give an invalid object on failure with either Qt; they are Qt's own. Every lookup of
// a class or a method is Qt's, with either Qt, and so is any caching of them: the bridge keeps
// none.

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QJniObject>

#include <cstdarg>

namespace Arcavel {

using JniEnvironment = QJniEnvironment;

class JniObject : public QJniObject
{
public:
    JniObject() = default;
    JniObject(const QJniObject &object) : QJniObject(object) { }
    // Takes a reference of its own; the caller keeps its reference.
    JniObject(jobject object) : QJniObject(object) { }
    explicit JniObject(const char *className) : QJniObject(className) { }
    template<typename... Args>
    JniObject(const char *className, const char *signature, Args... args)
        : QJniObject(className, signature, args...)
    { }

    // A failed call returns zero (or nothing) and leaves its exception pending; so does a call
    // on an invalid object, with a NullPointerException.
    template<typename T>
    T callMethod(const char *methodName, const char *signature, ...) const
    {
        va_list args;
        va_start(args, signature);
        const jvalue result = call(Result<T>::code, methodName, signature, args);
        va_end(args);
        return Result<T>::from(result);
    }
    template<typename T>
    T callMethod(const char *methodName) const
    {
        const char signature[] = {'(', ')', Result<T>::code, '\0'};
        return callMethod<T>(methodName, signature);
    }
    // The same for a static method; a class that cannot be found leaves its
    // NoClassDefFoundError pending.
    template<typename T>
    static T
    callStaticMethod(const char *className, const char *methodName, const char *signature, ...)
    {
        va_list args;
        va_start(args, signature);
        const jvalue result = callStatic(Result<T>::code, className, methodName, signature, args);
        va_end(args);
        return Result<T>::from(result);
    }

private:
    template<typename T>
    struct Result;

    jvalue call(char code, const char *methodName, const char *signature, va_list args) const;
    static jvalue callStatic(char code, const char *className, const char *methodName,
                             const char *signature, va_list args);
};

// clang-format off
template<> struct JniObject::Result<void>
{ static constexpr char code = 'V'; static void from(jvalue) { } };
template<> struct JniObject::Result<jboolean>
{ static constexpr char code = 'Z'; static jboolean from(jvalue v) { return v.z; } };
template<> struct JniObject::Result<jbyte>
{ static constexpr char code = 'B'; static jbyte from(jvalue v) { return v.b; } };
template<> struct JniObject::Result<jchar>
{ static constexpr char code = 'C'; static jchar from(jvalue v) { return v.c; } };
template<> struct JniObject::Result<jshort>
{ static constexpr char code = 'S'; static jshort from(jvalue v) { return v.s; } };
template<> struct JniObject::Result<jint>
{ static constexpr char code = 'I'; static jint from(jvalue v) { return v.i; } };
template<> struct JniObject::Result<jlong>
{ static constexpr char code = 'J'; static jlong from(jvalue v) { return v.j; } };
template<> struct JniObject::Result<jfloat>
{ static constexpr char code = 'F'; static jfloat from(jvalue v) { return v.f; } };
template<> struct JniObject::Result<jdouble>
{ static constexpr char code = 'D'; static jdouble from(jvalue v) { return v.d; } };
// clang-format on

// The activity when there is one, otherwise the application's (or service's) context.
inline JniObject androidContext()
{
    // Qt 6.2 returns a jobject, later versions a type that converts to one.
    return JniObject(jobject(QNativeInterface::QAndroidApplication::context()));
}

// Invalid when the application has no activity.
inline JniObject androidActivity()
{
    return QNativeInterface::QAndroidApplication::isActivityContext() ? androidContext()
                                                                      : JniObject();
}

} // namespace Arcavel

#else

#include <QAndroidJniEnvironment>
#include <QAndroidJniObject>
#include <QtAndroid>

namespace Arcavel {

using JniObject = QAndroidJniObject;
using JniEnvironment = QAndroidJniEnvironment;

inline JniObject androidContext()
{
    return QtAndroid::androidContext();
}

inline JniObject androidActivity()
{
    return QtAndroid::androidActivity();
}

} // namespace Arcavel

#endif

#endif // ARCAVEL_JNI_P_H
