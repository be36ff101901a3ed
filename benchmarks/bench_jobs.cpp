// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// How long the jobs take on the host platform, from start() to finished, and how long the
// job's thread is kept from its events meanwhile. Not part of the test suite: run
// build/bin/bench_jobs (Qt Test benchmark options apply, e.g. -iterations 50);
// benchmarks/compare.sh runs it side by side with the build of an earlier commit.

#include <arcavel/arcavel.h>

#include "hostcontrol.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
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
    void longestPause_data();
    void longestPause();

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

void JobBenchmark::longestPause_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("device");

    for (const bool device : {false, true}) {
        for (const char *kind : {"write, new key pair", "write", "read", "delete"}) {
            const QByteArray name = QByteArray(kind) + (device ? ", device profile" : "");
            QTest::newRow(name.constData()) << QString::fromLatin1(kind) << device;
        }
    }
}

// The longest gap between two timeouts of a 1 ms timer on the job's thread while the job runs,
// reported as the result (in milliseconds), with the job's whole duration beside it. The
// device profile makes the host key store as slow as a device's: 2 s per key generation,
// 40 ms per key-store or cipher call. Uses the test controls, so it needs this build's jar.
void JobBenchmark::longestPause()
{
    QFETCH(QString, kind);
    QFETCH(bool, device);

    const QString key = QStringLiteral("pause-%1").arg(++m_freshKeys);
    if (kind != QLatin1String("write, new key pair")) {
        auto *writer = new WritePasswordJob(QStringLiteral("bench"));
        writer->setKey(key);
        writer->setTextData(QStringLiteral("secret"));
        runToEnd(writer);
    }
    HostControl::setDelays(device ? 2000 : 0, device ? 40 : 0);

    Job *job = nullptr;
    if (kind.startsWith(QLatin1String("write"))) {
        auto *writer = new WritePasswordJob(QStringLiteral("bench"));
        writer->setTextData(QStringLiteral("new secret"));
        job = writer;
    } else if (kind == QLatin1String("read")) {
        job = new ReadPasswordJob(QStringLiteral("bench"));
    } else {
        job = new DeletePasswordJob(QStringLiteral("bench"));
    }
    job->setKey(key);
    job->setSettings(m_settings.data());
    job->setAutoDelete(false);

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    QSignalSpy spy(job, &Job::finished);
    clock.start();
    ticker.start();
    job->start();
    QVERIFY(spy.wait(120000));
    const qint64 whole = clock.nsecsElapsed();
    // The gap up to the end counts too: the timer may not have fired since.
    longest = qMax(longest, whole - last);
    ticker.stop();
    HostControl::setDelays(0, 0);
    QCOMPARE(job->error(), NoError);
    delete job;

    qInfo("longest pause %.1f ms of a %.1f ms job", longest / 1e6, whole / 1e6);
    QTest::setBenchmarkResult(longest / 1e6, QTest::WalltimeMilliseconds);
}

QTEST_GUILESS_MAIN(JobBenchmark)
#include "bench_jobs.moc"
