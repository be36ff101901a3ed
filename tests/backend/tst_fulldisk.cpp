// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Settings on a full disk: a write or delete that cannot write the whole new file fails and
// leaves the file exactly as it was, every entry of every service in it. The disk is a small
// tmpfs the test mounts (as root), or, everywhere, a file size limit on the tool's process.

#include <arcavel/arcavel.h>

#include "hostcontrol.h"
#include "jobrunner.h"
#include "scratchmount.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Arcavel;

namespace {

constexpr int Page = 4096;
constexpr int Services = 3;
constexpr int KeysPerService = 5;

QByteArray contents(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString keyOf(int service, int key)
{
    return QStringLiteral("s%1-k%2").arg(service).arg(key);
}

QString serviceOf(int service)
{
    return QStringLiteral("svc%1").arg(service);
}

QByteArray valueOf(int service, int key)
{
    return "value " + QByteArray::number(service) + '/' + QByteArray::number(key);
}

// Fills the file system of dir up to its last page, then leaves freePages pages free.
bool fillLeaving(const QString &dir, int freePages)
{
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const std::array<char, Page> page {};
    off_t size = 0;
    for (ssize_t written; (written = ::write(fd, page.data(), page.size())) == Page;)
        size += written;
    const bool full = errno == ENOSPC;
    // Whole pages only were written: dropping them frees exactly that much.
    const bool freed = ::ftruncate(fd, size - off_t(freePages) * Page) == 0;
    ::close(fd);
    return full && freed && size >= off_t(freePages) * Page;
}

} // namespace

Q_DECLARE_METATYPE(JobKind)

class FullDiskTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tmpfs_data();
    void tmpfs();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void nearFullOverwrite_data();
    void nearFullOverwrite();

private:
    // Fills settingsFile with every entry of every service.
    void fillSettings(QSettings *settings);
    // Every entry reads back as written, but for the one deleted (without its key pair).
    void expectEveryEntry(QSettings *settings, const QString &deleted = QString());
    // A disk of 64 KiB on *mountPoint; null when the test has failed or is skipped (not root).
    std::unique_ptr<ScratchMount> mountDisk(QString *mountPoint);
    // The tool under a file size limit of limit bytes (none: RLIM_INFINITY); its exit code, -1
    // if it did not end.
    int toolWithLimit(qint64 limit, const QStringList &arguments, const QByteArray &input,
                      QByteArray *err);

    QScopedPointer<QTemporaryDir> m_dir;
};

void FullDiskTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    HostControl::setKeyStoreDirectory(m_dir->filePath(QStringLiteral("keystore")));
}

void FullDiskTest::cleanup()
{
    HostControl::reset();
}

std::unique_ptr<ScratchMount> FullDiskTest::mountDisk(QString *mountPoint)
{
    *mountPoint = m_dir->filePath(QStringLiteral("disk"));
    if (!QDir().mkdir(*mountPoint)) {
        QTest::qFail("cannot make the mount point", __FILE__, __LINE__);
        return nullptr;
    }
    auto disk = std::make_unique<ScratchMount>(*mountPoint, 64);
    if (!disk->mounted()) {
        // QSKIP with a message alone trips clang's pedantic check of its variadic part.
        QTest::qSkip("needs root, to mount a file system of its own", __FILE__, __LINE__);
        return nullptr;
    }
    return disk;
}

void FullDiskTest::fillSettings(QSettings *settings)
{
    for (int service = 0; service < Services; ++service) {
        for (int key = 0; key < KeysPerService; ++key)
            QCOMPARE(runJob(JobKind::Write, serviceOf(service), keyOf(service, key), settings,
                            valueOf(service, key))
                             .error,
                     NoError);
    }
}

void FullDiskTest::expectEveryEntry(QSettings *settings, const QString &deleted)
{
    for (int service = 0; service < Services; ++service) {
        for (int key = 0; key < KeysPerService; ++key) {
            const Outcome read
                    = runJob(JobKind::Read, serviceOf(service), keyOf(service, key), settings);
            if (keyOf(service, key) == deleted) {
                // The key pair went first and stays gone; the ciphertext stayed.
                QCOMPARE(read.error, AccessDenied);
                QCOMPARE(read.errorString,
                         QStringLiteral("Could not retrieve private key from keystore"));
                continue;
            }
            QVERIFY2(read.error == NoError, qPrintable(keyOf(service, key) + read.errorString));
            QCOMPARE(read.data, valueOf(service, key));
        }
    }
}

void FullDiskTest::tmpfs_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<int>("freePages");

    QTest::newRow("write, no page free") << JobKind::Write << 0;
    QTest::newRow("write, one page free") << JobKind::Write << 1;
    QTest::newRow("write, two pages free") << JobKind::Write << 2;
    QTest::newRow("delete, one page free") << JobKind::Delete << 1;
    QTest::newRow("delete, two pages free") << JobKind::Delete << 2;
}

