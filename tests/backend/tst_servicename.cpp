// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Service names with the default settings, where the service is the organization name of
// QSettings(service, QString()) and so a path below the settings directory: names that would
// lead out of it are refused before anything is touched; look-alikes keep working; with
// settings of the caller's, every name works as before.
//
// XDG_CONFIG_HOME is a directory three levels down in a temporary directory, so that even an
// escaping name stays inside what the test can see and clean up.

#include <arcavel/arcavel.h>

#include "contexttranslator.h"
#include "hostcontrol.h"
#include "jobrunner.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace Arcavel;

namespace {

QTemporaryDir *s_root = nullptr;

QString rootPath(const QString &relative = QString())
{
    return relative.isEmpty() ? s_root->path() : s_root->filePath(relative);
}

const QString s_configDir = QStringLiteral("outer/inner/config");

const QString s_message = QStringLiteral("Service name not usable for the default settings: it "
                                         "starts with \"/\" or has a \"..\" segment");
const QString s_nulMessage = QStringLiteral(
        "Service name not usable for the default settings: it holds a NUL character");
const QString s_emptyMessage
        = QStringLiteral("Service name not usable for the default settings: it is empty");

} // namespace

class ServiceNameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void leavingNameRefused_data();
    void leavingNameRefused();
    void lookAlikeWorks_data();
    void lookAlikeWorks();
    void refusalIsTranslated();
};

void ServiceNameTest::init()
{
    HostControl::reset();
    QDir root(rootPath());
    for (const QString &name :
         root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = root.filePath(name);
        QVERIFY(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
    }
    HostControl::setKeyStoreDirectory(rootPath(QStringLiteral("keystore")));
}

void ServiceNameTest::leavingNameRefused_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("message");

    QTest::newRow("parent") << "../x" << s_message;
    QTest::newRow("down, then up past the start") << "a/../../x" << s_message;
    QTest::newRow("parent only") << ".." << s_message;
    QTest::newRow("up at the end") << "x/.." << s_message;
    QTest::newRow("absolute") << "/abs" << s_message;
    // The system would take the path up to the NUL: the file "x" beside the settings, which a
    // write then deleted.
    QTest::newRow("NUL at the end") << QString::fromUtf8("x\0", 2) << s_nulMessage;
    QTest::newRow("NUL inside") << QString::fromUtf8("x\0y", 3) << s_nulMessage;
    // Found by the fuzz target of the service name.
    QTest::newRow("NUL after a control character")
            << QString::fromUtf8("\x01\0", 2) << s_nulMessage;
    // Qt's "Unknown Organization.conf", shared by every program that names none.
    QTest::newRow("empty") << "" << s_emptyMessage;
}

// Write, read and delete all fail before touching anything: no settings file, no key pair, no
// file of any other kind (the file of another program beside the settings among them), and the
// key pair made before for the same alias stays.
void ServiceNameTest::leavingNameRefused()
{
    QFETCH(QString, service);
    QFETCH(QString, message);

    QVERIFY(QDir().mkpath(rootPath(s_configDir)));
    for (const QString &name : {QStringLiteral("x"), QStringLiteral("\x01")}) {
        QFile bystander(rootPath(s_configDir + QLatin1Char('/') + name));
        QVERIFY(bystander.open(QIODevice::WriteOnly));
        QCOMPARE(bystander.write("another program's settings\n"), qint64(27));
    }
    QSettings given(rootPath(QStringLiteral("given.ini")), QSettings::IniFormat);
    QCOMPARE(runJob(JobKind::Write, service, QStringLiteral("k"), &given, "secret").error, NoError);
    given.sync();
    const QStringList before = treeSnapshot(rootPath());
    QVERIFY(QFile::exists(HostControl::keyStoreEntryFile(service + QStringLiteral("/k"))));

    for (const JobKind kind : {JobKind::Write, JobKind::Read, JobKind::Delete}) {
        const Outcome outcome = runJob(kind, service, QStringLiteral("k"), nullptr, "other");
        QCOMPARE(outcome.finishedCount, 1);
        QCOMPARE(outcome.error, AccessDenied);
        QCOMPARE(outcome.errorString, message);
        QVERIFY(outcome.data.isNull());
        QCOMPARE(treeSnapshot(rootPath()), before);
    }

    // With the caller's settings the same name works as before.
    QCOMPARE(runJob(JobKind::Read, service, QStringLiteral("k"), &given).data,
             QByteArray("secret"));
    QCOMPARE(runJob(JobKind::Delete, service, QStringLiteral("k"), &given).error, NoError);
    QVERIFY(!QFile::exists(HostControl::keyStoreEntryFile(service + QStringLiteral("/k"))));
}

void ServiceNameTest::lookAlikeWorks_data()
{
    QTest::addColumn<QString>("service");
    // The settings file QSettings makes for it, below the settings directory.
    QTest::addColumn<QString>("file");

    QTest::newRow("dots before a name") << "..a"
                                        << "..a.conf";
    QTest::newRow("dots inside a name") << "a..b"
                                        << "a..b.conf";
    QTest::newRow("three dots") << "..."
                                << "....conf";
    QTest::newRow("one dot") << "."
                             << "..conf";
    QTest::newRow("subdirectory") << "a/b"
                                  << "a/b.conf";
    QTest::newRow("empty segment") << "a//b"
                                   << "a/b.conf";
    // On Unix a backslash is part of a file name, not a separator.
    QTest::newRow("backslashes") << "a\\..\\..\\x"
                                 << "a\\..\\..\\x.conf";
}

void ServiceNameTest::lookAlikeWorks()
{
    QFETCH(QString, service);
    QFETCH(QString, file);

    QCOMPARE(runJob(JobKind::Write, service, QStringLiteral("k"), nullptr, "secret").error,
             NoError);
    const QString settingsFile = rootPath(s_configDir + QLatin1Char('/') + file);
    QVERIFY2(QFile::exists(settingsFile),
             qPrintable(treeSnapshot(rootPath()).join(QLatin1Char('\n'))));
    // Nothing beside the settings directory and the key store.
    for (const QString &entry : treeSnapshot(rootPath())) {
        QVERIFY2(entry.startsWith(s_configDir.section(QLatin1Char('/'), 0, 0))
                         || entry.startsWith(QLatin1String("keystore")),
                 qPrintable(entry));
    }

    const Outcome read = runJob(JobKind::Read, service, QStringLiteral("k"), nullptr);
    QCOMPARE(read.error, NoError);
    QCOMPARE(read.data, QByteArray("secret"));
    QCOMPARE(runJob(JobKind::Delete, service, QStringLiteral("k"), nullptr).error, NoError);
    QCOMPARE(runJob(JobKind::Read, service, QStringLiteral("k"), nullptr).error, EntryNotFound);
    QVERIFY(!QFile::exists(HostControl::keyStoreEntryFile(service + QStringLiteral("/k"))));
}

void ServiceNameTest::refusalIsTranslated()
{
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const Outcome outcome
            = runJob(JobKind::Write, QStringLiteral("../x"), QStringLiteral("k"), nullptr, "x");
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(outcome.errorString, QStringLiteral("[Arcavel::PlainTextStore] ") + s_message);
}

int main(int argc, char *argv[])
{
    // Before anything reads it: QSettings takes the settings directory once per process.
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary directory");
    s_root = &root;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(s_configDir)));
    QCoreApplication app(argc, argv);
    ServiceNameTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servicename.moc"
