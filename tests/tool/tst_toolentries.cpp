// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The tool's list and delete-all as real processes: the listing of awkward keys, a missing key
// pair, the question delete-all asks at a real pseudo-terminal, and its refusal without one.

#include "toolprocess.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

// Runs the tool as a child process for each step and compares its exit code, output and error text
// with exact values, then looks at what the settings file and key store hold. Qt Test calls init()
// before every test function and every data row, so each starts in an empty temporary directory.
// Tests fill the store with writeEntries(), act through run(), or through m_tool directly where
// they need another settings file or a terminal, and check the result with storedKeys().
class ToolEntriesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void list();
    void listFailsAsTheOtherCommands();
    void deleteAllAsksAtTerminal_data();
    void deleteAllAsksAtTerminal();
    void deleteAllWithoutTerminal();

private:
    // Puts --settings before the caller's arguments, so every command sent through here works on
    // m_settingsFile.
    ToolResult run(const QStringList &arguments, const QByteArray &input = QByteArray()) const
    {
        return m_tool->run(QStringList {QStringLiteral("--settings"), m_settingsFile} + arguments,
                           input);
    }
    // Stores each key under the service svc with the text value "x". A failed write ends this
    // helper alone; the caller runs on with the test already marked as failed.
    void writeEntries(const QStringList &keys);
    QStringList storedKeys() const
    {
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        // Names come with their group, such as k1/data and k1/type, so one entry counts as two
        // keys.
        return settings.allKeys();
    }

    // Declared before m_tool and so destroyed after it: the directory outlives the tool that uses
    // its paths.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Tool> m_tool;
    QString m_settingsFile;
};

void ToolEntriesTest::init()
{
    // Assigning a new directory also removes the previous one with all its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_tool = std::make_unique<Tool>(m_dir->filePath(QStringLiteral("keystore")),
                                    m_dir->filePath(QStringLiteral("config")));
    // Only the path is set; no file exists there until a command or a test writes it.
    m_settingsFile = m_dir->filePath(QStringLiteral("secrets.ini"));
}

void ToolEntriesTest::writeEntries(const QStringList &keys)
{
    for (const QString &key : keys) {
        const ToolResult write = run({QStringLiteral("write"), QStringLiteral("svc"), key}, "x");
        QVERIFY2(write.exitCode == 0, write.err.constData());
    }
}

void ToolEntriesTest::list()
{
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: "\x9fe" would be read as one escape.
    writeEntries({QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                    "e"),
                  QStringLiteral("back\\slash"), QStringLiteral("two\nlines"),
                  QStringLiteral("with space\tand tab")});
    // The only entry written with --binary, so that --long has a second type to show. The slash in
    // its key must come out unescaped.
    const ToolResult binary = run({QStringLiteral("--binary"), QStringLiteral("write"),
                                   QStringLiteral("svc"), QStringLiteral("mail/alice")},
                                  "\x01");
    QCOMPARE(binary.exitCode, 0);
    // As after a restore from a backup: a delete through other settings removes the key pair
    // the two share, and leaves this entry without it.
    const ToolResult removed = m_tool->run(
            {QStringLiteral("--settings"), m_dir->filePath(QStringLiteral("other.ini")),
             QStringLiteral("delete"), QStringLiteral("svc"), QStringLiteral("mail/alice")});
    // other.ini never held this entry, yet the delete has to succeed for the case to be set up.
    QCOMPARE(removed.exitCode, 0);

    // One store, three listings of it. Sorted by UTF-16 code units: upper case first.
    const struct
    {
        // Placed before the command word, and used again as the label in failure messages.
        QStringList options;
        // A backslash, newline or tab in a key is printed as an escape: the key back\slash comes
        // out as back\\slash. Each entry thus stays on one line, and a real tab only separates
        // columns.
        QByteArray printed;
    } listings[] = {
            {{},
             "Gr\xc3\xbc\xc3\x9f"
             "e\n"
             "back\\\\slash\n"
             "mail/alice\n"
             "two\\nlines\n"
             "with space\\tand tab\n"},
            {{QStringLiteral("--long")},
             "Gr\xc3\xbc\xc3\x9f"
             "e\ttext\n"
             "back\\\\slash\ttext\n"
             "mail/alice\tbinary\n"
             "two\\nlines\ttext\n"
             "with space\\tand tab\ttext\n"},
            {{QStringLiteral("--long"), QStringLiteral("--check-key-pairs")},
             "Gr\xc3\xbc\xc3\x9f"
             "e\ttext\n"
             "back\\\\slash\ttext\n"
             "mail/alice\tbinary\tmissing key pair\n"
             "two\\nlines\ttext\n"
             "with space\\tand tab\ttext\n"},
    };
    for (const auto &listing : listings) {
        const ToolResult listed = run(
                listing.options + QStringList {QStringLiteral("list"), QStringLiteral("svc")});
        const QByteArray what = listing.options.join(QLatin1Char(' ')).toUtf8();
        QVERIFY2(listed.exitCode == 0, (what + ": " + listed.err).constData());
        QVERIFY2(listed.out == listing.printed, (what + ": " + listed.out).constData());
        // A missing key pair is told in its column alone: exit code 0 and nothing on standard
        // error.
        QCOMPARE(listed.err, QByteArray());
    }
}

