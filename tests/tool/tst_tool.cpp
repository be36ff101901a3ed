// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The command-line tool, run as a real process per step, so that what one process stores is
// read by the next: the settings file and the host key store live in a temporary directory.

#include "testskip.h"
#include "toolprocess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

class ToolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundTripAcrossProcesses_data();
    void roundTripAcrossProcesses();
    void largeSecrets_data();
    void largeSecrets();
    void storesCiphertextOnly();
    void perServiceSettingsByDefault();
    void emptyServiceRefused_data();
    void emptyServiceRefused();
    void readAsTextGivesStoredBytes_data();
    void readAsTextGivesStoredBytes();
    void argumentSyntax_data();
    void argumentSyntax();
    void exitStatus_data();
    void exitStatus();
    void settingsAccessError();
    void settingsNotARegularFile_data();
    void settingsNotARegularFile();
    void closedStandardStream_data();
    void closedStandardStream();
    void unreadableInput_data();
    void unreadableInput();
    void inputReadNoFurtherThanTheLimit_data();
    void inputReadNoFurtherThanTheLimit();
    void outputErrorIsReported_data();
    void outputErrorIsReported();
    void textModeRefusesInvalidUtf8_data();
    void textModeRefusesInvalidUtf8();
    void javaDescriptionsOnlyWhenVerbose_data();
    void javaDescriptionsOnlyWhenVerbose();
    void libraryMessagesAlwaysShown();
    void help_data();
    void help();
    void version();
    void manualPage();
    void terminalPromptDoesNotEcho();
    void terminalEchoOffBeforePrompt();
    void crashLeavesNoCoreAndPrivateReport();
    void signalAtPromptRestoresEcho_data();
    void signalAtPromptRestoresEcho();
    void stopAtPromptRestoresEcho();
    void noAttach_data();
    void noAttach();
    void classDataArchive();

private:
    using Result = ToolResult;
    // redirection: a shell redirection applied to the tool, such as "<&-" (stdin closed).
    Result run(const QStringList &arguments, const QByteArray &input = QByteArray(),
               const QString &redirection = QString())
    {
        return m_tool->run(arguments, input, redirection);
    }
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("secrets.ini")); }
    // Stores "earlier" under svc/k in settingsFile(), for the refusals to leave alone.
    void storeEarlier();
    void expectEarlier();
    // At the tool's prompt on the terminal master: types the secret "typed-secret" (stored
    // under svc/typed), checks that it is not echoed, and waits for child.
    void typeAtPrompt(int master, pid_t child);
    // Starts the tool with arguments on a new pseudo-terminal (its master in *master) and waits
    // for its prompt, with echo off.
    void startAtPrompt(const QStringList &arguments, int *master, pid_t *tool);

    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<Tool> m_tool;
};

void ToolTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_tool.reset(new Tool(m_dir->filePath(QStringLiteral("keystore")),
                          m_dir->filePath(QStringLiteral("config"))));
}

// In text mode a write drops one trailing newline and a read prints one, so "x" and "x\n" both
// come back as "x\n". In binary mode neither happens, and input and expected are the same bytes.
void ToolTest::roundTripAcrossProcesses_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray text = QString::fromUtf8("pässwörd ✓ 秘密").toUtf8();
    QTest::newRow("text, trailing newline dropped")
            << QStringList() << QByteArray(text + '\n') << QByteArray(text + '\n');
    QTest::newRow("text, no newline") << QStringList() << text << QByteArray(text + '\n');
    // The edges of what UTF-8 allows, and a replacement character that was typed as such.
    const QByteArray edges("\x7f \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 "
                           "\xef\xbf\xbd \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf");
    QTest::newRow("text, edges of UTF-8") << QStringList() << edges << QByteArray(edges + '\n');
    QTest::newRow("text, leading byte-order mark dropped")
            << QStringList() << QByteArray("\xef\xbb\xbfpass") << QByteArray("pass\n");
    QByteArray bytes;
    // The multiplier 7 is odd, so the 245 values are distinct until the two assignments after the
    // loop: 3, 10, 17 and so on up to 255 at i = 36, then 6 at i = 37. Values of 128 and above
    // occur in an order that is not valid UTF-8, which text mode would refuse.
    for (int i = 0; i < 245; ++i)
        bytes.append(char((i * 7 + 3) % 256));
    // A NUL this early would cut the secret to ten bytes wherever it was handled as a C string,
    // and the newline right after it shows that input is not read as a single line.
    bytes[10] = '\0';
    bytes[11] = '\n';
    QTest::newRow("binary, exact bytes")
            << QStringList {QStringLiteral("--binary")} << bytes << bytes;
    // The counterpart of the first text row: here the newline belongs to the secret, and the read
    // must not add a second one.
    QTest::newRow("binary, newline kept")
            << QStringList {QStringLiteral("--binary")} << QByteArray("x\n") << QByteArray("x\n");
}

void ToolTest::roundTripAcrossProcesses()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const QStringList settings {QStringLiteral("--settings"), settingsFile()};
    const QStringList entry {QStringLiteral("mail"), QStringLiteral("alice")};

    Result write = run(options + settings + QStringList {QStringLiteral("write")} + entry, input);
    QCOMPARE(write.exitCode, 0);
    QVERIFY2(write.err.isEmpty(), write.err.constData());

    Result read = run(options + settings + QStringList {QStringLiteral("read")} + entry);
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out, expected);

    Result remove = run(settings + QStringList {QStringLiteral("delete")} + entry);
    QCOMPARE(remove.exitCode, 0);

    Result again = run(settings + QStringList {QStringLiteral("read")} + entry);
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.out.isEmpty());
    // Named, unlike the library's message: either may be mistyped.
    QCOMPARE(again.err,
             QByteArray("arcavel: Entry not found: key \"alice\" of service \"mail\"\n"));
}

// The limit is inclusive: 1 << 20, or 1048576 bytes, is stored, and one byte more is refused with
// status 7.
void ToolTest::largeSecrets_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("text, 2000 bytes") << false << 2000 << 0;
    QTest::newRow("binary, 1 MiB") << true << (1 << 20) << 0;
    QTest::newRow("binary, 1 MiB + 1") << true << (1 << 20) + 1 << 7;
}

