// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Host build of Qt 6's QJniEnvironment, over the same VM as the Qt 5 API of the layer.
#ifndef ARCAVEL_HOST_QJNIENVIRONMENT_H
#define ARCAVEL_HOST_QJNIENVIRONMENT_H

#include "qandroidextrasglobal.h"

// The JNI function table of the calling thread, attached to the VM as by
// QAndroidJniEnvironment. The lookups report (describe) and clear the exception of a failed
// lookup and return null. What they find is kept, per class and per member name, signature and
// kind (static or not), in the caches that the layer's QJniObject and Qt 5 API share.
class ARCAVEL_HOST_EXPORT QJniEnvironment
{
public:
    QJniEnvironment();
    ~QJniEnvironment();

    bool isValid() const;
    JNIEnv *operator->() const;
    JNIEnv &operator*() const;
    JNIEnv *jniEnv() const;

    // A global reference owned by the layer (do not delete it).
    jclass findClass(const char *className);
    jmethodID findMethod(jclass clazz, const char *methodName, const char *signature);
    jmethodID findStaticMethod(jclass clazz, const char *methodName, const char *signature);
    jfieldID findField(jclass clazz, const char *fieldName, const char *signature);
    jfieldID findStaticField(jclass clazz, const char *fieldName, const char *signature);

    static JavaVM *javaVM();

    enum class OutputMode { Silent, Verbose };
    // Whether an exception was pending; it is cleared, and with Verbose described first.
    bool checkAndClearExceptions(OutputMode outputMode = OutputMode::Verbose);
    static bool checkAndClearExceptions(JNIEnv *env, OutputMode outputMode = OutputMode::Verbose);

private:
    Q_DISABLE_COPY_MOVE(QJniEnvironment)
    JNIEnv *m_env;
};

#endif // ARCAVEL_HOST_QJNIENVIRONMENT_H
