// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_TOOL_COMMANDLINE_H
#define ARCAVEL_TOOL_COMMANDLINE_H

#include <QString>
#include <QStringList>

namespace ArcavelTool {

enum class Command { Write, Read, Delete };

// What the command line asks for. Parsing runs no job and touches nothing outside the
// arguments, so that it can be tested and fuzzed on its own.
struct CommandLine
{
    enum class Action {
        Run, // run `command` on `service` and `key`
        Help, // print usage()
        Version, // print version()
        UsageError // print `error` and usage(), exit with UsageError
    };
    Action action = Action::UsageError;
    QString error; // for UsageError: why, translated
    Command command = Command::Read;
    QString service;
    QString key;
    QString settingsFile; // empty: the settings named after the service
    bool binary = false;
    bool verbose = false;
};

// Exit status of a usage error and of input the tool refuses.
constexpr int UsageError = 2;

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments);

// The name the tool was installed under: arcavel, or arcavel-qt6 for the Qt 6 build.
QString toolName();
// The usage text --help prints, translated.
QString usage();
// What --version prints: the tool's version (the library's) and the Qt it was built with and
// runs with.
QString version();

} // namespace ArcavelTool

#endif // ARCAVEL_TOOL_COMMANDLINE_H