// Past one RSA block, through standard input and output, up to the limit and not beyond.
void ToolTest::largeSecrets()
{
    QFETCH(bool, binary);
    QFETCH(int, size);
    QFETCH(int, exitCode);
    QByteArray secret(size, Qt::Uninitialized);
    // Text runs from '!' (33) to 'z' (122), so it is valid UTF-8 and has no newline that the write
    // would drop. For binary the i >> 8 term shifts the pattern from one 256-byte stretch to the
    // next: the byte at 0 is 0 and the byte at 256 is 1, so swapped or repeated stretches would
    // show.
    for (int i = 0; i < size; ++i)
        secret[i] = binary ? char((i * 131 + (i >> 8)) & 0xff) : char('!' + i % 90);
    const QStringList options = binary ? QStringList {QStringLiteral("--binary")} : QStringList();
    const QStringList settings {QStringLiteral("--settings"), settingsFile()};
    const QStringList entry {QStringLiteral("svc"), QStringLiteral("large")};

    const Result write
            = run(options + settings + QStringList {QStringLiteral("write")} + entry, secret);
    QCOMPARE(write.exitCode, exitCode);
    const Result read = run(options + settings + QStringList {QStringLiteral("read")} + entry);
    if (exitCode != 0) {
        QCOMPARE(write.err.trimmed(),
                 QByteArray("arcavel: The secret is too large: at most 1 MiB (1048576 bytes) "
                            "can be stored"));
        // The refused write must leave nothing behind, not even a truncated secret, so the read
        // finds no entry.
        QCOMPARE(read.exitCode, 1);
        return;
    }
    QVERIFY2(write.err.isEmpty(), write.err.constData());
    QCOMPARE(read.exitCode, 0);
    const QByteArray expected = binary ? secret : secret + '\n';
    // With the sizes compared first, a cut or padded secret is reported by its length. The
    // contents are then checked with QVERIFY, which only says whether they match.
    QCOMPARE(read.out.size(), expected.size());
    QVERIFY(read.out == expected);
}

void ToolTest::storesCiphertextOnly()
{
    const QByteArray secret("hunter2-correct-horse");
    QCOMPARE(run({QStringLiteral("--settings"), settingsFile(), QStringLiteral("write"),
                  QStringLiteral("svc"), QStringLiteral("k")},
                 secret)
                     .exitCode,
             0);

    // The secret holds only letters, digits and hyphens, which the INI format writes unescaped, so
    // if it were stored in the clear this search of the raw file would find it. The search of the
    // decoded value below covers the data once the file's escaping is undone.
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(secret));

    QSettings settings(settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("k/type")).toString(), QStringLiteral("Text"));
    const QByteArray data = settings.value(QStringLiteral("k/data")).toByteArray();
    QCOMPARE(data.size(), 256); // one RSA-2048 block
    QVERIFY(!data.contains(secret));
}

void ToolTest::perServiceSettingsByDefault()
{
    // Without --settings the entry goes to settings named after the service.
    QCOMPARE(run({QStringLiteral("write"), QStringLiteral("Acme"), QStringLiteral("k")}, "s1")
                     .exitCode,
             0);
    const QString file = m_dir->filePath(QStringLiteral("config/Acme.conf"));
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // Opened by its full path, since XDG_CONFIG_HOME is set for the tool's processes only and a
    // lookup by name in this process would go to the user's own configuration.
    QSettings settings(file, QSettings::NativeFormat);
    QCOMPARE(settings.value(QStringLiteral("k/type")).toString(), QStringLiteral("Text"));

    Result read = run({QStringLiteral("read"), QStringLiteral("Acme"), QStringLiteral("k")});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out, QByteArray("s1\n"));
    // Another service does not see it.
    QCOMPARE(run({QStringLiteral("read"), QStringLiteral("Other"), QStringLiteral("k")}).exitCode,
             1);
}

void ToolTest::emptyServiceRefused_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command : {"write", "read", "delete"})
        QTest::newRow(command) << command;
}

