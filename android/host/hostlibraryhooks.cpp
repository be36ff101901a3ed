// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "hostlibraryhooks_p.h"

#include "hostjvm_p.h"

#include <atomic>

namespace ArcavelHost {

int settingsLockTimeoutMs(int defaultMs)
{
    // Without the test jar the class is missing for good: not looked for again.
    static std::atomic<bool> noControls {false};
    if (noControls)
        return defaultMs;
    JNIEnv *env = jniEnv();
    ClassEntry *controls = classByName(env, "arcavel/host/LockTimeoutControl");
    if (!controls) {
        env->ExceptionClear();
        noControls = true;
        return defaultMs;
    }
    const jmethodID timeout = controls->methodId(env, "timeoutMs", "(I)I", true);
    if (!timeout) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        return defaultMs;
    }
    const jint ms = env->CallStaticIntMethod(controls->clazz, timeout, jint(defaultMs));
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        return defaultMs;
    }
    return int(ms);
}

} // namespace ArcavelHost
