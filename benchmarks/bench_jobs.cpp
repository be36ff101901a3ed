// How long the jobs take on the host platform, from start() to finished. Not part of the test
// suite: run build/bin/bench_jobs (Qt Test benchmark options apply, e.g. -iterations 50).

#include <arcavel/arcavel.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Arcavel;

class JobBenchmark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void write_data();
    void write();
    void read_data();
    void read();
    void writeWithNewKeyPair();

private:
    void runToEnd(Job *job);
    QTemporaryDir m_dir;
    QScopedPointer<QSettings> m_settings;
    // Outside the measured function, which Qt Test calls again for warm-up and for more
    // iterations: every write gets a key that has no key pair yet.
    int m_freshKeys = 0;
};

void JobBenchmark::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("ARCAVEL_HOST_KEYSTORE_DIR", m_dir.filePath(QStringLiteral("keystore")).toUtf8());
    m_settings.reset(
            new QSettings(m_dir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat));
}

void JobBenchmark::runToEnd(Job *job)
{
    job->setSettings(m_settings.data());
    job->setAutoDelete(false);
    QSignalSpy spy(job, &Job::finished);
    job->start();
    QVERIFY(spy.wait(60000));
    QCOMPARE(job->error(), NoError);
    delete job;
}

void JobBenchmark::write_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16 bytes") << 16;
    QTest::newRow("245 bytes") << 245;
    // Past one RSA block: an RSA-encrypted AES key and the payload under AES/GCM.
    QTest::newRow("2 KiB") << 2048;
    QTest::newRow("64 KiB") << 65536;
    QTest::newRow("1 MiB") << (1 << 20);
}

void JobBenchmark::write()
{
    QFETCH(int, size);
    const QByteArray payload(size, 'p');
    QBENCHMARK
    {
        auto *job = new WritePasswordJob(QStringLiteral("bench"));
        job->setKey(QStringLiteral("existing"));
        job->setBinaryData(payload);
        runToEnd(job);
    }
}

void JobBenchmark::read_data()
{
    write_data();
}

void JobBenchmark::read()
{
    QFETCH(int, size);
    auto *writer = new WritePasswordJob(QStringLiteral("bench"));
    writer->setKey(QStringLiteral("existing"));
    writer->setBinaryData(QByteArray(size, 'p'));
    runToEnd(writer);
    QBENCHMARK
    {
        auto *job = new ReadPasswordJob(QStringLiteral("bench"));
        job->setKey(QStringLiteral("existing"));
        runToEnd(job);
    }
}

void JobBenchmark::writeWithNewKeyPair()
{
    QBENCHMARK
    {
        auto *job = new WritePasswordJob(QStringLiteral("bench"));
        job->setKey(QStringLiteral("fresh-%1").arg(++m_freshKeys));
        job->setTextData(QStringLiteral("secret"));
        runToEnd(job);
    }
}

QTEST_GUILESS_MAIN(JobBenchmark)
#include "bench_jobs.moc"