void FullDiskTest::tmpfs()
{
    QFETCH(JobKind, kind);
    QFETCH(int, freePages);

    QString mountPoint;
    const std::unique_ptr<ScratchMount> disk = mountDisk(&mountPoint);
    if (!disk)
        return;
    const QString settingsFile = mountPoint + QStringLiteral("/secrets.ini");
    {
        QScopedPointer<QSettings> settings(new QSettings(settingsFile, QSettings::IniFormat));
        fillSettings(settings.data());
        // More than the free pages hold: the new file is cut short while it is written.
        QVERIFY(QFileInfo(settingsFile).size() > qint64(freePages) * Page);

        QVERIFY(fillLeaving(mountPoint, freePages));
        const QByteArray before = contents(settingsFile);
        const QString key = kind == JobKind::Write ? QStringLiteral("new") : keyOf(1, 2);
        const Outcome outcome = runJob(kind, QStringLiteral("svc1"), key, settings.data(), "new");
        QCOMPARE(outcome.finishedCount, 1);
        QVERIFY2(outcome.error == AccessDenied, qPrintable(outcome.errorString));
        QCOMPARE(outcome.errorString,
                 kind == JobKind::Write
                         ? QStringLiteral("Could not store data in settings: access error")
                         : QStringLiteral("Could not delete data from settings: access error"));
        QCOMPARE(contents(settingsFile), before);
        const QStringList files = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(files
                         == QStringList({QStringLiteral("filler"), QStringLiteral("secrets.ini"),
                                         QStringLiteral("secrets.ini.arcavel-lock")}),
                 qPrintable(files.join(QLatin1Char(' '))));
        // Nor is a private copy left.
        QCOMPARE(QDir(settingsFile + QStringLiteral(".arcavel-change"))
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());

        // The same settings object sees the file as it is, not the change it could not write.
        if (kind == JobKind::Write)
            QCOMPARE(runJob(JobKind::Read, QStringLiteral("svc1"), key, settings.data()).error,
                     EntryNotFound);
        expectEveryEntry(settings.data(), kind == JobKind::Delete ? key : QString());

        // With room again, the change goes through (on a new settings object: one that
        // QSettings itself saw failing stays failed).
        QVERIFY(QFile::remove(mountPoint + QStringLiteral("/filler")));
        settings.reset(new QSettings(settingsFile, QSettings::IniFormat));
        QCOMPARE(runJob(kind, QStringLiteral("svc1"), key, settings.data(), "new").error, NoError);
    }
    QSettings fresh(settingsFile, QSettings::IniFormat);
    QCOMPARE(fresh.contains(QStringLiteral("new/data")), kind == JobKind::Write);
    QCOMPARE(fresh.contains(keyOf(1, 2) + QStringLiteral("/data")), kind == JobKind::Write);
}

void FullDiskTest::fileSizeLimit_data()
{
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<qint64>("shortBy");

    // The limit lies below the size of the new file: by one byte, or within its first page.
    QTest::newRow("write, one byte short") << JobKind::Write << qint64(1);
    QTest::newRow("write, all but the first page") << JobKind::Write << qint64(-Page);
    QTest::newRow("delete, one entry short") << JobKind::Delete << qint64(1000);
    QTest::newRow("delete, all but the first page") << JobKind::Delete << qint64(-Page);
}

void FullDiskTest::fileSizeLimit()
{
    QFETCH(JobKind, kind);
    QFETCH(qint64, shortBy);

    const QString settingsFile = m_dir->filePath(QStringLiteral("secrets.ini"));
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        fillSettings(&settings);
    }
    const QByteArray before = contents(settingsFile);
    // The key store's own files stay below the limit.
    const qint64 limit = shortBy < 0 ? -shortBy : before.size() - shortBy;
    QVERIFY(limit > 2048);

    const QString key = kind == JobKind::Write ? QStringLiteral("new") : keyOf(1, 2);
    QByteArray err;
    const int exitCode
            = toolWithLimit(limit,
                            {QStringLiteral("--binary"), QStringLiteral("--settings"), settingsFile,
                             QLatin1String(kind == JobKind::Write ? "write" : "delete"),
                             QStringLiteral("svc1"), key},
                            "new", &err);
    QCOMPARE(exitCode, int(AccessDenied));
    QCOMPARE(err,
             kind == JobKind::Write
                     ? QByteArray("arcavel: Could not store data in settings: access error\n")
                     : QByteArray("arcavel: Could not delete data from settings: access error\n"));
    QCOMPARE(contents(settingsFile), before);
    QVERIFY(!QFile::exists(settingsFile + QStringLiteral(".arcavel-keep")));

    QSettings settings(settingsFile, QSettings::IniFormat);
    if (kind == JobKind::Write)
        QCOMPARE(runJob(JobKind::Read, QStringLiteral("svc1"), key, &settings).error,
                 EntryNotFound);
    expectEveryEntry(&settings, kind == JobKind::Delete ? key : QString());
}

void FullDiskTest::nearFullOverwrite_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::newRow("64 KiB") << 64 * 1024;
    QTest::newRow("1 MiB") << 1024 * 1024;
}

