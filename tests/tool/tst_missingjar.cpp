// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The tool over a copy of the libraries with no jar beside them: the host platform's Java
// classes are missing, so the jobs fail where they reach the key store, as they would without
// one, and the layer says once where it looked for its jar.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class MissingJarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jobFailsWithOneWarning_data();
    void jobFailsWithOneWarning();
};

void MissingJarTest::jobFailsWithOneWarning_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("write") << "write" << 4 << QByteArray("arcavel: Could not open keystore");
    QTest::newRow("delete") << "delete" << 4 << QByteArray("arcavel: Could not open keystore");
}

void MissingJarTest::jobFailsWithOneWarning()
{
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lib = QDir(dir.path()).canonicalPath() + QStringLiteral("/lib");
    QVERIFY(QDir().mkpath(lib));
    QVERIFY(QFile::copy(QStringLiteral(LIBRARY_PATH),
                        lib + QLatin1Char('/') + QStringLiteral(LIBRARY_SONAME)));
    QVERIFY(QFile::copy(QStringLiteral(LAYER_PATH),
                        lib + QLatin1Char('/') + QStringLiteral(LAYER_SONAME)));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Ahead of the tool's run path, so that the copies are the ones loaded.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), lib);
    env.remove(QStringLiteral("ARCAVEL_HOST_CLASSPATH"));
    env.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"),
               dir.filePath(QStringLiteral("keystore")));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ARCAVEL_TOOL_PATH),
               {QStringLiteral("--settings"), dir.filePath(QStringLiteral("secrets.ini")), command,
                QStringLiteral("svc"), QStringLiteral("k")});
    tool.write("secret");
    tool.closeWriteChannel();
    QVERIFY2(tool.waitForFinished(120000), qPrintable(tool.errorString()));
    const QByteArray err = tool.readAllStandardError();
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);

    // A warning of the host layer's category, through Qt's message log.
    const QByteArray warning = "arcavel.host: the host platform's jar";
    QCOMPARE(err.count(warning), 1);
    const QByteArray line = err.mid(err.indexOf(warning)).split('\n').first();
    const QString installed = lib + QLatin1Char('/') + QStringLiteral(INSTALLED_JAR);
    for (const QString &jar : {lib + QStringLiteral("/arcavel-host.jar"), installed})
        QVERIFY2(line.contains(QFile::encodeName(jar)), line.constData());
    // The job's own report is what it is without a key store.
    QVERIFY2(err.split('\n').contains(message), err.constData());
}

QTEST_GUILESS_MAIN(MissingJarTest)
#include "tst_missingjar.moc"