// Without --settings an empty service would be Qt's "Unknown Organization": refused with a
// message of its own, and nothing is created, neither settings nor a lock file.
void ToolTest::emptyServiceRefused()
{
    QFETCH(QString, command);
    const Result result = run({command, QString(), QStringLiteral("k")}, "secret");
    QCOMPARE(result.exitCode, 4);
    QCOMPARE(result.err,
             QByteArray("arcavel: Service name not usable for the default settings: it is "
                        "empty\n"));
    QVERIFY(result.out.isEmpty());
    const QDir config(m_dir->filePath(QStringLiteral("config")));
    QCOMPARE(config.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void ToolTest::readAsTextGivesStoredBytes_data()
{
    QTest::addColumn<bool>("storedAsBytes");
    QTest::addColumn<QByteArray>("stored");
    // What a read without --binary prints; null: refused.
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("bytes, not UTF-8") << true << QByteArray("\xff\xfe") << QByteArray();
    QTest::newRow("bytes, UTF-8 up to a cut sequence")
            << true << QByteArray("ok \xe2\x82") << QByteArray();
    // Bytes are printed as they are: a line end added would change them.
    QTest::newRow("bytes that are UTF-8")
            << true << QByteArray("t\xc3\xb6k") << QByteArray("t\xc3\xb6k");
    QTest::newRow("bytes that are UTF-8, ending in a newline")
            << true << QByteArray("x\n") << QByteArray("x\n");
    QTest::newRow("no bytes") << true << QByteArray("") << QByteArray("");
    QTest::newRow("text") << false << QByteArray("t\xc3\xb6k") << QByteArray("t\xc3\xb6k\n");
    // All of it: decoding as text would end at the NUL.
    QTest::newRow("text with a NUL byte")
            << false << QByteArray("a\0b", 3) << QByteArray("a\0b\n", 4);
}

// A read without --binary prints the stored bytes, with a newline for a text entry, or refuses
// with a hint when they are not UTF-8: never bytes changed by decoding or by the line end.
// With --binary every entry comes back as it was stored.
void ToolTest::readAsTextGivesStoredBytes()
{
    QFETCH(bool, storedAsBytes);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, printed);
    const QStringList settings {QStringLiteral("--settings"), settingsFile()};
    const QStringList entry {QStringLiteral("svc"), QStringLiteral("k")};
    const QStringList binary = storedAsBytes ? QStringList {QStringLiteral("--binary")}
                                             : QStringList();
    QCOMPARE(
            run(binary + settings + QStringList {QStringLiteral("write")} + entry, stored).exitCode,
            0);

    const Result read = run(settings + QStringList {QStringLiteral("read")} + entry);
    if (printed.isNull()) {
        QCOMPARE(read.exitCode, 2);
        QCOMPARE(read.err,
                 QByteArray("arcavel: the entry is not valid UTF-8 text; use --binary to print "
                            "its bytes as they are\n"));
        QVERIFY(read.out.isEmpty());
    } else {
        QCOMPARE(read.exitCode, 0);
        QVERIFY2(read.err.isEmpty(), read.err.constData());
        QCOMPARE(read.out.toHex(), printed.toHex());
    }
    // As the hint says.
    const Result bytes = run(QStringList {QStringLiteral("--binary")} + settings
                             + QStringList {QStringLiteral("read")} + entry);
    QCOMPARE(bytes.exitCode, 0);
    QCOMPARE(bytes.out.toHex(), stored.toHex());
}

void ToolTest::argumentSyntax_data()
{
    // FILE stands for the settings file.
    QTest::addColumn<QStringList>("write");
    // Each row stores with one spelling of the command line and reads with another, so both must
    // resolve to the same file, service and key for the secret to come back.
    QTest::addColumn<QStringList>("read");

    QTest::newRow("--settings=FILE") << QStringList {"--settings=FILE", "write", "svc", "k"}
                                     << QStringList {"--settings", "FILE", "read", "svc", "k"};
    QTest::newRow("options after the command")
            << QStringList {"write", "svc", "k", "--settings", "FILE"}
            << QStringList {"read", "--settings", "FILE", "svc", "k"};
    // The separator follows the command in one line and precedes it in the other. After it "-svc"
    // and "--binary" are the service and the key; if "--binary" were still taken as an option, the
    // key would be missing and the tool would exit with 2.
    QTest::newRow("-- ends the options")
            << QStringList {"--settings", "FILE", "write", "--", "-svc", "--binary"}
            << QStringList {"--settings", "FILE", "--", "read", "-svc", "--binary"};
    QTest::newRow("- is a name") << QStringList {"--settings", "FILE", "write", "-", "-"}
                                 << QStringList {"--settings", "FILE", "read", "-", "-"};
}

void ToolTest::argumentSyntax()
{
    QFETCH(QStringList, write);
    QFETCH(QStringList, read);
    // Replaces the text inside each string and not just whole arguments, so "--settings=FILE"
    // becomes "--settings=" and the path. No other argument in the rows contains FILE in capitals.
    write.replaceInStrings(QStringLiteral("FILE"), settingsFile());
    read.replaceInStrings(QStringLiteral("FILE"), settingsFile());

    const Result stored = run(write, "s3cret\n");
    QCOMPARE(stored.exitCode, 0);
    QVERIFY2(stored.err.isEmpty(), stored.err.constData());
    const Result got = run(read);
    QCOMPARE(got.exitCode, 0);
    QCOMPARE(got.out, QByteArray("s3cret\n"));
}

void ToolTest::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("no arguments") << QStringList() << 2;
    QTest::newRow("unknown command") << QStringList {"frobnicate", "s", "k"} << 2;
    QTest::newRow("missing key") << QStringList {"read", "s"} << 2;
    QTest::newRow("too many") << QStringList {"read", "s", "k", "x"} << 2;
    QTest::newRow("unknown option") << QStringList {"--frobnicate", "read", "s", "k"} << 2;
    QTest::newRow("settings without file") << QStringList {"read", "s", "k", "--settings"} << 2;
    QTest::newRow("settings, empty name") << QStringList {"--settings=", "read", "s", "k"} << 2;
    QTest::newRow("value for a switch") << QStringList {"--binary=yes", "read", "s", "k"} << 2;
    QTest::newRow("unknown short option") << QStringList {"-x", "read", "s", "k"} << 2;
    QTest::newRow("read missing entry") << QStringList {"read", "nobody", "nothing"} << 1;
    QTest::newRow("delete missing entry") << QStringList {"delete", "nobody", "nothing"} << 0;
    QTest::newRow("version with an argument") << QStringList {"--version", "foo"} << 2;
}

void ToolTest::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    Result result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    // A faulty command line is answered with the usage text. Other refusals share status 2 but
    // print just their one message, as settingsNotARegularFile() checks.
    if (exitCode == 2)
        QVERIFY(result.err.contains("Usage:"));
}

void ToolTest::settingsAccessError()
{
    // A settings file beneath a regular file cannot be written, not even by root.
    QFile blocker(m_dir->filePath(QStringLiteral("file")));
    // Opening for writing creates the empty file. Its name is then used as a directory in the path
    // below, and the system rejects such a path whatever the permissions are.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + QStringLiteral("/secrets.ini");

    Result write = run({QStringLiteral("--settings"), unwritable, QStringLiteral("write"),
                        QStringLiteral("s"), QStringLiteral("k")},
                       "x");
    QCOMPARE(write.exitCode, 4);
    QCOMPARE(write.err.trimmed(),
             QByteArray("arcavel: Could not store data in settings: access error"));
}

void ToolTest::storeEarlier()
{
    const Result stored = run({QStringLiteral("--settings"), settingsFile(),
                               QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("k")},
                              "earlier");
    QCOMPARE(stored.exitCode, 0);
}

// The entry was stored without a newline and is read in text mode, which adds one, hence
// "earlier\n". A successful read needs both the settings entry and its key pair, so it shows that
// neither was lost.
void ToolTest::expectEarlier()
{
    const Result read = run({QStringLiteral("--settings"), settingsFile(), QStringLiteral("read"),
                             QStringLiteral("svc"), QStringLiteral("k")});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out, QByteArray("earlier\n"));
}

// Crosses three kinds of node with three commands, nine rows in all. The kind also serves as the
// node's file name in the temporary directory.
void ToolTest::settingsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");

    for (const char *kind : {"device", "fifo", "directory"}) {
        for (const char *command : {"write", "read", "delete"})
            QTest::addRow("%s, %s", kind, command) << kind << command;
    }
}

void ToolTest::settingsNotARegularFile()
{
    // Refused before anything changes: a write does not replace the node with a regular
    // file, a delete does not remove the key pair, nothing waits on a FIFO.
    QFETCH(QString, kind);
    QFETCH(QString, command);
    storeEarlier();

    QString path = m_dir->filePath(kind);
    const QByteArray nativePath = QFile::encodeName(path);
    mode_t type = 0;
    if (kind == QLatin1String("device")) {
        type = S_IFCHR;
        // Should the check ever go, root would replace the system's /dev/null: root gets a
        // node of its own.
        if (geteuid() != 0) {
            path = QStringLiteral("/dev/null");
        } else if (::mknod(nativePath.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            ARCAVEL_SKIP("cannot make a device node here");
        }
    } else if (kind == QLatin1String("fifo")) {
        type = S_IFIFO;
        QCOMPARE(::mkfifo(nativePath.constData(), 0600), 0);
    } else {
        type = S_IFDIR;
        QVERIFY(QDir(m_dir->path()).mkdir(kind));
    }

    const Result result = run({QStringLiteral("--settings"), path, command, QStringLiteral("svc"),
                               QStringLiteral("k")},
                              "replacement");
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err,
             "arcavel: " + QFile::encodeName(path)
                     + " is not a regular file; --settings needs a regular file or the name of a "
                       "file that does not exist yet\n");
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & S_IFMT, type);
    expectEarlier();
}