void FullDiskTest::nearFullOverwrite()
{
    QFETCH(int, payloadSize);

    // Four entries of 245 bytes on a 64 KiB disk with one page left free, and an overwrite of
    // one of them that cannot fit: the job fails, and the settings object, its process's end
    // and the file all keep the four entries.
    QString mountPoint;
    const std::unique_ptr<ScratchMount> disk = mountDisk(&mountPoint);
    if (!disk)
        return;
    const QString settingsFile = mountPoint + QStringLiteral("/secrets.ini");
    const auto valueOfKey = [](int key) { return QByteArray(245, char('a' + key)); };
    auto settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    for (int key = 0; key < 4; ++key)
        QCOMPARE(runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k%1").arg(key),
                        settings.get(), valueOfKey(key))
                         .error,
                 NoError);
    QVERIFY(fillLeaving(mountPoint, 1));
    const QByteArray before = contents(settingsFile);
    const QByteArray payload(payloadSize, 'n');
    const QString message = QStringLiteral("Could not store data in settings: access error");

    // In this process, on the application's object.
    const Outcome failed = runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k1"),
                                  settings.get(), payload);
    QCOMPARE(failed.error, AccessDenied);
    QCOMPARE(failed.errorString, message);
    QCOMPARE(settings->status(), QSettings::NoError);
    QCOMPARE(settings->value(QStringLiteral("k1/data")).toByteArray().size(), 256);
    QCOMPARE(contents(settingsFile), before);
    // Nothing left for the object to write: its end does not touch the file.
    settings.reset();
    QCOMPARE(contents(settingsFile), before);

    // In the tool, which ends right after.
    QByteArray err;
    QCOMPARE(toolWithLimit(RLIM_INFINITY,
                           {QStringLiteral("--binary"), QStringLiteral("--settings"), settingsFile,
                            QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("k2")},
                           payload, &err),
             int(AccessDenied));
    QCOMPARE(err, "arcavel: " + message.toUtf8() + '\n');
    QCOMPARE(contents(settingsFile), before);
    // The directory of the private copies stays, empty.
    QCOMPARE(QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("filler"), QStringLiteral("secrets.ini"),
                          QStringLiteral("secrets.ini.arcavel-change"),
                          QStringLiteral("secrets.ini.arcavel-lock")}));
    QCOMPARE(QDir(settingsFile + QStringLiteral(".arcavel-change"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    {
        QSettings fresh(settingsFile, QSettings::IniFormat);
        for (int key = 0; key < 4; ++key) {
            const Outcome read = runJob(JobKind::Read, QStringLiteral("svc"),
                                        QStringLiteral("k%1").arg(key), &fresh);
            QVERIFY2(read.error == NoError, qPrintable(read.errorString));
            QCOMPARE(read.data, valueOfKey(key));
        }
    }

    // A failed write of the application's object, then room again and another process's write
    // of the same key, then the object's next sync and its end: the newer value stays. An
    // object left with the failed change pending would write its old copy back over it.
    settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    QCOMPARE(runJob(JobKind::Write, QStringLiteral("svc"), QStringLiteral("k3"), settings.get(),
                    payload)
                     .error,
             AccessDenied);
    QVERIFY(QFile::remove(mountPoint + QStringLiteral("/filler")));
    QCOMPARE(toolWithLimit(RLIM_INFINITY,
                           {QStringLiteral("--binary"), QStringLiteral("--settings"), settingsFile,
                            QStringLiteral("write"), QStringLiteral("svc"), QStringLiteral("k3")},
                           "newer", &err),
             0);
    settings->sync();
    settings.reset();
    QSettings fresh(settingsFile, QSettings::IniFormat);
    const Outcome newer
            = runJob(JobKind::Read, QStringLiteral("svc"), QStringLiteral("k3"), &fresh);
    QVERIFY2(newer.error == NoError, qPrintable(newer.errorString));
    QCOMPARE(newer.data, QByteArray("newer"));
}

int FullDiskTest::toolWithLimit(qint64 limit, const QStringList &arguments, const QByteArray &input,
                                QByteArray *err)
{
    const QString inputFile = m_dir->filePath(QStringLiteral("input"));
    QFile file(inputFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
        return -1;
    file.close();
    std::vector<QByteArray> words {QByteArrayLiteral(ARCAVEL_TOOL_PATH)};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray keyStore = QFile::encodeName(HostControl::keyStoreDirectory());
    const QByteArray in = QFile::encodeName(inputFile);

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        // Past the limit a write fails with EFBIG, as on a full disk, instead of a SIGXFSZ.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        const rlimit size {rlim_t(limit), rlim_t(limit)};
        const int input = ::open(in.constData(), O_RDONLY);
        if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(errPipe[1], STDERR_FILENO) < 0
            || sigaction(SIGXFSZ, &ignore, nullptr) != 0
            || (rlim_t(limit) != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &size) != 0))
            _exit(126);
        setenv("ARCAVEL_HOST_KEYSTORE_DIR", keyStore.constData(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(errPipe[1]);
    err->clear();
    char buffer[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
        err->append(buffer, int(n));
    ::close(errPipe[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QTEST_GUILESS_MAIN(FullDiskTest)
#include "tst_fulldisk.moc"
