// The command-line tool, run as a real process per step, so that what one process stores is
// read by the next: the settings file and the host key store live in a temporary directory.

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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
    void exitStatus_data();
    void exitStatus();
    void settingsAccessError();
    void help();
    void terminalPromptDoesNotEcho();

private:
    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Result run(const QStringList &arguments, const QByteArray &input = QByteArray());
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("secrets.ini")); }

    QScopedPointer<QTemporaryDir> m_dir;
};

void ToolTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

ToolTest::Result ToolTest::run(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"),
               m_dir->filePath(QStringLiteral("keystore")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ARCAVEL_TOOL_PATH), arguments);
    Result result;
    if (!process.waitForStarted()) {
        qWarning() << "could not start" << ARCAVEL_TOOL_PATH;
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        qWarning() << "tool did not finish";
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The VM's checked-JNI warnings go to the child's output, which ctest does not see:
    // pass them on, so that the test fails on them as on its own.
    for (const char *warning : {"WARNING in native method", "handler modified!"}) {
        if (result.out.contains(warning) || result.err.contains(warning))
            qWarning("VM warning in the tool's output:\n%s%s", result.out.constData(),
                     result.err.constData());
    }
    return result;
}

void ToolTest::roundTripAcrossProcesses_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray text = QString::fromUtf8("pässwörd ✓ 秘密").toUtf8();
    QTest::newRow("text, trailing newline dropped")
            << QStringList() << QByteArray(text + '\n') << QByteArray(text + '\n');
    QTest::newRow("text, no newline") << QStringList() << text << QByteArray(text + '\n');
    QByteArray bytes;
    for (int i = 0; i < 245; ++i)
        bytes.append(char((i * 7 + 3) % 256));
    bytes[10] = '\0';
    bytes[11] = '\n';
    QTest::newRow("binary, exact bytes")
            << QStringList {QStringLiteral("--binary")} << bytes << bytes;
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
    QCOMPARE(again.err.trimmed(), QByteArray("arcavel: Entry not found"));
}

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
        QCOMPARE(read.exitCode, 1);
        return;
    }
    QVERIFY2(write.err.isEmpty(), write.err.constData());
    QCOMPARE(read.exitCode, 0);
    const QByteArray expected = binary ? secret : secret + '\n';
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
    QSettings settings(file, QSettings::NativeFormat);
    QCOMPARE(settings.value(QStringLiteral("k/type")).toString(), QStringLiteral("Text"));

    Result read = run({QStringLiteral("read"), QStringLiteral("Acme"), QStringLiteral("k")});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.out, QByteArray("s1\n"));
    // Another service does not see it.
    QCOMPARE(run({QStringLiteral("read"), QStringLiteral("Other"), QStringLiteral("k")}).exitCode,
             1);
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
    QTest::newRow("read missing entry") << QStringList {"read", "nobody", "nothing"} << 1;
    QTest::newRow("delete missing entry") << QStringList {"delete", "nobody", "nothing"} << 0;
}

void ToolTest::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    Result result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 2)
        QVERIFY(result.err.contains("Usage:"));
}

void ToolTest::settingsAccessError()
{
    // A settings file beneath a regular file cannot be written, not even by root.
    QFile blocker(m_dir->filePath(QStringLiteral("file")));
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

void ToolTest::help()
{
    Result result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains("write|read|delete SERVICE KEY"));
    QVERIFY(result.out.contains("2 usage error"));
}

namespace {

// Reads from fd until needle has arrived or a few seconds of silence have passed.
QByteArray readUntil(int fd, const QByteArray &needle)
{
    QByteArray got;
    while (!got.contains(needle)) {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    return got;
}

} // namespace

void ToolTest::terminalPromptDoesNotEcho()
{
    // The tool on a real pseudo-terminal, as a person would type the secret.
    const QByteArray keyStore = m_dir->filePath(QStringLiteral("keystore")).toLocal8Bit();
    const QByteArray settings = settingsFile().toLocal8Bit();
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    if (child == 0) {
        setenv("ARCAVEL_HOST_KEYSTORE_DIR", keyStore.constData(), 1);
        execl(ARCAVEL_TOOL_PATH, ARCAVEL_TOOL_PATH, "--settings", settings.constData(), "write",
              "svc", "typed", static_cast<char *>(nullptr));
        _exit(127);
    }

    const QByteArray prompt = readUntil(master, "Secret: ");
    QVERIFY2(prompt.contains("Secret: "), prompt.constData());
    termios mode;
    QCOMPARE(tcgetattr(master, &mode), 0);
    QVERIFY(!(mode.c_lflag & ECHO));
    QCOMPARE(::write(master, "typed-secret\n", 13), ssize_t(13));
    const QByteArray rest = readUntil(master, "\n");
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    ::close(master);
    QVERIFY(!rest.contains("typed-secret"));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    Result read = run({QStringLiteral("--settings"), settingsFile(), QStringLiteral("read"),
                       QStringLiteral("svc"), QStringLiteral("typed")});
    QCOMPARE(read.out, QByteArray("typed-secret\n"));
}

QTEST_GUILESS_MAIN(ToolTest)
#include "tst_tool.moc"