void ToolTest::closedStandardStream_data()
{
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("message");

    // With standard input closed the VM would open a file of its own as descriptor 0, and
    // write would store that file.
    QTest::newRow("write, input closed")
            << "<&-"
            << "write"
            << QByteArray("arcavel: standard input is closed; write takes the secret from "
                          "standard input\n");
    // With standard error closed as well there is nowhere to print, so the expected message is
    // empty and status 2 alone tells of the refusal.
    QTest::newRow("write, input and error closed") << "<&- 2>&-"
                                                   << "write" << QByteArray();
    QTest::newRow("read, output closed")
            << ">&-"
            << "read"
            << QByteArray("arcavel: standard output is closed; read prints the secret to "
                          "standard output\n");
}

void ToolTest::closedStandardStream()
{
    QFETCH(QString, redirection);
    QFETCH(QString, command);
    QFETCH(QByteArray, message);
    storeEarlier();

    // The descriptors are closed by the shell before the tool starts, so the input passed to run()
    // is empty and plays no part.
    const Result result = run({QStringLiteral("--settings"), settingsFile(), command,
                               QStringLiteral("svc"), QStringLiteral("k")},
                              QByteArray(), redirection);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err, message);
    QVERIFY(result.out.isEmpty());
    expectEarlier();
}

void ToolTest::textModeRefusesInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("lone continuation byte") << QByteArray("pass\x80word");
    QTest::newRow("byte never in UTF-8") << QByteArray("\xff");
    QTest::newRow("Latin-1") << QByteArray("p\xe4sswort");
    QTest::newRow("sequence cut at the end") << QByteArray("abc\xe2\x82");
    QTest::newRow("sequence cut by ASCII") << QByteArray("\xe2\x82z");
    QTest::newRow("overlong two bytes") << QByteArray("\xc0\xaf");
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf");
    QTest::newRow("overlong four bytes") << QByteArray("\xf0\x8f\xbf\xbf");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    // The explicit length keeps the byte after the NUL. Without it the constructor would stop at
    // the NUL and leave "ok", which is valid and would be stored. The row shows that the check
    // does not end at a NUL either.
    QTest::newRow("after a NUL byte") << QByteArray("ok\0\xff", 4);
}

void ToolTest::textModeRefusesInvalidUtf8()
{
    QFETCH(QByteArray, input);
    storeEarlier();
    const QStringList settings {QStringLiteral("--settings"), settingsFile()};
    const QStringList entry {QStringLiteral("svc"), QStringLiteral("k")};

    const Result text = run(settings + QStringList {QStringLiteral("write")} + entry, input);
    QCOMPARE(text.exitCode, 2);
    QCOMPARE(text.err,
             QByteArray("arcavel: the secret is not valid UTF-8; use --binary to store it as "
                        "bytes\n"));
    expectEarlier();

    // As the message says: the same bytes are taken as they are.
    const QStringList binary {QStringLiteral("--binary")};
    // This write replaces the earlier entry under the same key, so it has to come after
    // expectEarlier().
    QCOMPARE(run(binary + settings + QStringList {QStringLiteral("write")} + entry, input).exitCode,
             0);
    QCOMPARE(run(binary + settings + QStringList {QStringLiteral("read")} + entry).out, input);
}

// For two failures, each with and without --verbose. An empty cause means that the VM's
// description must be withheld; otherwise it is text that the description has to contain. The exit
// status must be the same either way.
void ToolTest::javaDescriptionsOnlyWhenVerbose_data()
{
    QTest::addColumn<bool>("refusedKeyStore");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    // In the description of the Java exception.
    QTest::addColumn<QByteArray>("cause");

    const QStringList verbose {QStringLiteral("--verbose")};
    // A ciphertext that no longer decrypts.
    QTest::newRow("damaged ciphertext") << false << QStringList() << 7 << QByteArray();
    QTest::newRow("damaged ciphertext, --verbose")
            << false << verbose << 7 << QByteArray("javax.crypto.BadPaddingException");
    // The warning that names the path and the reason is such a description too.
    QTest::newRow("refused key store") << true << QStringList() << 4 << QByteArray();
    QTest::newRow("refused key store, --verbose")
            << true << verbose << 4
            << QByteArray("host key store refused: writable by group or others");
}

void ToolTest::javaDescriptionsOnlyWhenVerbose()
{
    QFETCH(bool, refusedKeyStore);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, cause);
    storeEarlier();
    if (refusedKeyStore) {
        const QByteArray keyStore = QFile::encodeName(m_dir->filePath(QStringLiteral("keystore")));
        // The earlier write created the directory with permissions the tool accepts; opening it to
        // group and others makes the next run refuse it.
        QCOMPARE(::chmod(keyStore.constData(), 0777), 0);
    } else {
        // The replacement has the length of a real RSA-2048 block, and 'Z' (0x5A) in front makes
        // it smaller as a number than the modulus, whose top bit is set. Decryption therefore runs
        // and fails at the padding, not over the length. The file is written when settings goes
        // out of scope, before the tool starts.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("k/data"), QByteArray(256, 'Z'));
    }

    const Result read = run(options
                            + QStringList {QStringLiteral("--settings"), settingsFile(),
                                           QStringLiteral("read"), QStringLiteral("svc"),
                                           QStringLiteral("k")});
    QCOMPARE(read.exitCode, exitCode);
    QVERIFY(read.out.isEmpty());
    QList<QByteArray> lines = read.err.split('\n');
    // Output that ends in a newline splits with an empty last element: "a\nb\n" gives "a", "b" and
    // "". At least two real lines are required, and the size is tested before takeLast() drops the
    // empty one.
    QVERIFY2(lines.size() >= 3 && lines.takeLast().isEmpty(), read.err.constData());
    if (cause.isEmpty()) {
        // The tool's own message, and where to find more.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("arcavel: "), read.err.constData());
        QCOMPARE(lines.at(1),
                 QByteArray("arcavel: run again with --verbose to see the Java VM's messages"));
    } else {
        // The VM's description first, the tool's message last.
        QVERIFY2(lines.takeLast().startsWith("arcavel: "), read.err.constData());
        const QByteArray description = lines.join('\n');
        // The cause may stand in the first line alone; a stack frame beginning with a tab and "at
        // java." shows that the trace is passed on too.
        QVERIFY2(description.contains(cause) && description.contains("\tat java."),
                 read.err.constData());
        // Once the last line is taken off, the tool's prefix must not occur again, so the hint to
        // use --verbose is not given to someone who already did.
        QVERIFY(!description.contains("arcavel: "));
    }
}

