// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef JOBRUNNER_H
#define JOBRUNNER_H

// Running the jobs through the public API, in this process or in a child process of the test
// (for what only a new process shows: the JVM's startup options, its error output).

#include <arcavel/arcavel.h>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

enum class JobKind { Write, Read, Delete };

struct Outcome
{
    int finishedCount = 0;
    Arcavel::Error error = Arcavel::NoError;
    QString errorString;
    QByteArray data; // read jobs only
    QString text; // read jobs only

    QByteArray serialize() const;
    static Outcome parse(const QByteArray &lines);
};

// Starts the job, waits for its end and deletes it. finishedCount stays 0 when finished came
// from inside start() or not at all.
Outcome runJob(Arcavel::Job *job);

// One job of that kind, not started, auto-delete off; a write stores payload as binary data.
Arcavel::Job *makeJob(JobKind kind, const QString &service, const QString &key, QSettings *settings,
                      const QByteArray &payload = QByteArray());

// One job of that kind, waited for; a write stores payload as binary data. A null settings
// pointer: the settings named after the service.
Outcome runJob(JobKind kind, const QString &service, const QString &key, QSettings *settings,
               const QByteArray &payload = QByteArray());

struct ChildResult
{
    int exitCode = -1; // -1: did not start, crashed or was killed
    QByteArray out;
    QByteArray err;
};

// Runs this executable again with args in env and waits for it. Both of its outputs are
// passed on to this process's standard output afterwards, so that JVM warnings in them fail
// the test as ours do.
ChildResult runSelf(const QStringList &args,
                    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Every file and directory below dir, relative to it and sorted, each file with a digest of
// its contents: a comparison shows anything made, changed or removed anywhere in the tree.
QStringList treeSnapshot(const QString &dir);

// The value of "key=value" among lines; null when missing.
QByteArray field(const QByteArray &lines, const QByteArray &key);

#endif // JOBRUNNER_H
