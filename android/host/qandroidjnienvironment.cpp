// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "qandroidjnienvironment.h"

#include "hostjvm_p.h"

QAndroidJniEnvironment::QAndroidJniEnvironment() : m_env(ArcavelHost::jniEnv()) { }

// The thread stays attached: it is detached when it ends.
QAndroidJniEnvironment::~QAndroidJniEnvironment() = default;

JavaVM *QAndroidJniEnvironment::javaVM()
{
    return ArcavelHost::javaVM();
}

jclass QAndroidJniEnvironment::findClass(const char *className, JNIEnv *env)
{
    // The caches exist once the VM does, whichever environment the caller passes.
    ArcavelHost::javaVM();
    if (!env)
        env = ArcavelHost::jniEnv();
    ArcavelHost::ClassEntry *entry = ArcavelHost::classByName(env, className);
    return entry ? entry->clazz : nullptr;
}