void ToolTest::libraryMessagesAlwaysShown()
{
    // What the VM writes is withheld, not what the library logs through Qt.
    storeEarlier();
    // The temporary QSettings object writes the file when it is destroyed at the end of this
    // statement, before the run below. The read still succeeds in text mode despite the unknown
    // type, with the library's warning as its only trace.
    QSettings(settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("k/type"), QStringLiteral("Bogus"));
    const Result read = run({QStringLiteral("--settings"), settingsFile(), QStringLiteral("read"),
                             QStringLiteral("svc"), QStringLiteral("k")});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out, QByteArray("earlier\n"));
    QCOMPARE(read.err, QByteArray("Unexpected mode string 'Bogus'\n"));
}

void ToolTest::help_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("--help") << QStringList {"--help"};
    QTest::newRow("-h") << QStringList {"-h"};
    // Here --help wins over a complete command. Were the read carried out, it would find no entry
    // and exit with 1.
    QTest::newRow("with a command") << QStringList {"read", "s", "k", "--help"};
}

void ToolTest::help()
{
    QFETCH(QStringList, arguments);
    Result result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    // Named as installed, every option in the usage line.
    const QByteArray name = ARCAVEL_TOOL_NAME;
    QVERIFY2(result.out.startsWith("Usage: " + name
                                   + " [--binary] [--settings FILE] [--verbose] "
                                     "write|read|delete SERVICE KEY\n       "
                                   + name
                                   + " [--settings FILE] [--verbose] [--long] [--check-key-pairs] "
                                     "list SERVICE\n       "
                                   + name
                                   + " [--settings FILE] [--verbose] [--force] delete-all "
                                     "SERVICE\n       "
                                   + name + " --help | --version\n"),
             result.out.constData());
    for (const char *option :
         {"\n  --binary ", "\n  --settings FILE ", "\n  --long ", "\n  --check-key-pairs\n",
          "\n  --force ", "\n  --verbose ", "\n  -h, --help ", "\n  --version "})
        QVERIFY2(result.out.contains(option), option);
    QVERIFY(result.out.contains("2 usage error"));
    // Where the entries go without --settings, and whose file that is too.
    QVERIFY(result.out.contains("Without --settings the encrypted entry is kept in "
                                "~/.config/SERVICE.conf\n($XDG_CONFIG_HOME/SERVICE.conf), the "
                                "file in which Qt applications of the\norganisation SERVICE"));
    QVERIFY(result.out.contains("Qt it runs with"));
    QVERIFY(result.err.isEmpty());
}

// The tool's version, which is the library's, and the Qt it was built with and runs with.
void ToolTest::version()
{
    const Result result = run({QStringLiteral("--version")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.err.isEmpty());
    // Two lines, each ended by a newline, split into three parts, the last one empty.
    const QList<QByteArray> lines = result.out.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QByteArray(ARCAVEL_TOOL_NAME " " ARCAVEL_VERSION_STRING));
    // QT_VERSION_STR and qVersion() are this test's own, so the tool and the test must be built
    // with the same Qt and find the same one at run time.
    QCOMPARE(lines.at(1),
             "Built with Qt " QT_VERSION_STR ", running with Qt " + QByteArray(qVersion()) + '.');
    QVERIFY(lines.at(2).isEmpty());
}

// The manual page is named after the tool and describes every option --help lists.
void ToolTest::manualPage()
{
    QFile page(QStringLiteral(ARCAVEL_TOOL_MANPAGE));
    QVERIFY2(page.open(QIODevice::ReadOnly), ARCAVEL_TOOL_MANPAGE);
    const QByteArray roff = page.readAll();
    QVERIFY(page.fileName().endsWith(QStringLiteral("/man1/" ARCAVEL_TOOL_NAME ".1")));
    QVERIFY(roff.contains("\n.TH " + QByteArray(ARCAVEL_TOOL_NAME).toUpper() + " 1 "));
    QVERIFY(roff.contains("\n" ARCAVEL_TOOL_NAME " \\- "));

    const Result help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QByteArrayList options;
    for (const QByteArray &line : help.out.split('\n')) {
        for (const QByteArray &word : line.trimmed().split(' ')) {
            const QByteArray option = word.endsWith(',') ? word.chopped(1) : word;
            if (line.startsWith("  -") && option.startsWith('-'))
                options << option;
        }
    }
    QCOMPARE(options,
             QByteArrayList({"--binary", "--settings", "--long", "--check-key-pairs", "--force",
                             "--verbose", "-h", "--help", "--version"}));
    for (const QByteArray &option : options) {
        // roff writes a minus sign as \-.
        QByteArray escaped = option;
        escaped.replace("-", "\\-");
        QVERIFY2(roff.contains(".B " + escaped) || roff.contains(".BI " + escaped)
                         || roff.contains(".BR " + escaped),
                 option.constData());
    }
    for (const char *command :
         {".B write\n", ".B read\n", ".B delete\n", ".B list\n", ".B delete\\-all\n"})
        QVERIFY2(roff.contains(command), command);
}

namespace {

// What has arrived at fd so far, without waiting. A read from a terminal's master side
// first takes in what the other side has written.
QByteArray pendingOutput(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    // Without O_NONBLOCK the read that finds nothing left would wait; with it that read fails and
    // ends the loop. The old flags are put back afterwards, since other functions go on using the
    // descriptor.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    QByteArray got;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, int(n));
    fcntl(fd, F_SETFL, flags);
    return got;
}

} // namespace

void ToolTest::startAtPrompt(const QStringList &arguments, int *master, pid_t *tool)
{
    const ToolExec exec = m_tool->exec(arguments);
    *tool = forkpty(master, nullptr, nullptr, nullptr);
    QVERIFY(*tool >= 0);
    if (*tool == 0)
        exec.exec();
    const QByteArray prompt = readUntil(*master, "Secret: ");
    QVERIFY2(prompt.endsWith("Secret: "), prompt.constData());
    termios mode;
    QCOMPARE(tcgetattr(*master, &mode), 0);
    QVERIFY(!(mode.c_lflag & ECHO));
}

