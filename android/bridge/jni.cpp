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

} // namespace

// The method is looked up through Qt, which keeps what it finds as it sees fit; the bridge keeps
// nothing. Qt clears the NoSuchMethodError of a failed lookup (and describes it), so one is
// raised again here for the caller to test. The call's own exception is left pending.
jvalue JniObject::call(char code, const char *methodName, const char *signature, va_list args) const
{
    JniEnvironment env;
    jvalue result;
    result.j = 0;
    const jobject self = object();
    if (!self) {
        raise(env, "java/lang/NullPointerException", methodName);
        return result;
    }
    const jclass clazz = env->GetObjectClass(self);
    const jmethodID id = env.findMethod(clazz, methodName, signature);
    env->DeleteLocalRef(clazz);
    if (!id) {
        raise(env, "java/lang/NoSuchMethodError",
              QByteArray(methodName).append(signature).constData());
        return result;
    }

    switch (code) {
    case 'V':
        env->CallVoidMethodV(self, id, args);
        break;
    case 'Z':
        result.z = env->CallBooleanMethodV(self, id, args);
        break;
    case 'B':
        result.b = env->CallByteMethodV(self, id, args);
        break;
    case 'C':
        result.c = env->CallCharMethodV(self, id, args);
        break;
    case 'S':
        result.s = env->CallShortMethodV(self, id, args);
        break;
    case 'I':
        result.i = env->CallIntMethodV(self, id, args);
        break;
    case 'J':
        result.j = env->CallLongMethodV(self, id, args);
        break;
    case 'F':
        result.f = env->CallFloatMethodV(self, id, args);
        break;
    case 'D':
        result.d = env->CallDoubleMethodV(self, id, args);
        break;
    }
    // Checked at once, as JNI wants after a call; the exception stays pending.
    if (env->ExceptionCheck())
        result.j = 0;
    return result;
}

} // namespace Arcavel

#endif
