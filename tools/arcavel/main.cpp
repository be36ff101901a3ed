// arcavel: store, read and delete secrets from the command line.
//
// The secret never travels on the command line (it would end up in shell history and process
// lists): `write` takes it from standard input, `read` prints it to standard output.

#include <arcavel/arcavel.h>

#include <QCoreApplication>
#include <QFile>
#include <QScopedPointer>
#include <QSettings>
#include <QStringList>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int UsageError = 2;

const char *const Context = "arcavel";

QString text(const char *source)
{
    return QCoreApplication::translate(Context, source);
}

QString usage()
{
    return text("Usage: arcavel [--binary] [--settings FILE] write|read|delete SERVICE KEY\n"
                "\n"
                "  write   store the secret read from standard input under SERVICE and KEY\n"
                "          (on a terminal it is asked for without echo; otherwise all of standard\n"
                "          input is taken, less one trailing newline unless --binary is given)\n"
                "  read    print the secret stored under SERVICE and KEY to standard output\n"
                "          (followed by a newline unless --binary is given)\n"
                "  delete  remove the secret stored under SERVICE and KEY\n"
                "\n"
                "Options:\n"
                "  --binary         store or print the bytes exactly as they are\n"
                "  --settings FILE  keep the encrypted entry in this INI file instead of the\n"
                "                   settings named after SERVICE\n"
                "  --help           show this help\n"
                "\n"
                "Exit status: 0 success, 1 entry not found, 4 access denied, 7 other error,\n"
                "2 usage error. On failure the reason is printed to standard error.\n");
}

int usageError(const QString &why)
{
    QTextStream err(stderr);
    err << "arcavel: " << why << "\n\n" << usage();
    return UsageError;
}

// Terminal state to restore if the user interrupts the prompt.
termios g_savedTerminal;
volatile sig_atomic_t g_echoOff = 0;

void restoreTerminalAndExit(int signal)
{
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    _exit(128 + signal);
}

QByteArray promptWithoutEcho()
{
    QByteArray secret;
    fputs(qPrintable(text("Secret: ")), stderr);
    fflush(stderr);

    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        std::signal(SIGINT, restoreTerminalAndExit);
        std::signal(SIGTERM, restoreTerminalAndExit);
        std::signal(SIGHUP, restoreTerminalAndExit);
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0)
            g_echoOff = 1;
    }
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        secret.append(static_cast<char>(c));
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    fputc('\n', stderr);
    return secret;
}

QByteArray readSecret(bool binary)
{
    if (isatty(STDIN_FILENO))
        return promptWithoutEcho();

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QByteArray();
    QByteArray secret = in.readAll();
    if (!binary) {
        if (secret.endsWith("\r\n"))
            secret.chop(2);
        else if (secret.endsWith('\n'))
            secret.chop(1);
    }
    return secret;
}

bool writeAll(const QByteArray &bytes)
{
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return false;
    return out.write(bytes) == bytes.size() && out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    bool binary = false;
    QString settingsFile;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            QTextStream(stdout) << usage();
            return 0;
        } else if (arg == QLatin1String("--binary")) {
            binary = true;
        } else if (arg == QLatin1String("--settings")) {
            if (++i == args.size())
                return usageError(text("--settings needs a file name"));
            settingsFile = args.at(i);
        } else if (arg.startsWith(QLatin1String("--settings="))) {
            settingsFile = arg.mid(int(qstrlen("--settings=")));
            if (settingsFile.isEmpty())
                return usageError(text("--settings needs a file name"));
        } else if (arg == QLatin1String("--")) {
            positional += args.mid(i + 1);
            break;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return usageError(text("unknown option %1").arg(arg));
        } else {
            positional += arg;
        }
    }
    if (positional.size() != 3)
        return usageError(text("expected a command, a service and a key"));

    const QString command = positional.at(0);
    const QString service = positional.at(1);
    const QString key = positional.at(2);

    Arcavel::Job *job = nullptr;
    Arcavel::ReadPasswordJob *readJob = nullptr;
    QByteArray secret;
    if (command == QLatin1String("write")) {
        secret = readSecret(binary);
        auto *writeJob = new Arcavel::WritePasswordJob(service, &app);
        if (binary)
            writeJob->setBinaryData(secret);
        else
            writeJob->setTextData(QString::fromUtf8(secret));
        job = writeJob;
    } else if (command == QLatin1String("read")) {
        job = readJob = new Arcavel::ReadPasswordJob(service, &app);
    } else if (command == QLatin1String("delete")) {
        job = new Arcavel::DeletePasswordJob(service, &app);
    } else {
        return usageError(text("unknown command %1").arg(command));
    }

    QScopedPointer<QSettings> settings;
    if (!settingsFile.isEmpty()) {
        settings.reset(new QSettings(settingsFile, QSettings::IniFormat));
        job->setSettings(settings.data());
    }
    job->setKey(key);
    job->setAutoDelete(false);

    int status = 0;
    QObject::connect(job, &Arcavel::Job::finished, &app, [&](Arcavel::Job *done) {
        status = int(done->error());
        if (done->error() != Arcavel::NoError) {
            QTextStream(stderr) << "arcavel: " << done->errorString() << '\n';
        } else if (readJob) {
            QByteArray out = binary ? readJob->binaryData() : readJob->textData().toUtf8();
            if (!binary)
                out.append('\n');
            if (!writeAll(out))
                status = int(Arcavel::OtherError);
        }
        app.exit(0);
    });
    job->start();
    app.exec();

    delete job;
    return status;
}
