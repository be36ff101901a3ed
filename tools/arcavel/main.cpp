// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// arcavel: store, read and delete secrets from the command line.
//
// The secret never travels on the command line (it would end up in shell history and process
// lists): `write` takes it from standard input, `read` prints it to standard output.

#include <arcavel/arcavel.h>

#include <arcavelhostvm.h>

#include "jobs/payloadlimit_p.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QScopedPointer>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

constexpr int UsageError = 2;
constexpr int OtherError = int(Arcavel::OtherError);

// The standard descriptors that were closed when the process started (bit n: descriptor n).
int g_closedAtStart = 0;

// Runs from the executable's .preinit_array, that is before the initialisers of any shared
// library: the library creates the Java VM while it is loaded, and the VM opens files.
void guardProcess(int, char **, char **)
{
    // A closed standard descriptor would go to the next file opened: `write` would take that
    // file as the secret, and messages would be written into it.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
            ::_exit(OtherError);
        g_closedAtStart |= 1 << fd;
    }
    // The process's memory holds secrets: no core dump, and not dumpable (which also keeps
    // other processes of the user from attaching to it).
    const rlimit noCore {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // What the process creates is the user's alone; so is the VM's crash report
    // (hs_err_pid*.log in the working directory), which may quote memory.
    ::umask(::umask(0) | 077);
    // One job and out: a VM that starts quickly rather than one that runs fast for long.
    ArcavelHost::preferShortLivedVm();
}

[[gnu::section(".preinit_array"), gnu::used]] void (*s_guardProcess)(int, char **, char **)
        = guardProcess;

bool closedAtStart(int fd)
{
    return g_closedAtStart & (1 << fd);
}

// The name the tool was installed under: arcavel, or arcavel-qt6 for the Qt 6 build.
QString toolName()
{
    return QStringLiteral(ARCAVEL_TOOL_NAME);
}

QString usage()
{
    return QCoreApplication::translate(
                   "arcavel",
                   "Usage: %1 [--binary] [--settings FILE] [--verbose] write|read|delete SERVICE "
                   "KEY\n"
                   "       %1 --help | --version\n"
                   "\n"
                   "  write   store the secret read from standard input under SERVICE and KEY\n"
                   "          (on a terminal it is asked for without echo; otherwise all of\n"
                   "          standard input is taken, less one trailing newline unless --binary\n"
                   "          is given)\n"
                   "  read    print the secret stored under SERVICE and KEY to standard output\n"
                   "          (followed by a newline unless --binary is given)\n"
                   "  delete  remove the secret stored under SERVICE and KEY\n"
                   "\n"
                   "Options:\n"
                   "  --binary         store or print the bytes exactly as they are\n"
                   "  --settings FILE  keep the encrypted entry in this INI file instead of the\n"
                   "                   settings named after SERVICE\n"
                   "  --verbose        also show the library's log (such as the descriptions of\n"
                   "                   Java exceptions) and the Java VM's own messages on\n"
                   "                   standard error\n"
                   "  -h, --help       show this help\n"
                   "  --version        show the version of the tool and of the Qt it was built\n"
                   "                   with\n"
                   "\n"
                   "Exit status: 0 success, 1 entry not found, 4 access denied, 7 other error,\n"
                   "2 usage error. On failure the reason is printed to standard error.\n")
            .arg(toolName());
}

// The version of the tool, which is the library's, and of Qt.
QString version()
{
    return toolName() + QLatin1Char(' ') + QLatin1String(ARCAVEL_VERSION_STRING) + QLatin1Char('\n')
            + QCoreApplication::translate("arcavel", "Built with Qt %1, running with Qt %2.")
                      .arg(QLatin1String(QT_VERSION_STR), QLatin1String(qVersion()))
            + QLatin1Char('\n');
}

void printError(const QString &why)
{
    QTextStream(stderr) << "arcavel: " << why << '\n';
}

int usageError(const QString &why)
{
    QTextStream err(stderr);
    err << "arcavel: " << why << "\n\n" << usage();
    return UsageError;
}

// Input the tool will not take (no usage text: the command line was right).
int refused(const QString &why)
{
    printError(why);
    return UsageError;
}

// The message for arguments the parser rejected, in the tool's own words where it has them.
QString parseError(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString &name = unknown.first();
        return QCoreApplication::translate("arcavel", "unknown option %1")
                .arg((name.size() == 1 ? QLatin1String("-") : QLatin1String("--")) + name);
    }
    if (arguments.last() == QLatin1String("--settings"))
        return QCoreApplication::translate("arcavel", "--settings needs a file name");
    return parser.errorText();
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
// Written out rather than left to a decoder, which would put U+FFFD in the place of a fault.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int continuation = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (end - p < continuation || *p < low || *p > high)
            return false;
        for (int i = 1; i < continuation; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += continuation;
    }
    return true;
}