// The child may be the tool or a process that passes on the tool's exit status, as in
// terminalEchoOffBeforePrompt(). The function reaps the child and closes master, so callers must
// not use either afterwards.
void ToolTest::typeAtPrompt(int master, pid_t child)
{
    const QByteArray prompt = readUntil(master, "Secret: ");
    QVERIFY2(prompt.endsWith("Secret: "), prompt.constData());
    termios mode;
    QCOMPARE(tcgetattr(master, &mode), 0);
    // The master side reports the terminal's settings, which the tool changes from its own side.
    // Checking here, before typing, tells echo that is off at the prompt from echo that is
    // switched off too late.
    QVERIFY(!(mode.c_lflag & ECHO));
    // The 13 bytes are the twelve characters of the secret and the newline that ends the line.
    QCOMPARE(::write(master, "typed-secret\n", 13), ssize_t(13));
    // If the terminal echoed the secret, the text would come before the echoed newline, so reading
    // up to the first newline is enough to catch it.
    const QByteArray rest = readUntil(master, "\n");
    int status = 0;
    // The child is reaped and the master closed before the checks below, since a failed check
    // leaves the function at once.
    QCOMPARE(waitpid(child, &status, 0), child);
    ::close(master);
    QVERIFY(!rest.contains("typed-secret"));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    Result read = run({QStringLiteral("--settings"), settingsFile(), QStringLiteral("read"),
                       QStringLiteral("svc"), QStringLiteral("typed")});
    QCOMPARE(read.out, QByteArray("typed-secret\n"));
}

void ToolTest::terminalPromptDoesNotEcho()
{
    // The tool on a real pseudo-terminal, as a person would type the secret.
    const ToolExec tool
            = m_tool->exec({QStringLiteral("--settings"), settingsFile(), QStringLiteral("write"),
                            QStringLiteral("svc"), QStringLiteral("typed")});
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0)
        tool.exec();

    typeAtPrompt(master, child);
}

void ToolTest::terminalEchoOffBeforePrompt()
{
    // The tool as a background job of a terminal session, as a shell runs it: its first change
    // of the terminal stops it (SIGTTOU) until the session leader brings it to the foreground.
    // By then it must not have written anything: the prompt comes after echo is off.
    const ToolExec exec
            = m_tool->exec({QStringLiteral("--settings"), settingsFile(), QStringLiteral("write"),
                            QStringLiteral("svc"), QStringLiteral("typed")});
    int stopped[2];
    int resume[2];
    QCOMPARE(pipe2(stopped, O_CLOEXEC), 0);
    QCOMPARE(pipe2(resume, O_CLOEXEC), 0);
    int master = -1;
    const pid_t leader = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(leader >= 0);
    if (leader == 0) {
        const pid_t tool = fork();
        if (tool == 0) {
            setpgid(0, 0);
            exec.exec();
        }
        setpgid(tool, tool);
        int status = 0;
        char signal = 0;
        if (waitpid(tool, &status, WUNTRACED) == tool && WIFSTOPPED(status))
            signal = char(WSTOPSIG(status));
        const bool reported = ::write(stopped[1], &signal, 1) == 1;
        ::close(stopped[1]);
        char go = 0;
        if (!reported || !signal || ::read(resume[0], &go, 1) != 1) {
            kill(tool, SIGKILL);
            _exit(100);
        }
        tcsetpgrp(STDIN_FILENO, tool);
        kill(tool, SIGCONT);
        if (waitpid(tool, &status, 0) != tool || !WIFEXITED(status))
            _exit(101);
        _exit(WEXITSTATUS(status));
    }
    ::close(stopped[1]);
    ::close(resume[0]);

    const QByteArray signal = readUntil(stopped[0], "until the end");
    ::close(stopped[0]);
    QCOMPARE(signal, QByteArray(1, char(SIGTTOU)));
    QCOMPARE(pendingOutput(master), QByteArray());
    QCOMPARE(::write(resume[1], "g", 1), ssize_t(1));
    ::close(resume[1]);

    typeAtPrompt(master, leader);
}

void ToolTest::crashLeavesNoCoreAndPrivateReport()
{
    // The tool waits at the prompt with the VM running, started with core dumps allowed; then
    // a SIGSEGV makes the VM write its crash report into the working directory and abort.
    const QByteArray dir = QFile::encodeName(m_dir->path());
    const ToolExec exec
            = m_tool->exec({QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("k")});
    // Run as root, the tool gets a group of its own: a process that is not dumpable has its
    // /proc files owned by group 0 instead of its group.
    const gid_t group = geteuid() == 0 ? gid_t(65534) : getegid();
    int master = -1;
    const pid_t tool = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(tool >= 0);
    if (tool == 0) {
        rlimit core;
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        setrlimit(RLIMIT_CORE, &core);
        if (chdir(dir.constData()) != 0 || (geteuid() == 0 && setgid(group) != 0))
            _exit(126);
        exec.exec();
    }

    const QByteArray prompt = readUntil(master, "Secret: ");
    QVERIFY2(prompt.contains("Secret: "), prompt.constData());
    QFile limits(QStringLiteral("/proc/%1/limits").arg(tool));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QByteArray limitsText = limits.readAll();
    QVERIFY2(QRegularExpression(QStringLiteral("\\nMax core file size +0 +0 "))
                     .match(QString::fromLatin1(limitsText))
                     .hasMatch(),
             limitsText.constData());
    struct stat st;
    QCOMPARE(::stat(qPrintable(QStringLiteral("/proc/%1/status").arg(tool)), &st), 0);
    if (group != 0)
        QCOMPARE(st.st_gid, gid_t(0));

    QCOMPARE(kill(tool, SIGSEGV), 0);
    const QByteArray crash = readUntil(master, "no such text");
    int status = 0;
    QCOMPARE(waitpid(tool, &status, 0), tool);
    ::close(master);
    QVERIFY2(WIFSIGNALED(status), crash.constData());
    QVERIFY(!WCOREDUMP(status));
    const QByteArray report = dir + "/hs_err_pid" + QByteArray::number(tool) + ".log";
    QVERIFY2(::stat(report.constData(), &st) == 0, crash.constData());
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void ToolTest::unreadableInput_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("text") << QStringList();
    QTest::newRow("binary") << QStringList {QStringLiteral("--binary")};
}

// The shell can open a directory for reading, so the redirection succeeds and the failure first
// appears when the tool reads.
void ToolTest::unreadableInput()
{
    QFETCH(QStringList, options);
    storeEarlier();

    // Every read of a directory fails (EISDIR): that is no empty secret.
    const Result result = run(options
                                      + QStringList {QStringLiteral("--settings"), settingsFile(),
                                                     QStringLiteral("write"), QStringLiteral("svc"),
                                                     QStringLiteral("k")},
                              QByteArray(), QStringLiteral("<") + m_dir->path());
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err,
             QByteArray("arcavel: could not read the secret from standard input; nothing was "
                        "stored\n"));
    expectEarlier();
}

void ToolTest::inputReadNoFurtherThanTheLimit_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("text") << QStringList();
    QTest::newRow("binary") << QStringList {QStringLiteral("--binary")};
}

