// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jni_p.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

namespace Arcavel {

namespace {

// Leaves an exception of the class pending, as a failed JNI call would; the class reference is
// Qt's own.
void raise(JniEnvironment &env, const char *className, const char *message)
{
    if (const jclass type = env.findClass(className))
        env->ThrowNew(type, message);
}

void raiseNoSuchMethod(JniEnvironment &env, const char *methodName, const char *signature)
{
    raise(env, "java/lang/NoSuchMethodError", QByteArray(methodName).append(signature).constData());
}

// Calls the method on self, or the static method of clazz when self is null.
jvalue invoke(JNIEnv *env, char code, jobject self, jclass clazz, jmethodID id, va_list args)
{
    jvalue result;
    result.j = 0;
#define ARCAVEL_INVOKE(Type) \
    (self ? env->Call##Type##MethodV(self, id, args) \
          : env->CallStatic##Type##MethodV(clazz, id, args))
    switch (code) {
    case 'V':
        ARCAVEL_INVOKE(Void);
        break;
    case 'Z':
        result.z = ARCAVEL_INVOKE(Boolean);
        break;
    case 'B':
        result.b = ARCAVEL_INVOKE(Byte);
        break;
    case 'C':
        result.c = ARCAVEL_INVOKE(Char);
        break;
    case 'S':
        result.s = ARCAVEL_INVOKE(Short);
        break;
    case 'I':
        result.i = ARCAVEL_INVOKE(Int);
        break;
    case 'J':
        result.j = ARCAVEL_INVOKE(Long);
        break;
    case 'F':
        result.f = ARCAVEL_INVOKE(Float);
        break;
    case 'D':
        result.d = ARCAVEL_INVOKE(Double);
        break;
    }
#undef ARCAVEL_INVOKE
    // Checked at once, as JNI wants after a call; the exception stays pending.
    if (env->ExceptionCheck())
        result.j = 0;
    return result;
}

} // namespace

// The class and the method are looked up through Qt, which keeps what it finds as it sees fit;
// the bridge keeps nothing. Qt clears the exception of a failed lookup (and describes it), so
// one is raised again here for the caller to test. The call's own exception is left pending.
jvalue JniObject::call(char code, const char *methodName, const char *signature, va_list args) const
{
    JniEnvironment env;
    const jobject self = object();
    if (!self) {
        raise(env, "java/lang/NullPointerException", methodName);
        return jvalue {};
    }
    const jclass clazz = env->GetObjectClass(self);
    const jmethodID id = env.findMethod(clazz, methodName, signature);
    env->DeleteLocalRef(clazz);
    if (!id) {
        raiseNoSuchMethod(env, methodName, signature);
        return jvalue {};
    }
    return invoke(env.jniEnv(), code, self, nullptr, id, args);
}

jvalue JniObject::callStatic(char code, const char *className, const char *methodName,
                             const char *signature, va_list args)
{
    JniEnvironment env;
    const jclass clazz = env.findClass(className);
    if (!clazz) {
        raise(env, "java/lang/NoClassDefFoundError", className);
        return jvalue {};
    }
    const jmethodID id = env.findStaticMethod(clazz, methodName, signature);
    if (!id) {
        raiseNoSuchMethod(env, methodName, signature);
        return jvalue {};
    }
    return invoke(env.jniEnv(), code, nullptr, clazz, id, args);
}

} // namespace Arcavel

#endif