// A settings file is read, then replaced by a new regular file when written: a device would
// be replaced, a FIFO would hang the tool, and either would fail only once the job has begun.
// A path that cannot be examined is left to the job, which reports it.
bool isRegularOrAbsent(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return true;
    return S_ISREG(st.st_mode);
}

// The largest input that write takes in: one byte past the payload limit, and room for the
// trailing newline that text mode drops. What is longer is refused without reading further.
constexpr int MaxInput = Arcavel::maxPayloadSize + 3;

// Terminal state to restore if a signal ends the tool at the prompt.
termios g_savedTerminal;
volatile sig_atomic_t g_echoOff = 0;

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

// Every signal whose default ends the process, while echo is off. Signals that already have a
// handler or are ignored are left alone: the Java VM runs by then and relies on its own.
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

enum class Input { Read, TooLarge, Failed };

// Appends what comes from fd up to MaxInput bytes.
Input readInput(int fd, QByteArray *bytes)
{
    constexpr int Chunk = 64 * 1024;
    for (;;) {
        const int room = qMin(Chunk, MaxInput - bytes->size());
        if (room <= 0)
            return Input::TooLarge;
        const int before = bytes->size();
        bytes->resize(before + room);
        const ssize_t got = ::read(fd, bytes->data() + before, size_t(room));
        bytes->resize(before + int(qMax<ssize_t>(got, 0)));
        if (got == 0)
            return Input::Read;
        if (got < 0 && errno != EINTR)
            return Input::Failed;
    }
}

Input promptWithoutEcho(QByteArray *secret)
{
    // Echo goes off before the prompt appears: what is typed once the prompt shows is never
    // echoed.
    EchoGuard guard;
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_echoOff = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
            g_echoOff = 0;
    }
    fputs(qPrintable(QCoreApplication::translate("arcavel", "Secret: ")), stderr);
    fflush(stderr);

    Input result = Input::Read;
    for (;;) {
        if (secret->size() >= MaxInput) {
            result = Input::TooLarge;
            break;
        }
        const int c = std::fgetc(stdin);
        if (c == '\n')
            break;
        if (c == EOF) {
            if (std::ferror(stdin))
                result = Input::Failed;
            break;
        }
        secret->append(static_cast<char>(c));
    }
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    fputc('\n', stderr);
    return result;
}

Input readSecret(bool binary, QByteArray *secret)
{
    if (isatty(STDIN_FILENO))
        return promptWithoutEcho(secret);

    const Input result = readInput(STDIN_FILENO, secret);
    if (result == Input::Read && !binary) {
        if (secret->endsWith("\r\n"))
            secret->chop(2);
        else if (secret->endsWith('\n'))
            secret->chop(1);
    }
    return result;
}

bool writeAll(const QByteArray &bytes)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return false;
    return out.write(bytes) == bytes.size() && out.flush();
}

// The descriptor that standard error had while the job's output is withheld, else -1.
std::atomic<int> g_standardError {-1};
QtMessageHandler g_defaultMessageHandler = nullptr;
// Whether a message of the library's categories was withheld.
std::atomic<bool> g_withheldMessage {false};

// The library's categories: "arcavel" and those below it ("arcavel.java", "arcavel.host").
bool isLibraryCategory(const char *category)
{
    return category
            && (std::strcmp(category, "arcavel") == 0
                || std::strncmp(category, "arcavel.", 8) == 0);
}

// While the job's output is withheld, the library's categories are withheld too; the rest of
// Qt's message log (the library's critical message in "default" among it) reaches standard
// error.
void logToStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const int fd = g_standardError.load();
    if (fd < 0) {
        g_defaultMessageHandler(type, context, message);
        return;
    }
    if (isLibraryCategory(context.category)) {
        g_withheldMessage.store(true);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    if (::write(fd, line.constData(), size_t(line.size())) < 0)
        return;
}

// Withholds what the Java VM writes to descriptor 2 while a job runs, and the library's log
// (the descriptions of Java exceptions among it), which read like a crash of the tool, where the
// tool's own message says what failed. What the VM writes is kept in memory, only to tell
// whether there was anything. --verbose leaves standard error alone.
class VmOutputWithheld
{
public:
    VmOutputWithheld()
    {
        m_sink = ::memfd_create("arcavel-vm-output", MFD_CLOEXEC);
        const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (m_sink >= 0 && saved >= 0) {
            std::fflush(stderr);
            g_standardError.store(saved);
            g_defaultMessageHandler = qInstallMessageHandler(logToStandardError);
            ::dup2(m_sink, STDERR_FILENO);
        } else if (saved >= 0) {
            ::close(saved);
        }
    }
    ~VmOutputWithheld()
    {
        restore();
        if (m_sink >= 0)
            ::close(m_sink);
    }
    Q_DISABLE_COPY(VmOutputWithheld)

    void restore()
    {
        const int saved = g_standardError.load();
        if (saved < 0)
            return;
        ::dup2(saved, STDERR_FILENO);
        g_standardError.store(-1);
        ::close(saved);
        qInstallMessageHandler(g_defaultMessageHandler);
    }

