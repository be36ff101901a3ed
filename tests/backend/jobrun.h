#ifndef ARCAVEL_TESTS_JOBRUN_H
#define ARCAVEL_TESTS_JOBRUN_H

#include <arcavel/arcavel.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

// What a job run ended with.
struct Outcome
{
    int finishedCount = 0;
    Arcavel::Error error = Arcavel::NoError;
    QString errorString;
    QByteArray data; // read jobs only
    QString text; // read jobs only
};

// Starts the job, waits for its end and deletes it. finishedCount stays 0 when finished came
// from inside start() or not at all.
inline Outcome runJob(Arcavel::Job *job)
{
    job->setAutoDelete(false);
    QSignalSpy spy(job, &Arcavel::Job::finished);
    job->start();
    Outcome outcome;
    if (!spy.isEmpty()) {
        qWarning("finished was emitted from inside start()");
        return outcome;
    }
    if (!spy.wait(60000))
        return outcome;
    // Give a stray second emission the chance to show.
    QCoreApplication::processEvents();
    outcome.finishedCount = spy.count();
    outcome.error = job->error();
    outcome.errorString = job->errorString();
    if (auto *reader = qobject_cast<Arcavel::ReadPasswordJob *>(job)) {
        outcome.data = reader->binaryData();
        outcome.text = reader->textData();
    }
    delete job;
    return outcome;
}

#endif // ARCAVEL_TESTS_JOBRUN_H
