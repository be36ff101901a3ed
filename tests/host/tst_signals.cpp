// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The VM and Qt Test share signals: the VM handles SIGSEGV and the like itself (null checks,
// safepoints), and Qt Test installs a crash handler for them while it runs its tests, then puts
// back what it found. Through the JDK's signal chaining the VM keeps its handlers throughout,
// whether it was made before Qt Test started (as the library's load-time initialiser makes it)
// or by a test. Built twice, once for each order (VM_BEFORE_QTEST).

#include <QAndroidJniEnvironment>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <dlfcn.h>

namespace {

struct Signal
{
    int number;
    const char *name;
};
// Those that both the VM and Qt Test's crash handler take.
const Signal Shared[] = {{SIGSEGV, "SIGSEGV"},
                         {SIGBUS, "SIGBUS"},
                         {SIGFPE, "SIGFPE"},
                         {SIGILL, "SIGILL"},
                         {SIGPIPE, "SIGPIPE"}};

// The C library's own sigaction: the chaining library answers the program with the handler
// the program asked for, not with the one the kernel calls.
using Sigaction = int (*)(int, const struct sigaction *, struct sigaction *);
Sigaction cSigaction()
{
    void *libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    return libc ? reinterpret_cast<Sigaction>(::dlsym(libc, "sigaction")) : nullptr;
}

// File name of the library whose code handles the signal; empty for none or for the default.
QString handlerLibrary(int signal)
{
    const Sigaction query = cSigaction();
    struct sigaction action;
    if (!query || query(signal, nullptr, &action) != 0)
        return QStringLiteral("(unknown)");
    void *const handler = (action.sa_flags & SA_SIGINFO)
            ? reinterpret_cast<void *>(action.sa_sigaction)
            : reinterpret_cast<void *>(action.sa_handler);
    if (handler == reinterpret_cast<void *>(SIG_DFL)
        || handler == reinterpret_cast<void *>(SIG_IGN))
        return QString();
    Dl_info info;
    if (!::dladdr(handler, &info) || !info.dli_fname)
        return QStringLiteral("(no library)");
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

// The shared signals the VM does not handle, with who does.
QStringList notTheVms()
{
    QStringList found;
    for (const Signal &signal : Shared) {
        const QString library = handlerLibrary(signal.number);
        if (library != QLatin1String("libjvm.so"))
            found << QString::fromLatin1(signal.name) + QLatin1Char(':') + library;
    }
    return found;
}

bool makeVm()
{
    QAndroidJniEnvironment env;
    return env->GetVersion() >= JNI_VERSION_1_8;
}

#ifdef VM_BEFORE_QTEST
const bool s_vmBeforeQtTest = makeVm();
#endif

} // namespace

class tst_Signals : public QObject
{
    Q_OBJECT

private slots:
    void vmKeepsItsHandlersWhileTestsRun();
};

void tst_Signals::vmKeepsItsHandlersWhileTestsRun()
{
#ifdef VM_BEFORE_QTEST
    QVERIFY(s_vmBeforeQtTest);
#else
    QVERIFY(makeVm());
#endif
    QCOMPARE(notTheVms(), QStringList());
}

// Checks again once Qt Test has put back the handlers it found.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    tst_Signals test;
    const int failures = QTest::qExec(&test, argc, argv);
    const QStringList after = notTheVms();
    if (after.isEmpty())
        return failures;
    std::fprintf(stderr, "FAIL!  : after the tests, not handled by the VM: %s\n",
                 qPrintable(after.join(QLatin1String(", "))));
    return failures + 1;
}

#include "tst_signals.moc"
