// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "commandline.h"

#include <arcavel/arcavel_version.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace ArcavelTool {

namespace {

// The message for arguments the parser rejected, in the tool's own words where it has them.
QString parseError(const QCommandLineParser &parser, const QStringList &arguments)
{
    // Checked first, so an unknown option is what gets reported even when the arguments have a
    // second mistake.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString &name = unknown.first();
        // The parser hands names back without their dashes, so the dashes are rebuilt from the
        // length: "frob" is shown as --frob and "x" as -x. A single dash followed by several
        // letters is read as that many short options, so -xyz is reported as -x. The parentheses
        // make the whole name one argument of %1.
        return QCoreApplication::translate("arcavel", "unknown option %1")
                .arg((name.size() == 1 ? QLatin1String("-") : QLatin1String("--")) + name);
    }
    // Only a trailing --settings lacks a value, since the parser takes whatever follows it as the
    // file name, even another option. last() needs a non-empty list, which parseCommandLine
    // ensures before it parses.
    if (arguments.last() == QLatin1String("--settings"))
        return QCoreApplication::translate("arcavel", "--settings needs a file name");
    // What remains is left to Qt's own wording, for example a value given to a plain flag, as in
    // --force=yes.
    return parser.errorText();
}

// Builds a fresh result with just the action and the reason, so whatever the caller had already
// filled in is dropped and the other fields keep their defaults.
CommandLine usageError(const QString &why)
{
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = why;
    return line;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption helpOption(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption binaryOption(QStringLiteral("binary"));
    // The value name is what makes this option take an argument; the options declared without one
    // are plain flags. The description stays empty because usage() carries the help text.
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QString(),
                                            QStringLiteral("FILE"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"));
    const QCommandLineOption versionOption(QStringLiteral("version"));
    const QCommandLineOption longOption(QStringLiteral("long"));
    const QCommandLineOption checkOption(QStringLiteral("check-key-pairs"));
    const QCommandLineOption forceOption(QStringLiteral("force"));
    parser.addOptions({helpOption, binaryOption, settingsOption, verboseOption, versionOption,
                       longOption, checkOption, forceOption});

    // Even the program's name is missing here. This has to come before parse(), which expects at
    // least that name, and before parseError, which looks at the last argument.
    if (arguments.isEmpty())
        return usageError(
                QCoreApplication::translate("arcavel", "expected a command, a service and a key"));
    // parse() only reports failure, where process() would print a message and end the program
    // itself. Options may stand anywhere among the words, and "--" ends them: read SERVICE -- -k
    // gives the key "-k".
    if (!parser.parse(arguments))
        return usageError(parseError(parser, arguments));

    CommandLine line;
    // Tested before the words are counted, so --help works with any command or none and wins over
    // --version. An unknown option beside it is still an error, because parsing has failed by
    // then.
    if (parser.isSet(helpOption)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(versionOption)) {
        if (!positional.isEmpty())
            return usageError(
                    QCoreApplication::translate("arcavel", "--version takes no arguments"));
        line.action = CommandLine::Action::Version;
        return line;
    }
    // Reached when there are only options, such as --verbose alone; at(0) below relies on this
    // check.
    if (positional.isEmpty())
        return usageError(
                QCoreApplication::translate("arcavel", "expected a command, a service and a key"));
    // The program's name is not among these words, so the command is at 0, the service at 1 and
    // the key at 2. The comparison is case-sensitive: "Read" is an unknown command.
    const QString &command = positional.at(0);
    if (command == QLatin1String("write"))
        line.command = Command::Write;
    else if (command == QLatin1String("read"))
        line.command = Command::Read;
    else if (command == QLatin1String("delete"))
        line.command = Command::Delete;
    else if (command == QLatin1String("list"))
        line.command = Command::List;
    else if (command == QLatin1String("delete-all"))
        line.command = Command::DeleteAll;
    else
        return usageError(
                QCoreApplication::translate("arcavel", "unknown command %1").arg(command));
    // The commands on all entries of a service take no key.
    const bool allEntries = line.command == Command::List || line.command == Command::DeleteAll;
    // The command counts as one of the two. A third word is refused rather than ignored:
    // delete-all SERVICE KEY probably means one entry, and dropping the key would remove them all.
    if (allEntries && positional.size() != 2)
        return usageError(
                QCoreApplication::translate("arcavel", "%1 expects a service and nothing else")
                        .arg(command));
    // Together with the check above, this makes at(1) and at(2) valid below. Only the number of
    // words matters, so an empty string passes as a service or key.
    if (!allEntries && positional.size() != 3)
        return usageError(
                QCoreApplication::translate("arcavel", "expected a command, a service and a key"));
    line.service = positional.at(1);
    if (!allEntries)
        line.key = positional.at(2);
    // Flags are copied whatever the command is: read with --long is accepted, and the flag then
    // has no effect.
    line.longListing = parser.isSet(longOption);
    line.checkKeyPairs = parser.isSet(checkOption);
    line.force = parser.isSet(forceOption);
    line.binary = parser.isSet(binaryOption);
    line.verbose = parser.isSet(verboseOption);
    // If the option is repeated, the last value counts; without it the value is empty.
    line.settingsFile = parser.value(settingsOption);
    // Catches --settings= and an empty quoted argument, which the parser accepts. An empty
    // settingsFile means the settings named after the service, so letting it through would
    // silently use a different file from the one asked for.
    if (parser.isSet(settingsOption) && line.settingsFile.isEmpty())
        return usageError(QCoreApplication::translate("arcavel", "--settings needs a file name"));
    // Set last, so that Run is returned only once every check has passed.
    line.action = CommandLine::Action::Run;
    return line;
}

QString toolName()
{
    return QStringLiteral(ARCAVEL_TOOL_NAME);
}

QString usage()
{
    // The whole text is a single translation key: changing any character of it means the existing
    // translations no longer match and the English is shown. One arg() call fills every %1.
    return QCoreApplication::translate(
                   "arcavel",
                   "Usage: %1 [--binary] [--settings FILE] [--verbose] write|read|delete SERVICE "
                   "KEY\n"
                   "       %1 [--settings FILE] [--verbose] [--long] [--check-key-pairs] list "
                   "SERVICE\n"
                   "       %1 [--settings FILE] [--verbose] [--force] delete-all SERVICE\n"
                   "       %1 --help | --version\n"
                   "\n"
                   "  write   store the secret read from standard input under SERVICE and KEY\n"
                   "          (on a terminal it is asked for without echo; otherwise all of\n"
                   "          standard input is taken, less one trailing newline unless --binary\n"
                   "          is given)\n"
                   "  read    print the secret stored under SERVICE and KEY to standard output\n"
                   "          (a text entry followed by a newline unless --binary is given, an\n"
                   "          entry stored with --binary as its bytes alone; an entry that is\n"
                   "          not valid UTF-8 is printed only with --binary)\n"
                   "  delete  remove the secret stored under SERVICE and KEY (no error if\n"
                   "          there is none)\n"
                   "  list    print the key of every entry of SERVICE, one a line, sorted\n"
                   "          (a backslash as \\\\, a newline as \\n, a tab as \\t, a carriage\n"
                   "          return as \\r, other control characters as \\xHH)\n"
                   "  delete-all\n"
                   "          remove every entry of SERVICE (at a terminal it asks first)\n"
                   "\n"
                   "Without --settings the encrypted entry is kept in ~/.config/SERVICE.conf\n"
                   "($XDG_CONFIG_HOME/SERVICE.conf), the file in which Qt applications of the\n"
                   "organisation SERVICE keep their settings too: choose another with\n"
                   "--settings.\n"
                   "\n"
                   "Options:\n"
                   "  --binary         store or print the bytes exactly as they are\n"
                   "  --settings FILE  keep the encrypted entry in this INI file instead of the\n"
                   "                   settings named after SERVICE\n"
                   "  --long           list: each key, a tab and its kind (text or binary)\n"
                   "  --check-key-pairs\n"
                   "                   list: also ask the key store for each entry's key pair;\n"
                   "                   with --long a missing one adds a tab and \"missing key\n"
                   "                   pair\"\n"
                   "  --force          delete-all: do not ask (needed without a terminal)\n"
                   "  --verbose        also show the library's log (such as the descriptions of\n"
                   "                   Java exceptions) and the Java VM's own messages on\n"
                   "                   standard error\n"
                   "  -h, --help       show this help\n"
                   "  --version        show the version of the tool, of the Qt it was built\n"
                   "                   with and of the Qt it runs with\n"
                   "\n"
                   "Exit status: 0 success, 1 entry not found, 4 access denied, 7 other error,\n"
                   "2 usage error or refused input. On failure the reason is printed to\n"
                   "standard error.\n")
            .arg(toolName());
}

QString version()
{
    // QT_VERSION_STR is fixed at compile time while qVersion() asks the loaded library, so the two
    // can differ. The first line is not translated.
    return toolName() + QLatin1Char(' ') + QLatin1String(ARCAVEL_VERSION_STRING) + QLatin1Char('\n')
            + QCoreApplication::translate("arcavel", "Built with Qt %1, running with Qt %2.")
                      .arg(QLatin1String(QT_VERSION_STR), QLatin1String(qVersion()))
            + QLatin1Char('\n');
}

} // namespace ArcavelTool
