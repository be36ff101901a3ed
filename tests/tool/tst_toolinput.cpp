// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// What the tool makes of its command line and of the bytes it reads, without running a job:
// the edges that a whole tool process would take a second each to show.

#include "commandline.h"
#include "secretinput.h"

#include <QtTest>

using namespace ArcavelTool;

// Calls the tool's two parsing functions directly and compares what they return with tables of
// cases. secretFromInput() turns raw bytes, their source and the binary flag into a kind and the
// bytes to store; parseCommandLine() turns an argument list into an action with its names or an
// error message. Qt Test runs each test once for every row of the function with the same name and
// _data. The declarations here let the enums travel as column types, and stand outside any
// namespace because the macro requires it.
Q_DECLARE_METATYPE(ArcavelTool::Secret::Kind)
Q_DECLARE_METATYPE(ArcavelTool::InputSource)
Q_DECLARE_METATYPE(ArcavelTool::CommandLine::Action)
Q_DECLARE_METATYPE(ArcavelTool::Command)

class ToolInputTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secretFromInput_data();
    void secretFromInput();
    void commandLine_data();
    void commandLine();
};

void ToolInputTest::secretFromInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<InputSource>("source");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<Secret::Kind>("kind");
    // The bytes expected back; for the refused kinds these are the input bytes, less any dropped
    // line end.
    QTest::addColumn<QByteArray>("stored");

    const auto stream = InputSource::Stream;
    const auto terminal = InputSource::Terminal;
    using K = Secret::Kind;
    // At most one line end goes: "pw\n\n" keeps its first newline.
    QTest::newRow("one newline dropped")
            << QByteArray("pw\n\n") << stream << false << K::Text << QByteArray("pw\n");
    // CR and LF count as one line end here, while the next row shows that a CR without LF is data.
    QTest::newRow("CRLF dropped") << QByteArray("pw\r\n") << stream << false << K::Text
                                  << QByteArray("pw");
    QTest::newRow("lone CR kept") << QByteArray("pw\r") << stream << false << K::Text
                                  << QByteArray("pw\r");
    // Nothing is left after the drop, and the result is still Text, not an error kind.
    QTest::newRow("only a newline")
            << QByteArray("\n") << stream << false << K::Text << QByteArray("");
    QTest::newRow("binary keeps the line end")
            << QByteArray("pw\r\n") << stream << true << K::Binary << QByteArray("pw\r\n");
    // The explicit length is needed because the NUL would otherwise end the literal after one
    // byte.
    QTest::newRow("binary takes any byte")
            << QByteArray("\xff\0", 2) << stream << true << K::Binary << QByteArray("\xff\0", 2);
    // The typed line's own end is not part of it: what is left of the line stays.
    QTest::newRow("terminal keeps a CR")
            << QByteArray("pw\r") << terminal << false << K::Text << QByteArray("pw\r");
    // The check comes after the line end is dropped, and sees every byte before it.
    QTest::newRow("cut sequence before the newline")
            << QByteArray("pw\xe2\x82\n") << stream << false << K::NotUtf8
            << QByteArray("pw\xe2\x82");
    // Four bytes go in and three come out: a NUL neither ends the text nor makes it binary.
    QTest::newRow("NUL is text") << QByteArray("a\0b\n", 4) << stream << false << K::Text
                                 << QByteArray("a\0b", 3);

    const QByteArray limit(MaxPayload, 'x');
    // MaxPayload + 2 bytes go in and MaxPayload come out: the line end must not push a secret of
    // the largest size over the limit.
    QTest::newRow("limit and CRLF is text") << limit + "\r\n"
                                            << stream << false << K::Text << limit;
    // Not valid UTF-8, but too large comes first: the job's own message says so.
    const QByteArray tooLarge = QByteArray(MaxInput - 1, 'x') + '\xff';
    // The input is exactly MaxInput bytes: MaxInput - 1 letters and one \xff, which no valid UTF-8
    // contains.
    QTest::newRow("too large before the UTF-8 check")
            << tooLarge << stream << false << K::TooLarge << tooLarge;
    QTest::newRow("too large at the terminal")
            << tooLarge << terminal << false << K::TooLarge << tooLarge;
    // The other side of the same boundary: MaxInput bytes are refused, one fewer is accepted.
    QTest::newRow("one byte short of too large") << QByteArray(MaxInput - 1, 'x') << stream << true
                                                 << K::Binary << QByteArray(MaxInput - 1, 'x');
}