void ToolTest::inputReadNoFurtherThanTheLimit()
{
    QFETCH(QStringList, options);
    storeEarlier();

    // Three times the limit in a file that the tool and a `cat` after it read through one open
    // file description: what cat passes on is what the tool left unread.
    constexpr qint64 Limit = 1 << 20;
    constexpr qint64 Size = 3 * Limit;
    const QString input = m_dir->filePath(QStringLiteral("input"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Growing the empty file fills it with zero bytes. These are valid UTF-8, so in text mode the
    // refusal is about the size and not about the encoding.
    QVERIFY(file.resize(Size));
    file.close();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"),
               m_dir->filePath(QStringLiteral("keystore")));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(input);
    // Without exec the shell outlives the tool, prints its status and then runs cat on the same
    // standard input. A regular file is needed for this: its read position is shared, so cat
    // starts where the tool stopped.
    process.start(QStringLiteral("/bin/sh"),
                  QStringList {QStringLiteral("-c"),
                               QStringLiteral("\"$0\" \"$@\"; echo \"status $?\"; cat | wc -c"),
                               QStringLiteral(ARCAVEL_TOOL_PATH)}
                          + options
                          + QStringList {QStringLiteral("--settings"), settingsFile(),
                                         QStringLiteral("write"), QStringLiteral("svc"),
                                         QStringLiteral("k")});
    QVERIFY(process.waitForStarted());
    QVERIFY(process.waitForFinished(120000));
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QByteArray("status 7"));
    // The limit, one byte more to know that it was passed, and two for a trailing "\r\n".
    QCOMPARE(Size - lines.at(1).trimmed().toLongLong(), Limit + 3);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("arcavel: The secret is too large: at most 1 MiB (1048576 bytes) can be "
                        "stored\n"));
    expectEarlier();
}

void ToolTest::outputErrorIsReported_data()
{
    QTest::addColumn<bool>("closedPipe");
    QTest::newRow("full device") << false;
    QTest::newRow("pipe without reader") << true;
}

void ToolTest::outputErrorIsReported()
{
    QFETCH(bool, closedPipe);
    storeEarlier();

    int output[2];
    int go[2];
    int error[2];
    QCOMPARE(pipe2(output, O_CLOEXEC), 0);
    QCOMPARE(pipe2(go, O_CLOEXEC), 0);
    QCOMPARE(pipe2(error, O_CLOEXEC), 0);
    const ToolExec exec
            = m_tool->exec({QStringLiteral("--settings"), settingsFile(), QStringLiteral("read"),
                            QStringLiteral("svc"), QStringLiteral("k")});
    const pid_t tool = fork();
    QVERIFY(tool >= 0);
    if (tool == 0) {
        const int out = closedPipe ? output[1] : ::open("/dev/full", O_WRONLY);
        char byte;
        // Not before the test has closed the pipe's other end.
        if (out < 0 || ::read(go[0], &byte, 1) != 1 || dup2(out, STDOUT_FILENO) < 0
            || dup2(error[1], STDERR_FILENO) < 0)
            _exit(126);
        exec.exec();
    }
    ::close(output[0]);
    ::close(output[1]);
    ::close(go[0]);
    ::close(error[1]);
    QCOMPARE(::write(go[1], "g", 1), ssize_t(1));
    ::close(go[1]);
    const QByteArray err = readUntil(error[0], "no such text");
    ::close(error[0]);
    int status = 0;
    QCOMPARE(waitpid(tool, &status, 0), tool);
    QVERIFY2(WIFEXITED(status), err.constData());
    QCOMPARE(WEXITSTATUS(status), 7);
    QCOMPARE(err, QByteArray("arcavel: could not write the secret to standard output\n"));
}

// The default action of each of these signals ends the process. For SIGQUIT and SIGABRT it also
// dumps core, which the test checks does not happen.
void ToolTest::signalAtPromptRestoresEcho_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGUSR1") << int(SIGUSR1);
    QTest::newRow("SIGALRM") << int(SIGALRM);
    QTest::newRow("SIGABRT") << int(SIGABRT);
}

void ToolTest::signalAtPromptRestoresEcho()
{
    QFETCH(int, signal);
    int master = -1;
    pid_t tool = -1;
    startAtPrompt({QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("k")}, &master,
                  &tool);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(kill(tool, signal), 0);
    int status = 0;
    QCOMPARE(waitpid(tool, &status, 0), tool);
    // Ended by the signal, which the tool's handler passed on once it had put the terminal back.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    QVERIFY(!WCOREDUMP(status));
    termios mode;
    QCOMPARE(tcgetattr(master, &mode), 0);
    ::close(master);
    QVERIFY(mode.c_lflag & ECHO);
}

// ^Z at the prompt, from the terminal as a shell's job control has it: the tool gives the
// terminal back with echo on while it is stopped, and on SIGCONT turns echo off again, asks
// again and takes the secret.
void ToolTest::stopAtPromptRestoresEcho()
{
    const ToolExec exec = m_tool->exec(
            {QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("typed")});
    int master = -1;
    const pid_t shell = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(shell >= 0);
    if (shell == 0) {
        // A shell's part, in what fork() allows: the tool in a process group of its own, in the
        // foreground (a stop from the terminal does nothing to an orphaned group); reports on
        // the terminal when it stopped and whether echo was on then, continues it, and ends
        // with its status.
        signal(SIGTTOU, SIG_IGN);
        const pid_t tool = fork();
        if (tool == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            exec.exec();
        }
        setpgid(tool, tool);
        tcsetpgrp(STDIN_FILENO, tool);
        int status = 0;
        while (waitpid(tool, &status, WUNTRACED) == tool && WIFSTOPPED(status)) {
            termios mode;
            const bool echo = tcgetattr(STDIN_FILENO, &mode) == 0 && (mode.c_lflag & ECHO);
            const char *report = echo ? "\n[stopped, echo on]\n" : "\n[stopped, echo off]\n";
            if (::write(STDOUT_FILENO, report, strlen(report)) < 0)
                _exit(101);
            kill(-tool, SIGCONT);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
    }

    QByteArray seen = readUntil(master, "Secret: ");
    QVERIFY2(seen.endsWith("Secret: "), seen.constData());
    termios mode;
    QCOMPARE(tcgetattr(master, &mode), 0);
    QVERIFY(!(mode.c_lflag & ECHO));
    // ^Z, which the terminal turns into SIGTSTP for the foreground group.
    QCOMPARE(::write(master, "\x1a", 1), ssize_t(1));
    // Stopped with echo on, then (the shell's report comes before its SIGCONT) continued:
    // asked again, echo off again.
    seen = readUntil(master, "]");
    if (!seen.endsWith("Secret: "))
        seen += readUntil(master, "Secret: ");
    QVERIFY2(seen.contains("[stopped, echo on]"), seen.constData());
    QVERIFY2(seen.endsWith("Secret: "), seen.constData());
    QCOMPARE(tcgetattr(master, &mode), 0);
    QVERIFY(!(mode.c_lflag & ECHO));
    QCOMPARE(::write(master, "typed-secret\n", 13), ssize_t(13));
    const QByteArray rest = readUntil(master, "\n");
    int status = 0;
    QCOMPARE(waitpid(shell, &status, 0), shell);
    ::close(master);
    QVERIFY(!rest.contains("typed-secret"));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const Result read
            = run({QStringLiteral("read"), QStringLiteral("svc"), QStringLiteral("typed")});
    QCOMPARE(read.out, QByteArray("typed-secret\n"));
}

namespace {

// The VM's attach socket of process pid, where the JDK's attach API and jcmd connect.
QByteArray attachSocket(pid_t pid)
{
    return "/tmp/.java_pid" + QByteArray::number(pid);
}

// Whether the attach socket at path was made at or after since: a VM that was killed leaves
// its socket behind, and a later process may get its pid.
bool madeSince(const QString &path, const QDateTime &since)
{
    const QFileInfo socket(path);
    return socket.exists() && socket.lastModified() >= since;
}

// Asks the VM of pid for its system properties through its attach socket, as the JDK's attach
// API does; its answer, or null when there is no socket to connect to.
QByteArray attachAnswer(pid_t pid)
{
    const QByteArray path = attachSocket(pid);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QByteArray();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return QByteArray();
    }
    // Protocol version 1, the command, its three (empty) arguments.
    const char request[] = "1\0properties\0\0\0";
    QByteArray answer;
    if (::write(fd, request, sizeof request) == ssize_t(sizeof request)) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            answer.append(buffer, int(n));
    }
    ::close(fd);
    return answer;
}

} // namespace