void ToolEntriesTest::listFailsAsTheOtherCommands()
{
    writeEntries({QStringLiteral("k")});
    {
        // The inner block closes the file, and so flushes it, before the tool reads it.
        QFile damaged(m_settingsFile);
        QVERIFY(damaged.open(QIODevice::Append));
        // The leading newline puts the text on a line of its own, which is neither a section
        // header nor a key=value pair.
        QVERIFY(damaged.write("\nnot a setting [\n") > 0);
    }
    const ToolResult listed = run({QStringLiteral("list"), QStringLiteral("svc")});
    QCOMPARE(listed.exitCode, 7);
    // The intact entry k is not listed either: a failed list prints no partial result.
    QCOMPARE(listed.out, QByteArray());
    QCOMPARE(listed.message(),
             QByteArray("arcavel: Could not read data from settings: format error"));

    // No entries at all: an empty list, and nothing to remove.
    const ToolResult none = m_tool->run({QStringLiteral("--settings"),
                                         m_dir->filePath(QStringLiteral("none.ini")),
                                         QStringLiteral("list"), QStringLiteral("svc")});
    // A settings file that does not exist is no error, unlike the damaged one above.
    QCOMPARE(none.exitCode, 0);
    QCOMPARE(none.out, QByteArray());
}

void ToolEntriesTest::deleteAllAsksAtTerminal_data()
{
    // The bytes as typed. At the start of a line, a terminal in its default mode turns \x04 into
    // the end of input.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << QByteArray("y\n") << true;
    QTest::newRow("no") << QByteArray("n\n") << false;
    // The end of input is no yes.
    QTest::newRow("end of input") << QByteArray("\x04") << false;
}

void ToolEntriesTest::deleteAllAsksAtTerminal()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, deleted);

    writeEntries({QStringLiteral("k1"), QStringLiteral("k2")});
    // A setting that belongs to no entry: the prompt must not count it and delete-all must leave
    // it. The temporary object writes it to the file when destroyed, at the end of this statement.
    QSettings(m_settingsFile, QSettings::IniFormat).setValue(QStringLiteral("own"), 1);

    // Prepared before the fork, so that the child has only exec() left to call.
    const ToolExec exec = m_tool->exec({QStringLiteral("--settings"), m_settingsFile,
                                        QStringLiteral("delete-all"), QStringLiteral("svc")});
    int master = -1;
    // The child gets the new pseudo-terminal as its standard input, output and error; the parent
    // talks to it through master.
    const pid_t tool = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(tool >= 0);
    if (tool == 0)
        exec.exec();
    const QByteArray prompt = readUntil(master, "[y/N] ");
    QVERIFY2(prompt.endsWith("Delete 2 entries of svc? [y/N] "), prompt.constData());
    QCOMPARE(::write(master, answer.constData(), size_t(answer.size())), ssize_t(answer.size()));
    // Matches nothing the tool is expected to print, so the rest of its output is read before
    // waitpid.
    readUntil(master, "no such text");
    int status = 0;
    QCOMPARE(waitpid(tool, &status, 0), tool);
    ::close(master);
    QVERIFY(WIFEXITED(status));
    // Declining is no failure: all three answers end with 0.
    QCOMPARE(WEXITSTATUS(status), 0);

    QStringList expected {QStringLiteral("own")};
    if (!deleted)
        expected = QStringList {QStringLiteral("k1/data"), QStringLiteral("k1/type"),
                                QStringLiteral("k2/data"), QStringLiteral("k2/type"),
                                QStringLiteral("own")};
    QStringList keys = storedKeys();
    // Sorted because the expected list is in alphabetical order.
    keys.sort();
    QCOMPARE(keys, expected);
}

void ToolEntriesTest::deleteAllWithoutTerminal()
{
    writeEntries({QStringLiteral("k")});
    const ToolResult refused = run({QStringLiteral("delete-all"), QStringLiteral("svc")});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.message(),
             QByteArray("arcavel: standard input is not a terminal to ask at; "
                        "delete-all needs --force there"));
    // The data and type of the one entry: the refusal removed nothing.
    QCOMPARE(storedKeys().size(), 2);

    const ToolResult forced
            = run({QStringLiteral("--force"), QStringLiteral("delete-all"), QStringLiteral("svc")});
    QVERIFY2(forced.exitCode == 0, forced.err.constData());
    QCOMPARE(forced.out, QByteArray());
    QCOMPARE(storedKeys(), QStringList());
    // The key pairs must be gone as well, not just the settings.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("keystore"))).entryList(QDir::Files),
             QStringList());
}

// Runs with a QCoreApplication, so no display is needed. The .moc include has to follow because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ToolEntriesTest)
#include "tst_toolentries.moc"
