// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "toolprocess.h"

#include <QFile>
#include <QtTest>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// What the host layer's JNI check and the VM's checked JNI write when they find a fault, and
// what the VM writes when its signal handlers were replaced.
const char *const VmWarnings[] = {"arcavel: JNI check: ", "WARNING in native method", "JNI WARNING",
                                  "FATAL ERROR in native method", "handler modified!"};

// Spelled out in the test controls' Java half (LockTimeoutControl).
const char LockTimeoutProperty[] = "-Darcavel.host.test.settingsLockTimeoutMs=";

} // namespace

// Puts program, arguments and environment into one list of encoded strings, then splits it by
// position. With two arguments and three variables, argc is 3: strings 0 to 2 go to m_argv,
// strings 3 to 5 to m_envp.
ToolExec::ToolExec(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment)
{
    const QStringList variables = environment.toStringList();
    m_strings.reserve(size_t(1 + arguments.size() + variables.size()));
    m_strings.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        m_strings.push_back(QFile::encodeName(argument));
    for (const QString &variable : variables)
        m_strings.push_back(variable.toLocal8Bit());
    const size_t argc = size_t(1 + arguments.size());
    // Pointers are taken only once the list is complete; the strings must not change after this.
    for (size_t i = 0; i < m_strings.size(); ++i)
        (i < argc ? m_argv : m_envp).push_back(m_strings[i].data());
    // execve() finds the end of each array by its null pointer.
    m_argv.push_back(nullptr);
    m_envp.push_back(nullptr);
}

void ToolExec::exec() const
{
    ::execve(m_argv[0], m_argv.data(), m_envp.data());
    // Reached only when execve() failed. _exit() skips the exit handlers and the stdio buffers
    // that the child copied from its parent.
    _exit(127);
}

Tool::Tool(const QString &keyStoreDir, const QString &configDir)
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"), keyStoreDir);
    // When configDir is empty, a value inherited from the test's own environment stays in force.
    if (!configDir.isEmpty())
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    setLocale(QStringLiteral("C.UTF-8"));
}

void Tool::setLocale(const QString &locale)
{
    m_environment.insert(QStringLiteral("LC_ALL"), locale);
    m_environment.insert(QStringLiteral("LANG"), locale);
    m_environment.remove(QStringLiteral("LANGUAGE"));
    m_environment.remove(QStringLiteral("LC_MESSAGES"));
}

// Replaces only its own property in the space-separated options and keeps the others in order.
// With 200, "-Xmx64m" followed by the property at 500 becomes "-Xmx64m" followed by the property
// at 200. A value of 0 is passed on as 0; a negative one only removes the property.
void Tool::setLockTimeout(int ms)
{
    const QString name = QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS");
    QStringList options;
    for (const QString &option : m_environment.value(name).split(QLatin1Char(' '))) {
        // An unset variable or a doubled space yields empty parts, which are dropped here.
        if (!option.isEmpty() && !option.startsWith(QLatin1String(LockTimeoutProperty)))
            options << option;
    }
    if (ms >= 0)
        options << QLatin1String(LockTimeoutProperty) + QString::number(ms);
    m_environment.insert(name, options.join(QLatin1Char(' ')));
}

void Tool::setVariable(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
}

void Tool::removeVariable(const QString &name)
{
    m_environment.remove(name);
}

QProcessEnvironment Tool::environment() const
{
    return m_environment;
}

QString Tool::program()
{
    return QStringLiteral(ARCAVEL_TOOL_PATH);
}

ToolResult
Tool::run(const QStringList &arguments, const QByteArray &input, const QString &redirection) const
{
    const std::unique_ptr<ToolRun> running = start(arguments, input, redirection);
    // When the start failed, the default result carries exitCode -1 and no output.
    return running ? running->finish() : ToolResult();
}

std::unique_ptr<ToolRun>
Tool::start(const QStringList &arguments, const QByteArray &input, const QString &redirection) const
{
    // The constructor is private to ToolRun and its friend Tool, so std::make_unique could not
    // call it.
    std::unique_ptr<ToolRun> running(new ToolRun);
    // Input from a file, never through a pipe: the first write into a pipe to a child makes
    // QProcess ignore SIGPIPE in the whole process, which a VM in the test's own process
    // reports as a changed signal handler.
    if (!running->m_input.open() || running->m_input.write(input) != input.size()
        || !running->m_input.flush()) {
        // qFail() records the failure but does not leave the function, hence the return after it.
        QTest::qFail("cannot write the tool's input", __FILE__, __LINE__);
        return nullptr;
    }
    QProcess &process = running->m_process;
    process.setProcessEnvironment(m_environment);
    process.setStandardInputFile(running->m_input.fileName());
    if (redirection.isEmpty()) {
        process.start(program(), arguments);
    } else {
        // The shell parses only the redirection: program and arguments arrive as "$0" and "$@", so
        // spaces or quotes in them need no escaping. exec replaces the shell, so the process ID
        // and exit status are the tool's own.
        const QString script = QStringLiteral("exec \"$0\" \"$@\" ") + redirection;
        process.start(QStringLiteral("/bin/sh"),
                      QStringList {QStringLiteral("-c"), script, program()} + arguments);
    }
    if (!process.waitForStarted()) {
        QTest::qFail(qPrintable(QStringLiteral("cannot start %1: %2")
                                        .arg(program(), process.errorString())),
                     __FILE__, __LINE__);
        return nullptr;
    }
    return running;
}

ToolExec Tool::exec(const QStringList &arguments) const
{
    return ToolExec(program(), arguments, m_environment);
}

ToolResult ToolRun::finish()
{
    ToolResult result;
    // The state is checked first because waitForFinished() also returns false for a process that
    // has already ended, which would look like a timeout.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(120000)) {
        m_process.kill();
        m_process.waitForFinished();
        QTest::qFail("the tool did not finish within two minutes", __FILE__, __LINE__);
        return result;
    }
    result.out = m_process.readAllStandardOutput();
    result.err = m_process.readAllStandardError();
    // After a signal exitCode keeps its initial -1.
    if (m_process.exitStatus() == QProcess::NormalExit)
        result.exitCode = m_process.exitCode();
    for (const char *warning : VmWarnings) {
        if (result.out.contains(warning) || result.err.contains(warning)) {
            std::printf("The tool's standard output:\n%s\nIts standard error:\n%s\n",
                        result.out.constData(), result.err.constData());
            std::fflush(stdout);
            QTest::qFail(qPrintable(QStringLiteral("a warning of the Java VM in the tool's "
                                                   "output: %1")
                                            .arg(QLatin1String(warning))),
                         __FILE__, __LINE__);
            // One warning is enough to fail the test; the output has been printed whole.
            break;
        }
    }
    return result;
}

// The result can run past needle, as up to 256 bytes are taken at a time. An empty needle returns
// at once without reading.
QByteArray readUntil(int fd, const QByteArray &needle)
{
    QByteArray got;
    // The whole text is searched each time, so a needle split over two reads, "pass" and then
    // "word:", is still found.
    while (!got.contains(needle)) {
        pollfd p {fd, POLLIN, 0};
        // The minute starts anew with each wait, so a slow but steady writer is not cut off.
        if (poll(&p, 1, 60000) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // 0 is the end of the input; an error also ends the loop, with what has arrived so far
        // returned.
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    return got;
}
