// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobrunner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <cstdio>

using namespace Arcavel;

// Runs password jobs to their end, in this process or in a child, and reduces what happened to
// values a test can compare. A job is built unstarted, then started, waited for, read and deleted
// in one call, which gives an Outcome. That Outcome can cross a process boundary as "name=value"
// lines, which field() picks apart again on the parsing side. Message, data and text travel as
// hex, so a newline inside them cannot break the line format. Directory snapshots show what a run
// left on disk.
QByteArray Outcome::serialize() const
{
    return "finished=" + QByteArray::number(finishedCount) + "\nerror="
            + QByteArray::number(int(error)) + "\nmessage=" + errorString.toUtf8().toHex()
            + "\ndata=" + data.toHex() + "\ntext=" + text.toUtf8().toHex() + '\n';
}

Outcome Outcome::parse(const QByteArray &lines)
{
    Outcome outcome;
    // A missing line converts to 0, so a child that printed no outcome parses as finishedCount 0.
    outcome.finishedCount = field(lines, "finished").toInt();
    outcome.error = Error(field(lines, "error").toInt());
    outcome.errorString = QString::fromUtf8(QByteArray::fromHex(field(lines, "message")));
    outcome.data = QByteArray::fromHex(field(lines, "data"));
    outcome.text = QString::fromUtf8(QByteArray::fromHex(field(lines, "text")));
    return outcome;
}

Job *makeJob(JobKind kind, const QString &service, const QString &key, QSettings *settings,
             const QByteArray &payload)
{
    Job *job = nullptr;
    switch (kind) {
    case JobKind::Write: {
        auto *writer = new WritePasswordJob(service);
        writer->setBinaryData(payload);
        job = writer;
        break;
    }
    case JobKind::Read:
        job = new ReadPasswordJob(service);
        break;
    case JobKind::Delete:
        job = new DeletePasswordJob(service);
        break;
    }
    job->setKey(key);
    job->setSettings(settings);
    job->setAutoDelete(false);
    return job;
}

Outcome runJob(JobKind kind, const QString &service, const QString &key, QSettings *settings,
               const QByteArray &payload)
{
    return runJob(makeJob(kind, service, key, settings, payload));
}

Outcome runJob(Job *job)
{
    // The results are read after finished() and the job is deleted below, so it must not delete
    // itself, whoever built it.
    job->setAutoDelete(false);
    QSignalSpy spy(job, &Job::finished);
    job->start();
    Outcome outcome;
    // The spy is connected before start(), so an emission from inside start() is already recorded
    // here. The wait is then skipped and the outcome keeps its defaults, as it does after 60
    // seconds without a signal.
    if (spy.isEmpty() && spy.wait(60000)) {
        // A stray second emission would show here.
        QCoreApplication::processEvents();
        outcome.finishedCount = spy.count();
        outcome.error = job->error();
        outcome.errorString = job->errorString();
        if (auto *reader = qobject_cast<ReadPasswordJob *>(job)) {
            outcome.data = reader->binaryData();
            outcome.text = reader->textData();
        }
    }
    delete job;
    return outcome;
}

ChildResult runSelf(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), args);
    ChildResult child;
    if (!process.waitForFinished(120000)) {
        // Not run, or not finished: say which, rather than leave it to look like a crash.
        qWarning("child %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                 qPrintable(process.errorString()));
        process.kill();
        process.waitForFinished();
    }
    child.out = process.readAllStandardOutput();
    child.err = process.readAllStandardError();
    std::fwrite(child.out.constData(), 1, child.out.size(), stdout);
    std::fwrite(child.err.constData(), 1, child.err.size(), stdout);
    std::fflush(stdout);
    // exitStatus() is NormalExit for a process that never started too, so the error is checked as
    // well; otherwise exitCode keeps its -1.
    if (process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart)
        child.exitCode = process.exitCode();
    return child;
}

QStringList treeSnapshot(const QString &dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString entry = QDir(dir).relativeFilePath(path);
        QFile file(path);
        // Directories and files that cannot be opened are listed by path alone.
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            entry += QLatin1Char(' ')
                    + QString::fromLatin1(
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                     .toHex());
        entries << entry;
    }
    // The iterator promises no order, so unsorted lists of equal trees could differ.
    entries.sort();
    return entries;
}

QByteArray field(const QByteArray &lines, const QByteArray &key)
{
    for (const QByteArray &line : lines.split('\n')) {
        // With the "=" included, "data" does not match "database=1"; for "data=6869" the value
        // starts at index 5. The first match wins.
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QByteArray();
}