    bool anything() const
    {
        struct stat st;
        return g_withheldMessage.load()
                || (m_sink >= 0 && ::fstat(m_sink, &st) == 0 && st.st_size > 0);
    }

private:
    int m_sink = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    // The library installs the translation for the user's locale (LANGUAGE, LC_ALL,
    // LC_MESSAGES, LANG), which holds the tool's texts too.
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption helpOption(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption binaryOption(QStringLiteral("binary"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QString(),
                                            QStringLiteral("FILE"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"));
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({helpOption, binaryOption, settingsOption, verboseOption, versionOption});

    const QStringList arguments = app.arguments();
    if (!parser.parse(arguments))
        return usageError(parseError(parser, arguments));
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << usage();
        return 0;
    }
    if (parser.isSet(versionOption)) {
        QTextStream(stdout) << version();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 3)
        return usageError(
                QCoreApplication::translate("arcavel", "expected a command, a service and a key"));
    const QString command = positional.at(0);
    const QString service = positional.at(1);
    const QString key = positional.at(2);
    const bool writing = command == QLatin1String("write");
    const bool reading = command == QLatin1String("read");
    if (!writing && !reading && command != QLatin1String("delete"))
        return usageError(
                QCoreApplication::translate("arcavel", "unknown command %1").arg(command));
    const bool binary = parser.isSet(binaryOption);
    const QString settingsFile = parser.value(settingsOption);
    if (parser.isSet(settingsOption) && settingsFile.isEmpty())
        return usageError(QCoreApplication::translate("arcavel", "--settings needs a file name"));

    if (!settingsFile.isEmpty() && !isRegularOrAbsent(settingsFile))
        return refused(QCoreApplication::translate(
                               "arcavel",
                               "%1 is not a regular file; --settings needs a regular file or "
                               "the name of a file that does not exist yet")
                               .arg(settingsFile));
    if (writing && closedAtStart(STDIN_FILENO))
        return refused(
                QCoreApplication::translate("arcavel",
                                            "standard input is closed; write takes the secret from "
                                            "standard input"));
    if (reading && closedAtStart(STDOUT_FILENO))
        return refused(
                QCoreApplication::translate("arcavel",
                                            "standard output is closed; read prints the secret to "
                                            "standard output"));

    Arcavel::Job *job = nullptr;
    Arcavel::ReadPasswordJob *readJob = nullptr;
    if (writing) {
        QByteArray secret;
        const Input input = readSecret(binary, &secret);
        if (input == Input::Failed)
            return refused(QCoreApplication::translate(
                    "arcavel",
                    "could not read the secret from standard input; nothing was stored"));
        // Too long to store: the job refuses it with its own message, before anything changes.
        const bool asBytes = binary || input == Input::TooLarge;
        if (!asBytes && !isValidUtf8(secret))
            return refused(QCoreApplication::translate(
                    "arcavel",
                    "the secret is not valid UTF-8; use --binary to store it as "
                    "bytes"));
        auto *writeJob = new Arcavel::WritePasswordJob(service, &app);
        if (asBytes)
            writeJob->setBinaryData(secret);
        else
            writeJob->setTextData(QString::fromUtf8(secret.constData(), secret.size()));
        job = writeJob;
    } else if (reading) {
        job = readJob = new Arcavel::ReadPasswordJob(service, &app);
    } else {
        job = new Arcavel::DeletePasswordJob(service, &app);
    }

    QScopedPointer<QSettings> settings;
    if (!settingsFile.isEmpty()) {
        settings.reset(new QSettings(settingsFile, QSettings::IniFormat));
        job->setSettings(settings.data());
    }
    job->setKey(key);
    job->setAutoDelete(false);

    QScopedPointer<VmOutputWithheld> withheld;
    if (parser.isSet(verboseOption)) {
        // All of the library's log, its debug messages (the Java stack traces) too; the
        // user's QT_LOGGING_RULES still decide.
        QLoggingCategory::setFilterRules(QStringLiteral("arcavel.debug=true\n"
                                                        "arcavel.*.debug=true"));
    } else {
        withheld.reset(new VmOutputWithheld);
    }

    int status = 0;
    QObject::connect(job, &Arcavel::Job::finished, &app, [&](Arcavel::Job *done) {
        if (withheld)
            withheld->restore();
        status = int(done->error());
        if (done->error() != Arcavel::NoError) {
            printError(done->errorString());
            if (withheld && withheld->anything())
                printError(QCoreApplication::translate(
                        "arcavel", "run again with --verbose to see the Java VM's messages"));
        } else if (readJob) {
            QByteArray out = binary ? readJob->binaryData() : readJob->textData().toUtf8();
            if (!binary)
                out.append('\n');
            if (!writeAll(out)) {
                printError(QCoreApplication::translate(
                        "arcavel", "could not write the secret to standard output"));
                status = OtherError;
            }
        }
        app.exit(0);
    });
    job->start();
    app.exec();

    delete job;
    return status;
}