void ToolInputTest::secretFromInput()
{
    QFETCH(QByteArray, input);
    QFETCH(InputSource, source);
    QFETCH(bool, binary);
    QFETCH(Secret::Kind, kind);
    QFETCH(QByteArray, stored);

    // The qualification is needed: inside this class the plain name finds the test method, which
    // hides the function under test.
    const Secret secret = ArcavelTool::secretFromInput(input, source, binary);
    QCOMPARE(secret.kind, kind);
    // Sizes first, then a plain comparison: a mismatch in a very large input reports two numbers
    // instead of dumping the bytes.
    QCOMPARE(secret.bytes.size(), stored.size());
    QVERIFY(secret.bytes == stored);
}

void ToolInputTest::commandLine_data()
{
    // Without the program name, which commandLine() puts in front.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    // Compared for Run only; in the other rows Command::Read just fills the column.
    QTest::addColumn<Command>("command");
    // For Run: service, key and settings file; for UsageError: the message.
    QTest::addColumn<QStringList>("details");

    using A = CommandLine::Action;
    // The empty third string means that no --settings was given.
    QTest::newRow("write") << QStringList {"write", "svc", "k"} << A::Run << Command::Write
                           << QStringList {"svc", "k", ""};
    // Options and their values are taken out wherever they stand; read, svc and k keep their order
    // as command, service and key.
    QTest::newRow("options anywhere")
            << QStringList {"read", "--settings", "f.ini", "svc", "--binary", "k"} << A::Run
            << Command::Read << QStringList {"svc", "k", "f.ini"};
    // After -- nothing is an option, so --help becomes the service and - the key.
    QTest::newRow("names after --") << QStringList {"--", "delete", "--help", "-"} << A::Run
                                    << Command::Delete << QStringList {"--help", "-", ""};
    // The key is missing here, but -h comes before the count of names.
    QTest::newRow("help wins") << QStringList {"read", "-h", "x"} << A::Help << Command::Read
                               << QStringList();
    QTest::newRow("version") << QStringList {"--version"} << A::Version << Command::Read
                             << QStringList();
    // Stricter than help: one extra argument turns --version into a usage error.
    QTest::newRow("version with an argument")
            << QStringList {"--version", "foo"} << A::UsageError << Command::Read
            << QStringList {"--version takes no arguments"};
    QTest::newRow("too few") << QStringList {"read", "svc"} << A::UsageError << Command::Read
                             << QStringList {"expected a command, a service and a key"};
    QTest::newRow("unknown command") << QStringList {"show", "svc", "k"} << A::UsageError
                                     << Command::Read << QStringList {"unknown command show"};
    QTest::newRow("unknown option") << QStringList {"read", "-x", "svc", "k"} << A::UsageError
                                    << Command::Read << QStringList {"unknown option -x"};
    QTest::newRow("--settings last")
            << QStringList {"read", "svc", "k", "--settings"} << A::UsageError << Command::Read
            << QStringList {"--settings needs a file name"};
    // An empty value after the equals sign gets the same message as a missing one.
    QTest::newRow("--settings empty")
            << QStringList {"read", "svc", "k", "--settings="} << A::UsageError << Command::Read
            << QStringList {"--settings needs a file name"};
}

void ToolInputTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(Command, command);
    QFETCH(QStringList, details);

    // The parser expects the program name as the first element, as in a process's own argument
    // list.
    const CommandLine line = parseCommandLine(QStringList {QStringLiteral("arcavel")} + arguments);
    QCOMPARE(line.action, action);
    if (action == CommandLine::Action::UsageError) {
        // Every UsageError row must give a message, since first() needs a list that is not empty.
        QCOMPARE(line.error, details.first());
        return;
    }
    // For Help and Version the action is all that is compared.
    if (action != CommandLine::Action::Run)
        return;
    QCOMPARE(line.command, command);
    // The order must match the details column. The round parentheses keep the preprocessor from
    // splitting the list at its commas into further macro arguments.
    QCOMPARE(QStringList({line.service, line.key, line.settingsFile}), details);
}

QTEST_GUILESS_MAIN(ToolInputTest)
#include "tst_toolinput.moc"
