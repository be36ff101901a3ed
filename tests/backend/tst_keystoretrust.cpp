// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// A host key store that others could change, seen through the jobs: each job fails as with a
// key store that cannot be opened, says once on the error output which path it refused and
// why, and changes nothing. The job runs in a child process so that its error output can be
// read.

#include <arcavel/arcavel.h>

#include "hostcontrol.h"
#include "jobrunner.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

using namespace Arcavel;

Q_DECLARE_METATYPE(JobKind)

namespace {

const QString s_service = QStringLiteral("svc");
const QString s_key = QStringLiteral("k");

int childMain(const QStringList &args)
{
    const QString kind = args.value(0);
    QSettings settings(args.value(1), QSettings::IniFormat);
    const Outcome outcome = runJob(kind == QLatin1String("write")          ? JobKind::Write
                                           : kind == QLatin1String("read") ? JobKind::Read
                                                                           : JobKind::Delete,
                                   s_service, s_key, &settings, "new secret");
    const QByteArray out = outcome.serialize();
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return 0;
}

} // namespace

class KeyStoreTrustTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedKeyStore_data();
    void refusedKeyStore();
};

void KeyStoreTrustTest::refusedKeyStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("write") << "write";
    QTest::newRow("read") << "read";
    QTest::newRow("delete") << "delete";
}

void KeyStoreTrustTest::refusedKeyStore()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString keyStore = dir.filePath(QStringLiteral("keystore"));
    const QString settingsFile = dir.filePath(QStringLiteral("secrets.ini"));
    HostControl::setKeyStoreDirectory(keyStore);
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        QCOMPARE(runJob(JobKind::Write, s_service, s_key, &settings, "secret").error, NoError);
    }
    // Writable by everybody: anybody could plant a key pair of their own.
    QVERIFY(::chmod(QFile::encodeName(keyStore).constData(), 0777) == 0);
    const QStringList before = treeSnapshot(dir.path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"), keyStore);
    const ChildResult child = runSelf({QStringLiteral("--child"), kind, settingsFile}, env);
    QCOMPARE(child.exitCode, 0);
    const Outcome outcome = Outcome::parse(child.out);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.error, AccessDenied);
    QCOMPARE(outcome.errorString, QStringLiteral("Could not open keystore"));

    // One warning, the refused path and the reason in it; the rest of the output is its trace.
    QStringList warnings;
    for (const QByteArray &line : child.err.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('\t'))
            warnings << QString::fromUtf8(line);
    }
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().endsWith(QStringLiteral("java.nio.file.AccessDeniedException: ")
                                       + keyStore
                                       + QStringLiteral(": host key store refused: writable by "
                                                        "group or others (mode 0777)")),
             qPrintable(warnings.first()));

    QCOMPARE(treeSnapshot(dir.path()), before);
    QVERIFY(::chmod(QFile::encodeName(keyStore).constData(), 0700) == 0);
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(runJob(JobKind::Read, s_service, s_key, &settings).data, QByteArray("secret"));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return childMain(app.arguments().mid(2));
    KeyStoreTrustTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keystoretrust.moc"
