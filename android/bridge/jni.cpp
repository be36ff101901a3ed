// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jni_p.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

namespace Arcavel {

// Nothing is cleared here: the lookup's NoSuchMethodError or the call's exception is the
// caller's to test. No lookup is cached; the bridge leaves caching to Qt and Qt's caches are
// its own.
jvalue JniObject::call(char code, const char *methodName, const char *signature, va_list args) const
{
    JNIEnv *const env = JniEnvironment().jniEnv();
    jvalue result;
    result.j = 0;
    const jobject self = object();
    if (!self) {
        if (const jclass type = env->FindClass("java/lang/NullPointerException")) {
            env->ThrowNew(type, methodName);
            env->DeleteLocalRef(type);
        }
        return result;
    }
    const jclass clazz = env->GetObjectClass(self);
    const jmethodID id = env->GetMethodID(clazz, methodName, signature);
    env->DeleteLocalRef(clazz);
    if (!id)
        return result;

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
