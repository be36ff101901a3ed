// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef QANDROIDJNIENVIRONMENT_H
#define QANDROIDJNIENVIRONMENT_H

#include "qandroidextrasglobal.h"

// The JNI function table of the calling thread. Making one attaches the thread to the
// Java VM if it is not attached yet; a thread attached this way stays attached until it
// ends. The first use anywhere in the process creates the VM.
class ARCAVEL_HOST_EXPORT QAndroidJniEnvironment
{
public:
    QAndroidJniEnvironment();
    ~QAndroidJniEnvironment();

    JNIEnv *operator->() { return m_env; }
    operator JNIEnv *() const { return m_env; }

    static JavaVM *javaVM();
    // A global reference owned by the layer (do not delete it), or null with the
    // lookup's NoClassDefFoundError left pending.
    static jclass findClass(const char *className, JNIEnv *env = nullptr);

private:
    Q_DISABLE_COPY(QAndroidJniEnvironment)
    JNIEnv *m_env;
};

#endif // QANDROIDJNIENVIRONMENT_H
