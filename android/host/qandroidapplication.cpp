// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "qandroidapplication.h"

#include "hostjvm_p.h"
#include "qandroidfunctions.h"
#include "qjnienvironment.h"

#include <mutex>
#include <vector>

namespace {

// The platform has few context objects (the activity, the application's context); each gets
// one global reference, kept for the life of the process, so that callers need not release
// what context() returns.
std::mutex s_lock;
std::vector<jobject> *s_contexts = nullptr;

QAndroidJniObject currentContext()
{
    const QAndroidJniObject context = QtAndroid::androidContext();
    QJniEnvironment::checkAndClearExceptions(ArcavelHost::jniEnv());
    return context;
}

} // namespace

namespace QNativeInterface {

jobject QAndroidApplication::context()
{
    const QAndroidJniObject context = currentContext();
    if (!context.isValid())
        return nullptr;
    JNIEnv *env = ArcavelHost::jniEnv();
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_contexts)
        s_contexts = new std::vector<jobject>;
    for (const jobject known : *s_contexts) {
        if (env->IsSameObject(known, context.object()))
            return known;
    }
    const jobject global = env->NewGlobalRef(context.object());
    if (global)
        s_contexts->push_back(global);
    return global;
}

bool QAndroidApplication::isActivityContext()
{
    const QAndroidJniObject context = currentContext();
    if (!context.isValid())
        return false;
    JNIEnv *env = ArcavelHost::jniEnv();
    ArcavelHost::ClassEntry *activity = ArcavelHost::classByName(env, "android/app/Activity");
    const bool isActivity = activity && env->IsInstanceOf(context.object(), activity->clazz);
    QJniEnvironment::checkAndClearExceptions(env);
    return isActivity;
}

} // namespace QNativeInterface
