// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// arcavel: store, read and delete secrets from the command line, list a service's entries and
// remove them all.
//
// The secret never travels on the command line (it would end up in shell history and process
// lists): `write` takes it from standard input, `read` prints it to standard output.

#include "commandline.h"
#include "entrylisting.h"
#include "secretinput.h"
#include "secretreader.h"
#include "vmoutput.h"

#include <arcavel/arcavel.h>

#include <arcavelhostvm.h>

#include "jobs/readkind_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace ArcavelTool;

namespace {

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

// Why the command cannot run in this process as it stands, checked before any secret is read
// or job made; null when it can.
QString refusalBeforeJob(const CommandLine &line)
{
    if (!line.settingsFile.isEmpty() && !isRegularOrAbsent(line.settingsFile))
        return QCoreApplication::translate(
                       "arcavel",
                       "%1 is not a regular file; --settings needs a regular file or "
                       "the name of a file that does not exist yet")
                .arg(line.settingsFile);
    if (line.command == Command::Write && closedAtStart(STDIN_FILENO))
        return QCoreApplication::translate("arcavel",
                                           "standard input is closed; write takes the secret from "
                                           "standard input");
    if (line.command == Command::Read && closedAtStart(STDOUT_FILENO))
        return QCoreApplication::translate("arcavel",
                                           "standard output is closed; read prints the secret to "
                                           "standard output");
    if (line.command == Command::List && closedAtStart(STDOUT_FILENO))
        return QCoreApplication::translate("arcavel",
                                           "standard output is closed; list prints the keys to "
                                           "standard output");
    // Nobody to ask: removing everything takes an explicit --force.
    if (line.command == Command::DeleteAll && !line.force && !isatty(STDIN_FILENO))
        return QCoreApplication::translate("arcavel",
                                           "standard input is not a terminal to ask at; delete-all "
                                           "needs --force there");
    return QString();
}

// The job the command line asks for, ready to start; for a write the secret is read here.
// Null, with the reason in `refusal`, when the input is refused.
std::unique_ptr<Arcavel::Job> makeJob(const CommandLine &line, QString *refusal)
{
    std::unique_ptr<Arcavel::Job> job;
    switch (line.command) {
    case Command::Write: {
        QByteArray input;
        InputSource source = InputSource::Stream;
        if (!readSecret(&input, &source)) {
            *refusal = QCoreApplication::translate(
                    "arcavel", "could not read the secret from standard input; nothing was stored");
            return nullptr;
        }
        const Secret secret = secretFromInput(input, source, line.binary);
        if (secret.kind == Secret::Kind::NotUtf8) {
            *refusal = QCoreApplication::translate(
                    "arcavel", "the secret is not valid UTF-8; use --binary to store it as bytes");
            return nullptr;
        }
        auto write = std::make_unique<Arcavel::WritePasswordJob>(line.service);
        switch (secret.kind) {
        case Secret::Kind::NotUtf8:
        case Secret::Kind::Text:
            write->setTextData(QString::fromUtf8(secret.bytes.constData(), secret.bytes.size()));
            break;
        case Secret::Kind::Binary:
        case Secret::Kind::TooLarge:
            write->setBinaryData(secret.bytes);
            break;
        }
        job = std::move(write);
        break;
    }
    case Command::Read:
        job = std::make_unique<Arcavel::ReadPasswordJob>(line.service);
        break;
    case Command::Delete:
        job = std::make_unique<Arcavel::DeletePasswordJob>(line.service);
        break;
    case Command::List: {
        auto list = std::make_unique<Arcavel::ListEntriesJob>(line.service);
        list->setKeyPairCheckEnabled(line.checkKeyPairs);
        job = std::move(list);
        break;
    }
    case Command::DeleteAll:
        job = std::make_unique<Arcavel::DeleteAllEntriesJob>(line.service);
        break;
    }
    job->setKey(line.key);
    job->setAutoDelete(false);
    return job;
}

// Prints what the finished job has to say; returns the exit status.
int printOutcome(const Arcavel::Job &job, const CommandLine &line, const VmOutputWithheld *withheld)
{
    if (job.error() == Arcavel::EntryNotFound) {
        // The library's message names neither; the user may have mistyped one.
        printError(QCoreApplication::translate("arcavel",
                                               "Entry not found: key \"%1\" of service \"%2\"")
                           .arg(job.key(), job.service()));
        return int(job.error());
    }
    if (job.error() != Arcavel::NoError) {
        printError(job.errorString());
        if (withheld && withheld->anything())
            printError(QCoreApplication::translate(
                    "arcavel", "run again with --verbose to see the Java VM's messages"));
        return int(job.error());
    }
    if (line.command == Command::List) {
        QString listing;
        for (const Arcavel::EntryInfo &entry :
             static_cast<const Arcavel::ListEntriesJob &>(job).entries())
            listing += listingLine(entry.key(), entry.kind() == Arcavel::EntryInfo::Binary,
                                   entry.keyPairState() == Arcavel::EntryInfo::KeyPairMissing,
                                   line.longListing);
        if (!writeToStandardOutput(listing.toUtf8())) {
            printError(QCoreApplication::translate("arcavel",
                                                   "could not write the list to standard output"));
            return OtherError;
        }
        return 0;
    }
    if (line.command != Command::Read)
        return 0;
    // The stored bytes, never decoded: textData() would end at a NUL byte and put U+FFFD in the
    // place of bytes that are not UTF-8. Without --binary only UTF-8 is printed; a line end is
    // added to text alone, since bytes that happen to be UTF-8 would come back changed.
    const auto &read = static_cast<const Arcavel::ReadPasswordJob &>(job);
    QByteArray out = read.binaryData();
    if (!line.binary) {
        if (!isValidUtf8(out)) {
            printError(QCoreApplication::translate(
                    "arcavel",
                    "the entry is not valid UTF-8 text; use --binary to print its bytes as they "
                    "are"));
            return UsageError;
        }
        if (!Arcavel::storedAsBinary(read))
            out.append('\n');
    }
    if (!writeToStandardOutput(out)) {
        printError(QCoreApplication::translate("arcavel",
                                               "could not write the secret to standard output"));
        return OtherError;
    }
    return 0;
}

// Runs the job to its end in the application's event loop; returns the exit status.
int runJob(QCoreApplication &app, Arcavel::Job *job, const CommandLine &line)
{
    // Only while the job runs: the settings object must outlive it.
    std::unique_ptr<QSettings> settings;
    if (!line.settingsFile.isEmpty()) {
        settings = std::make_unique<QSettings>(line.settingsFile, QSettings::IniFormat);
        job->setSettings(settings.get());
    }

    std::unique_ptr<VmOutputWithheld> withheld;
    if (line.verbose) {
        // All of the library's log, its debug messages (the Java stack traces) too; the
        // user's QT_LOGGING_RULES still decide.
        QLoggingCategory::setFilterRules(QStringLiteral("arcavel.debug=true\n"
                                                        "arcavel.*.debug=true"));
    } else {
        withheld = std::make_unique<VmOutputWithheld>();
    }

    int status = 0;
    QObject::connect(job, &Arcavel::Job::finished, &app, [&](Arcavel::Job *done) {
        if (withheld)
            withheld->restore();
        status = printOutcome(*done, line, withheld.get());
        app.exit(0);
    });
    job->start();
    app.exec();
    return status;
}

// delete-all at a terminal, without --force: lists the entries and asks. -1 when the removal is
// to go on; otherwise the exit status (the list's failure, or 0: nothing to remove, or the
// answer was no).
int confirmDeleteAll(QCoreApplication &app, const CommandLine &line)
{
    Arcavel::ListEntriesJob list(line.service);
    list.setAutoDelete(false);
    int count = 0;
    QObject::connect(&list, &Arcavel::Job::finished, &app,
                     [&count, &list] { count = int(list.entries().size()); });
    // Run as delete-all's: a failure is reported as the removal's would be, a success prints
    // nothing.
    const int status = runJob(app, &list, line);
    if (status != 0 || count == 0)
        return status;
    std::fputs(qPrintable(deleteAllQuestion(count, line.service)), stderr);
    std::fflush(stderr);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        std::fputc('\n', stderr);
    return isYes(QString::fromLocal8Bit(answer)) ? -1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The library installs the translation for the user's locale (LANGUAGE, LC_ALL,
    // LC_MESSAGES, LANG), which holds the tool's texts too.
    QCoreApplication app(argc, argv);

    const CommandLine line = parseCommandLine(app.arguments());
    switch (line.action) {
    case CommandLine::Action::Help:
        QTextStream(stdout) << usage();
        return 0;
    case CommandLine::Action::Version:
        QTextStream(stdout) << version();
        return 0;
    case CommandLine::Action::UsageError:
        return usageError(line.error);
    case CommandLine::Action::Run:
        break;
    }

    QString refusal = refusalBeforeJob(line);
    std::unique_ptr<Arcavel::Job> job;
    if (refusal.isNull())
        job = makeJob(line, &refusal);
    if (!job) {
        // Input the tool will not take (no usage text: the command line was right).
        printError(refusal);
        return UsageError;
    }
    if (line.command == Command::DeleteAll && !line.force) {
        const int status = confirmDeleteAll(app, line);
        if (status >= 0)
            return status;
    }
    return runJob(app, job.get(), line);
}
