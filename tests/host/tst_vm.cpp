// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// How the layer starts the VM, seen from processes of their own: where its class path
// comes from, which options it passes, and what happens when the VM cannot start.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString JarName = QStringLiteral("arcavel-host.jar");
const QString TestJarName = QStringLiteral("arcavel-host-tests.jar");

struct Run
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QByteArray value(const QByteArray &key) const
    {
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith(key + '='))
                return line.mid(key.size() + 1);
        }
        return QByteArray();
    }
    QByteArrayList values(const QByteArray &key) const
    {
        QByteArrayList found;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith(key + '='))
                found.append(line.mid(key.size() + 1));
        }
        return found;
    }
};

Run runProbe(const QString &program, const QMap<QString, QString> &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ARCAVEL_HOST_CLASSPATH"));
    // A null value removes the variable.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, QStringList());
    Run run;
    if (!process.waitForFinished(120000)) {
        qWarning("the probe did not run to its end: %s", qPrintable(process.errorString()));
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The smallest valid (empty) jar: an end-of-central-directory record alone.
bool writeEmptyJar(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
            && file.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')) == 22;
}

} // namespace

class tst_Vm : public QObject
{
    Q_OBJECT

private slots:
    void classPath_data();
    void classPath();
    void options();
    void attachMechanismOff_data();
    void attachMechanismOff();
    void creationFailure();
    void vmLibrary_data();
    void vmLibrary();
};

// A relocated copy of the probe and the layer, laid out like an installation; the layer
// looks for its jar beside itself first, then in the data directory. The test controls' jar
// joins a jar beside the library, as in the build tree.
void tst_Vm::classPath_data()
{
    QTest::addColumn<bool>("jarBeside");
    QTest::addColumn<bool>("jarInstalled");
    QTest::addColumn<bool>("testJarBeside");
    QTest::addColumn<bool>("overridden");
    QTest::addColumn<QStringList>("expected");
    const QString beside = QStringLiteral("lib/") + JarName;
    const QString installed = QStringLiteral("lib/") + QStringLiteral(INSTALLED_JAR);
    const QString tests = QStringLiteral("lib/") + TestJarName;
    QTest::newRow("beside the library") << true << false << false << false << QStringList {beside};
    QTest::newRow("beside wins") << true << true << false << false << QStringList {beside};
    QTest::newRow("installed") << false << true << false << false << QStringList {installed};
    QTest::newRow("installed, no test jar for it")
            << false << true << true << false << QStringList {installed};
    QTest::newRow("build tree with the test jar")
            << true << false << true << false << QStringList {beside, tests};
    QTest::newRow("neither: the JDK's classes only")
            << false << false << false << false << QStringList {beside};
    QTest::newRow("environment") << true << true << true << true
                                 << QStringList {QStringLiteral("elsewhere/x.jar")};
}

void tst_Vm::classPath()
{
    QFETCH(bool, jarBeside);
    QFETCH(bool, jarInstalled);
    QFETCH(bool, testJarBeside);
    QFETCH(bool, overridden);
    QFETCH(QStringList, expected);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // Deep enough for any relative path from the library to the data directory.
    const QString prefix = QDir(temporary.path()).canonicalPath() + QStringLiteral("/a/b/c/d");
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/lib")));
    const QString probe = prefix + QStringLiteral("/bin/probe");
    QVERIFY(QFile::copy(QStringLiteral(PROBE_PATH), probe));
    QVERIFY(QFile::copy(QStringLiteral(LAYER_PATH),
                        prefix + QStringLiteral("/lib/") + QStringLiteral(LAYER_SONAME)));
    if (jarBeside)
        QVERIFY(writeEmptyJar(prefix + QStringLiteral("/lib/") + JarName));
    if (jarInstalled)
        QVERIFY(writeEmptyJar(prefix + QStringLiteral("/lib/") + QStringLiteral(INSTALLED_JAR)));
    if (testJarBeside)
        QVERIFY(writeEmptyJar(prefix + QStringLiteral("/lib/") + TestJarName));

    QMap<QString, QString> environment;
    if (overridden)
        environment.insert(QStringLiteral("ARCAVEL_HOST_CLASSPATH"),
                           prefix + QStringLiteral("/elsewhere/x.jar"));
    const Run run = runProbe(probe, environment);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QStringList classPath = QString::fromUtf8(run.value("classpath")).split(QLatin1Char(':'));
    for (QString &entry : classPath)
        entry = QDir::cleanPath(entry);
    for (QString &entry : expected)
        entry = QDir::cleanPath(prefix + QLatin1Char('/') + entry);
    QCOMPARE(classPath, expected);

    // The jars are empty: the platform's classes are missing, and one warning names every
    // place the layer looked in.
    const QByteArray warning = "arcavel.host: the host platform's jar";
    QCOMPARE(run.err.count(warning), 1);
    const QByteArray line = run.err.mid(run.err.indexOf(warning)).split('\n').first();
    if (overridden) {
        QVERIFY2(line.contains("ARCAVEL_HOST_CLASSPATH=" + expected.first().toUtf8()),
                 line.constData());
    } else {
        const QString lib = prefix + QStringLiteral("/lib/");
        for (const QString &jar : {lib + JarName, lib + QStringLiteral(INSTALLED_JAR)})
            QVERIFY2(line.contains(jar.toUtf8()), line.constData());
    }
}

// -Xrs always, then each whitespace-separated word of ARCAVEL_HOST_JVM_OPTIONS.
void tst_Vm::options()
{
    QMap<QString, QString> environment;
    environment.insert(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
                       QStringLiteral("  -Xcheck:jni\t-Dprobe.first=1 \n -Dprobe.second=a=b  "));
    const Run run = runProbe(QStringLiteral(PROBE_PATH), environment);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    const QByteArrayList arguments = run.values("arg");
    for (const char *option : {"-Xrs", "-Xcheck:jni", "-Dprobe.first=1", "-Dprobe.second=a=b"})
        QVERIFY2(arguments.contains(option), option);
    QVERIFY(arguments.indexOf("-Xrs") < arguments.indexOf("-Xcheck:jni"));
    // The host program keeps its own signal handling.
    QCOMPARE(run.value("sigint"), QByteArray("kept"));
    QVERIFY(!run.out.contains("WARNING") && !run.err.contains("WARNING"));
}

void tst_Vm::attachMechanismOff_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("off");

    QTest::newRow("default") << QString() << QString() << true;
    QTest::newRow("user turns it on") << QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS")
                                      << QStringLiteral("-XX:-DisableAttachMechanism") << false;
    // Read by the VM itself, after the options the layer passes: the user's word decides.
    QTest::newRow("user turns it on in _JAVA_OPTIONS")
            << QStringLiteral("_JAVA_OPTIONS") << QStringLiteral("-XX:-DisableAttachMechanism")
            << false;
}

