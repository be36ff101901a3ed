// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef TOOLPROCESS_H
#define TOOLPROCESS_H

// The command-line tool as a real process of its own, for every test that starts it: one
// environment (key store, settings directory, language, lock wait), input through a file,
// and the Java VM's warnings in its output passed on so that they fail the test.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>
#include <vector>

struct ToolResult
{
    int exitCode = -1; // -1: did not start or finish, or ended by a signal
    QByteArray out;
    QByteArray err;

    // The tool's message: the first line of its standard error, without the hint that may
    // follow it.
    QByteArray message() const { return err.left(err.indexOf('\n')); }
};

class ToolRun;

// For a program run in a child made by fork(): everything prepared before the fork, so
// that the child only calls exec().
class ToolExec
{
public:
    ToolExec(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment);
    // The pointers point into the strings.
    ToolExec(const ToolExec &) = delete;
    ToolExec &operator=(const ToolExec &) = delete;
    ToolExec(ToolExec &&) = default;
    [[noreturn]] void exec() const;

private:
    std::vector<QByteArray> m_strings;
    std::vector<char *> m_argv;
    std::vector<char *> m_envp;
};

class Tool
{
public:
    // The key store in keyStoreDir; the settings named after a service below configDir
    // (XDG_CONFIG_HOME), unless it is empty.
    explicit Tool(const QString &keyStoreDir, const QString &configDir = QString());

    // LC_ALL and LANG, which decide the tool's language (LANGUAGE and LC_MESSAGES are
    // removed). By default "C.UTF-8": English, whatever the test itself runs under.
    void setLocale(const QString &locale);
    // How long the tool's jobs wait for another process's settings lock, through the host
    // platform's test controls; below 0 the library's own wait.
    void setLockTimeout(int ms);
    void setVariable(const QString &name, const QString &value);
    void removeVariable(const QString &name);

    QProcessEnvironment environment() const;
    static QString program();

    // redirection: a shell redirection applied to the tool, such as "<&-" (input closed).
    ToolResult run(const QStringList &arguments, const QByteArray &input = QByteArray(),
                   const QString &redirection = QString()) const;
    // Started, not waited for; null when the tool did not start (the test has failed then).
    std::unique_ptr<ToolRun> start(const QStringList &arguments,
                                   const QByteArray &input = QByteArray(),
                                   const QString &redirection = QString()) const;
    ToolExec exec(const QStringList &arguments) const;

private:
    QProcessEnvironment m_environment;
};

class ToolRun
{
public:
    QProcess &process() { return m_process; }
    pid_t pid() const { return pid_t(m_process.processId()); }
    // Waits for the end (a killed tool has ended by a signal: exitCode -1). The test fails
    // when the tool does not end within two minutes, or when its output holds a warning of
    // the Java VM (-Xcheck:jni) or of its signal handling; the output is then passed on to
    // this process's standard output, where ctest finds the warning too.
    ToolResult finish();

private:
    friend class Tool;
    ToolRun() = default;

    QProcess m_process;
    QTemporaryFile m_input;
};

// Reads from fd (a terminal's master side, a pipe) until needle has arrived, the other side has
// closed, or a minute of silence has passed; returns what arrived.
QByteArray readUntil(int fd, const QByteArray &needle);

#endif // TOOLPROCESS_H
