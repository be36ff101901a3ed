// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "secretreader.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace ArcavelTool {

namespace {

// Terminal state to restore if a signal ends or stops the tool at the prompt, and the state
// without echo to take back after a stop.
termios g_savedTerminal;
termios g_quietTerminal;
volatile sig_atomic_t g_echoOff = 0;
// The prompt, shown again after a stop.
QByteArray g_prompt;

// Puts the terminal back, then lets the signal end the process as it would have: the signal
// is raised again with its default action, delivered once the handler returns.
void restoreTerminalAndEnd(int signal)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// SIGTSTP (^Z): puts the terminal back, stops as the signal would have, and on SIGCONT turns
// echo off again (dropping what was typed, and echoed, meanwhile) and shows the prompt again.
void stopWithTerminalRestored(int)
{
    const int savedErrno = errno;
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction mine = {};
    sigaction(SIGTSTP, &stop, &mine);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP); // stopped here until SIGCONT
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_quietTerminal);
        if (::write(STDERR_FILENO, g_prompt.constData(), size_t(g_prompt.size())) < 0) {
            // Nothing to do about it in a signal handler.
        }
    }
    errno = savedErrno;
}

// Every signal whose default ends the process, while echo is off, and SIGTSTP. Signals that already
// have a handler or are ignored are left alone: the Java VM runs by then and relies on its own.
class EchoGuard
{
public:
    EchoGuard()
    {
        struct sigaction restore = {};
        restore.sa_handler = restoreTerminalAndEnd;
        sigfillset(&restore.sa_mask);
        for (int signal = 1; signal < NSIG; ++signal) {
            if (!endsByDefault(signal))
                continue;
            struct sigaction previous = {};
            if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL
                || (previous.sa_flags & SA_SIGINFO))
                continue;
            if (sigaction(signal, &restore, nullptr) == 0)
                m_installed.push_back({signal, previous});
        }
        struct sigaction stop = {};
        stop.sa_handler = stopWithTerminalRestored;
        sigfillset(&stop.sa_mask);
        // The prompt's read goes on after the stop.
        stop.sa_flags = SA_RESTART;
        struct sigaction previous = {};
        if (sigaction(SIGTSTP, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL
            && !(previous.sa_flags & SA_SIGINFO) && sigaction(SIGTSTP, &stop, nullptr) == 0)
            m_installed.push_back({SIGTSTP, previous});
    }
    ~EchoGuard()
    {
        // sigaction(), not signal(): the VM's signal chaining warns about the latter.
        for (const auto &installed : m_installed)
            sigaction(installed.first, &installed.second, nullptr);
    }
    Q_DISABLE_COPY(EchoGuard)

private:
    static bool endsByDefault(int signal)
    {
        switch (signal) {
        case SIGKILL:
        case SIGSTOP:
        case SIGCHLD:
        case SIGCONT:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGURG:
        case SIGWINCH:
        // Faults are the VM's to handle: it takes some of them in its normal work.
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
            return false;
        default:
            return true;
        }
    }

    std::vector<std::pair<int, struct sigaction>> m_installed;
};

// Appends what comes from fd, up to MaxInput bytes; false on a read error.
bool readStream(int fd, QByteArray *bytes)
{
    constexpr int Chunk = 64 * 1024;
    for (;;) {
        const int room = qMin(Chunk, MaxInput - bytes->size());
        if (room <= 0)
            return true;
        const int before = bytes->size();
        bytes->resize(before + room);
        const ssize_t got = ::read(fd, bytes->data() + before, size_t(room));
        bytes->resize(before + int(qMax<ssize_t>(got, 0)));
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
    }
}

// One line, up to MaxInput bytes, without its line end; false on a read error.
bool promptWithoutEcho(QByteArray *secret)
{
    // Echo goes off before the prompt appears: what is typed once the prompt shows is never
    // echoed.
    g_prompt = QCoreApplication::translate("arcavel", "Secret: ").toLocal8Bit();
    EchoGuard guard;
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        g_quietTerminal = g_savedTerminal;
        g_quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_echoOff = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_quietTerminal) != 0)
            g_echoOff = 0;
    }
    fputs(g_prompt.constData(), stderr);
    fflush(stderr);

    bool ok = true;
    while (secret->size() < MaxInput) {
        const int c = std::fgetc(stdin);
        if (c == '\n')
            break;
        if (c == EOF) {
            ok = !std::ferror(stdin);
            break;
        }
        secret->append(static_cast<char>(c));
    }
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    fputc('\n', stderr);
    return ok;
}

} // namespace

bool readSecret(QByteArray *bytes, InputSource *source)
{
    if (isatty(STDIN_FILENO)) {
        *source = InputSource::Terminal;
        return promptWithoutEcho(bytes);
    }
    *source = InputSource::Stream;
    return readStream(STDIN_FILENO, bytes);
}

bool writeToStandardOutput(const QByteArray &bytes)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return false;
    return out.write(bytes) == bytes.size() && out.flush();
}

} // namespace ArcavelTool