void ToolTest::noAttach_data()
{
    QTest::addColumn<bool>("turnedOn");
    QTest::newRow("default") << false;
    // What shows that the probe works.
    QTest::newRow("turned on in the user's VM options") << true;
}

// Another process of the user gets no answer from the tool's VM, which opens no attach socket
// (nor leaves one behind), unless the user's VM options ask for the attach mechanism.
void ToolTest::noAttach()
{
    QFETCH(bool, turnedOn);
    if (turnedOn) {
        const QString options
                = m_tool->environment().value(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"));
        m_tool->setVariable(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
                            options + QStringLiteral(" -XX:-DisableAttachMechanism"));
    }
    // Held at its prompt, its VM running. File times may lag the clock by a tick.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    int master = -1;
    pid_t tool = -1;
    startAtPrompt({QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("typed")},
                  &master, &tool);
    if (QTest::currentTestFailed())
        return;
    const QString socket = QString::fromLocal8Bit(attachSocket(tool));
    if (turnedOn) {
        QTRY_VERIFY_WITH_TIMEOUT(madeSince(socket, started), 60000);
        QVERIFY2(attachAnswer(tool).startsWith("0\n"), "no answer from the attach socket");
    } else {
        QVERIFY(!madeSince(socket, started));
        QVERIFY(attachAnswer(tool).isNull());
    }
    QCOMPARE(::write(master, "typed-secret\n", 13), ssize_t(13));
    readUntil(master, "\n");
    int status = 0;
    QCOMPARE(waitpid(tool, &status, 0), tool);
    ::close(master);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!madeSince(socket, started));
}

void ToolTest::classDataArchive()
{
    // A cache directory of the test's own, two levels of it still to be made.
    m_tool->setVariable(QStringLiteral("XDG_CACHE_HOME"),
                        m_dir->filePath(QStringLiteral("cache/deeper")));
    const QString options = m_tool->environment().value(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"));
    const QDir archives(m_dir->filePath(QStringLiteral("cache/deeper/arcavel")));
    const QStringList settings {QStringLiteral("--settings"), settingsFile()};
    const QStringList read = settings + QStringList {"read", "svc", "k"};

    // The first run makes the archive as its VM shuts down; its own output is as always.
    const Result first = run(settings + QStringList {"write", "svc", "k"}, "secret");
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(first.out, QByteArray());
    const QStringList made = archives.entryList({QStringLiteral("tool-*.jsa")}, QDir::Files);
    QCOMPARE(made.size(), 1);
    QCOMPARE(archives.entryList(QDir::Files | QDir::Hidden), made);
    // Nobody else's to read or change.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(archives.path()).permissions() & others, QFile::Permissions());

    // Later runs take the tool's classes from it.
    m_tool->setVariable(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
                        options + QStringLiteral(" -Xlog:class+load=info"));
    const Result loaded = run(read);
    QCOMPARE(loaded.exitCode, 0);
    QVERIFY2(loaded.out.contains("arcavel.host.Platform source: shared objects file (top)"),
             loaded.out.left(2000).constData());

    // An archive that does not fit (here one that is no archive at all) is passed over, and
    // nothing is said about it.
    m_tool->setVariable(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"), options);
    QFile archive(archives.filePath(made.first()));
    QVERIFY(archive.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(archive.write(QByteArray(4096, 'x')) == 4096);
    archive.close();
    const Result passedOver = run(read);
    QCOMPARE(passedOver.exitCode, 0);
    QCOMPARE(passedOver.out, QByteArray("secret\n"));
    QVERIFY2(!passedOver.err.contains("cds"), passedOver.err.constData());

    // A collector of the user's choice is the one used: the tool names none of its own, which
    // would make the VM refuse to start with two.
    m_tool->setVariable(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
                        options + QStringLiteral(" -XX:+UseParallelGC"));
    const Result userCollector = run(read);
    QCOMPARE(userCollector.exitCode, 0);
    QCOMPARE(userCollector.out, QByteArray("secret\n"));

    // So do compilation levels of the user's choice: with C2 on, the VM refuses the tool's one
    // compiler thread.
    m_tool->setVariable(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
                        options + QStringLiteral(" -XX:TieredStopAtLevel=4"));
    const Result userLevels = run(read);
    QCOMPARE(userLevels.exitCode, 0);
    QCOMPARE(userLevels.out, QByteArray("secret\n"));

    // With an archive option of the user's own the tool makes none of its own.
    QVERIFY(archive.remove());
    m_tool->setVariable(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
                        options + QStringLiteral(" -Xshare:off"));
    const Result userOption = run(read);
    QCOMPARE(userOption.exitCode, 0);
    QCOMPARE(userOption.out, QByteArray("secret\n"));
    QCOMPARE(archives.entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(ToolTest)
#include "tst_tool.moc"
