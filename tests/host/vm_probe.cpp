// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Starts the layer's VM in a process of its own and prints what it was started with:
//   classpath=<java.class.path>
//   preloaded=yes|no             (whether the program had a VM library before the layer)
//   javahome=<java.home>         (the JDK whose VM library was loaded)
//   arg=<one line per VM option>
//   sigint=kept|taken   (whether this program's SIGINT handler survived the VM)

#include <QAndroidJniEnvironment>
#include <QAndroidJniObject>
#include <QtAndroid>

#include <csignal>
#include <cstdio>
#include <dlfcn.h>

namespace {

volatile std::sig_atomic_t s_interrupted = 0;

void onInterrupt(int)
{
    s_interrupted = 1;
}

QByteArray text(const QAndroidJniObject &object)
{
    return object.toString().toUtf8();
}

} // namespace

int main()
{
    // Looked at before the layer starts the VM, printed once it runs.
    const bool preloaded = ::dlopen("libjvm.so", RTLD_NOW | RTLD_NOLOAD) != nullptr;
    std::signal(SIGINT, onInterrupt);

    const QAndroidJniObject classPath = QAndroidJniObject::callStaticObjectMethod(
            "java/lang/System", "getProperty", "(Ljava/lang/String;)Ljava/lang/String;",
            QAndroidJniObject::fromString(QStringLiteral("java.class.path")).object());
    std::printf("classpath=%s\n", text(classPath).constData());
    const QAndroidJniObject javaHome = QAndroidJniObject::callStaticObjectMethod(
            "java/lang/System", "getProperty", "(Ljava/lang/String;)Ljava/lang/String;",
            QAndroidJniObject::fromString(QStringLiteral("java.home")).object());
    std::printf("preloaded=%s\n", preloaded ? "yes" : "no");
    std::printf("javahome=%s\n", text(javaHome).constData());

    const QAndroidJniObject arguments
            = QAndroidJniObject::callStaticObjectMethod("java/lang/management/ManagementFactory",
                                                        "getRuntimeMXBean",
                                                        "()Ljava/lang/management/RuntimeMXBean;")
                      .callObjectMethod("getInputArguments", "()Ljava/util/List;");
    const jint count = arguments.callMethod<jint>("size");
    for (jint i = 0; i < count; ++i)
        std::printf(
                "arg=%s\n",
                text(arguments.callObjectMethod("get", "(I)Ljava/lang/Object;", i)).constData());

    struct sigaction current;
    sigaction(SIGINT, nullptr, &current);
    std::raise(SIGINT);
    const bool kept = current.sa_handler == onInterrupt && s_interrupted;
    std::printf("sigint=%s\n", kept ? "kept" : "taken");

    QAndroidJniEnvironment env;
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        return 1;
    }
    return 0;
}
