// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_FUZZJOBS_H
#define ARCAVEL_FUZZJOBS_H

#include <arcavel/arcavel.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

namespace FuzzJobs {

// Starts job and runs an event loop until it has finished; returns how often it did.
inline int run(Arcavel::Job *job)
{
    int finished = 0;
    QEventLoop loop;
    QObject::connect(job, &Arcavel::Job::finished, &loop, [&] {
        ++finished;
        loop.quit();
    });
    job->setAutoDelete(false);
    job->start();
    if (finished == 0)
        loop.exec();
    // A second finished would be queued behind the first.
    QCoreApplication::processEvents();
    return finished;
}

} // namespace FuzzJobs

#endif // ARCAVEL_FUZZJOBS_H
