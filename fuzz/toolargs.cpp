// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The tool's command line, as parseCommandLine() takes it from QCoreApplication::arguments().
//
// Input: the arguments after the program's name, each ended by a NUL byte (as no argument can
// hold one), decoded as the application decodes them.

#include "commandline.h"
#include "fuzzcheck.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {

using ArcavelTool::CommandLine;

QStringList arguments(const uint8_t *data, size_t size)
{
    QStringList list {QStringLiteral("arcavel")};
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QList<QByteArray> parts = bytes.split('\0');
    for (int i = 0; i < parts.size(); ++i) {
        // The piece after the last NUL is no argument unless it is all there is.
        if (i == parts.size() - 1 && parts.size() > 1 && parts.at(i).isEmpty())
            break;
        list << QString::fromLocal8Bit(parts.at(i));
    }
    return list;
}

bool same(const CommandLine &a, const CommandLine &b)
{
    return a.action == b.action && a.error == b.error && a.command == b.command
            && a.service == b.service && a.key == b.key && a.settingsFile == b.settingsFile
            && a.binary == b.binary && a.verbose == b.verbose;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The messages are translated: an application object, as the tool has.
    new QCoreApplication(*argc, *argv);
    FUZZ_CHECK(!ArcavelTool::usage().isEmpty() && !ArcavelTool::version().isEmpty());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList args = arguments(data, size);
    const CommandLine line = ArcavelTool::parseCommandLine(args);
    FUZZ_CHECK(same(line, ArcavelTool::parseCommandLine(args)));

    switch (line.action) {
    case CommandLine::Action::UsageError:
        FUZZ_CHECK(!line.error.isEmpty());
        break;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        // Only an option asks for either.
        FUZZ_CHECK(std::any_of(args.begin() + 1, args.end(), [](const QString &argument) {
            return argument.startsWith(QLatin1Char('-')) && argument.size() > 1;
        }));
        break;
    case CommandLine::Action::Run: {
        // Service and key are arguments of their own, whole, after the command word.
        const QString word = line.command == ArcavelTool::Command::Write ? QStringLiteral("write")
                : line.command == ArcavelTool::Command::Read             ? QStringLiteral("read")
                                                                         : QStringLiteral("delete");
        const int at = args.indexOf(word, 1);
        FUZZ_CHECK(at > 0);
        FUZZ_CHECK(args.indexOf(line.service, at + 1) > at);
        FUZZ_CHECK(args.lastIndexOf(line.key) > at);
        // A settings file is named by an argument of its own or after "--settings=".
        if (!line.settingsFile.isEmpty())
            FUZZ_CHECK(args.contains(line.settingsFile)
                       || args.contains(QLatin1String("--settings=") + line.settingsFile));
        break;
    }
    }
    return 0;
}