// No other process of the user may attach to a host program's VM, unless the user asks for it.
void tst_Vm::attachMechanismOff()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(bool, off);
    QMap<QString, QString> environment;
    if (!variable.isEmpty())
        environment.insert(variable, value);
    const Run run = runProbe(QStringLiteral(PROBE_PATH), environment);
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.values("arg").contains("-XX:+DisableAttachMechanism"), off);
}

void tst_Vm::creationFailure()
{
    QMap<QString, QString> environment;
    environment.insert(QStringLiteral("ARCAVEL_HOST_JVM_OPTIONS"),
                       QStringLiteral("-Xno-such-option"));
    const Run run = runProbe(QStringLiteral(PROBE_PATH), environment);
    QVERIFY(run.status == QProcess::CrashExit || run.exitCode != 0);
    QVERIFY2(run.err.contains("arcavel.host: cannot create the Java VM"), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

// The VM library is JAVA_HOME's (server VM first, then client), else the one of the JDK the
// layer was built with. The fake JDKs here link to the real VM library, or hold a file that is
// no library at all, so a row passes only if the layer took the file it should have.
void tst_Vm::vmLibrary_data()
{
    QTest::addColumn<bool>("javaHomeSet");
    QTest::addColumn<QString>("server"); // "vm", "garbage" or "" for none
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("failsOn"); // the library the layer must refuse, if any
    QTest::newRow("JAVA_HOME unset") << false << QString() << QString() << QString();
    QTest::newRow("JAVA_HOME without a VM") << true << QString() << QString() << QString();
    QTest::newRow("server VM before client VM")
            << true << QStringLiteral("vm") << QStringLiteral("garbage") << QString();
    QTest::newRow("client VM alone") << true << QString() << QStringLiteral("vm") << QString();
    QTest::newRow("JAVA_HOME's broken VM, not the built one")
            << true << QStringLiteral("garbage") << QStringLiteral("vm")
            << QStringLiteral("lib/server/libjvm.so");
}

void tst_Vm::vmLibrary()
{
    QFETCH(bool, javaHomeSet);
    QFETCH(QString, server);
    QFETCH(QString, client);
    QFETCH(QString, failsOn);

    const QString builtVm = QStringLiteral(JVM_LIBRARY);
    QVERIFY2(QFileInfo(builtVm).isFile(), qPrintable(builtVm));
    const QString builtJdk
            = QFileInfo(builtVm).canonicalFilePath().section(QLatin1Char('/'), 0, -4);
    QTemporaryDir javaHome;
    QVERIFY(javaHome.isValid());
    const auto place = [&](const QString &kind, const QString &relative) {
        if (kind.isEmpty())
            return true;
        const QString path = javaHome.filePath(relative);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        if (kind == QLatin1String("vm"))
            return QFile::link(builtVm, path);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0;
    };
    QVERIFY(place(server, QStringLiteral("lib/server/libjvm.so")));
    QVERIFY(place(client, QStringLiteral("lib/client/libjvm.so")));

    QMap<QString, QString> environment;
    environment.insert(QStringLiteral("JAVA_HOME"), javaHomeSet ? javaHome.path() : QString());
    const Run run = runProbe(QStringLiteral(PROBE_PATH), environment);
    // A program that has a VM library already (linked, as the sanitizer build links it)
    // keeps it, whatever JAVA_HOME says.
    if (!failsOn.isEmpty() && run.value("preloaded") != "yes") {
        QVERIFY(run.status == QProcess::CrashExit || run.exitCode != 0);
        const QByteArray message = "arcavel.host: cannot load the Java VM library "
                + javaHome.filePath(failsOn).toUtf8() + ": ";
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(run.out.isEmpty());
        return;
    }
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The fake JDKs lead to the real VM library, which names its own JDK.
    QCOMPARE(QFileInfo(QString::fromUtf8(run.value("javahome"))).canonicalFilePath(), builtJdk);
}

QTEST_GUILESS_MAIN(tst_Vm)
#include "tst_vm.moc"
