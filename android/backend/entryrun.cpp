// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "android/backend/entryrun_p.h"

#include "jobs/entryjobs_p.h"
#include "jobs/jobrun_p.h"
#include "jobs/passwordjobs_p.h"
#include "store/servicename_p.h"
#include "store/settingslock_p.h"

#include <QCoreApplication>

namespace Arcavel {

using java::security::KeyStore;

void EntryRun::start(JobPrivate *job, const Steps &steps)
{
    auto run = std::unique_ptr<EntryRun>(new EntryRun);
    run->m_settings = job->settings;
    run->m_hadSettings = !run->m_settings.isNull();
    if (run->m_hadSettings) {
        run->m_settingsFile = run->m_settings->fileName();
        run->m_settingsFormat = run->m_settings->format();
    } else {
        QString refusal;
        const std::unique_ptr<QSettings> own = serviceSettings(job->service, &refusal);
        if (!own) {
            JobRun::finishNow(job, AccessDenied, refusal);
            return;
        }
        run->m_settingsFile = own->fileName();
        run->m_settingsFormat = own->format();
    }
    run->m_wholeFile = qobject_cast<ListEntriesJobPrivate *>(job);
    run->m_purpose = qobject_cast<ReadPasswordJobPrivate *>(job) || run->m_wholeFile
            ? SettingsLock::Purpose::Read
            : qobject_cast<DeletePasswordJobPrivate *>(job)
                    || qobject_cast<DeleteAllEntriesJobPrivate *>(job)
            ? SettingsLock::Purpose::Delete
            : SettingsLock::Purpose::Write;
    run->m_service = job->service;
    run->m_key = job->key;
    run->m_data = job->data;
    run->m_mode = job->mode;
    run->m_run = std::make_shared<JobRun>(job);

    if (steps.checks && !steps.checks(*run, job))
        return;

    // One try without waiting: when nobody else holds the lock, nothing here can block. When
    // the lock could not be had, the worker thread takes it again, waiting, and the run ends
    // with what that attempt reports. Settings that fail under the lock end the run at once:
    // QSettings reports a parse fault only to the first object that reads the file.
    QString errorString;
    const Error error = run->takeLock(0, &errorString);
    if (error != NoError && run->m_lock) {
        run->finish(job, error, errorString);
        return;
    }
    const bool waitOnWorker = error != NoError;
    if (!waitOnWorker && steps.settings) {
        bool goOn = false;
        run->runSettings(job, [&](JobPrivate *job, PlainTextStore &store) {
            goOn = steps.settings(*run, job, store);
        });
        if (!goOn)
            return;
    }

    const std::shared_ptr<JobRun> jobRun = run->m_run;
    const auto settings = steps.settings;
    const auto keyStore = steps.keyStore;
    // Made and released on the worker thread: the key store and every Java object of the run
    // live there.
    std::shared_ptr<EntryRun> owned(run.release());
    jobRun->start([owned, waitOnWorker, settings, keyStore]() mutable {
        const JniEnvironment attached; // the thread stays attached until it ends
        EntryRun &run = *owned;
        bool goOn = true;
        if (waitOnWorker) {
            goOn = run.lock();
            if (goOn && settings) {
                bool settled = false;
                goOn = run.settingsStep([&](JobPrivate *job, PlainTextStore &store) {
                    settled = settings(run, job, store);
                }) && settled;
            }
        }
        if (goOn)
            keyStore(run);
        owned.reset();
    });
}

EntryRun::~EntryRun() = default;

Error EntryRun::takeLock(int timeoutMs, QString *errorString)
{
    m_lock = std::make_unique<SettingsLock>(m_settingsFile, m_purpose, timeoutMs);
    if (m_lock->error() != NoError) {
        const Error error = m_lock->error();
        *errorString = m_lock->errorString();
        m_lock.reset();
        return error;
    }
    return m_purpose == SettingsLock::Purpose::Read && !m_wholeFile ? NoError
                                                                    : settingsParse(errorString);
}

bool EntryRun::lock()
{
    QString errorString;
    const Error error = takeLock(SettingsLock::TimeoutMs, &errorString);
    if (error != NoError) {
        fail(error, errorString);
        return false;
    }
    return true;
}

Error EntryRun::settingsParse(QString *errorString) const
{
    // A file that QSettings cannot parse would be written back without what it could not
    // parse: a change fails before it touches anything, the key store included. This object
    // of the run's own (QSettings objects on one file may live on different threads) reads
    // the file as it is under the lock. QSettings parses the sections of a file only when they
    // are first needed, and reports a fault to the object that needed them: all keys are asked
    // for here.
    QSettings settings(m_settingsFile, m_settingsFormat);
    settings.allKeys();
    const bool deleting = m_purpose == SettingsLock::Purpose::Delete;
    const bool reading = m_purpose == SettingsLock::Purpose::Read;
    switch (settings.status()) {
    case QSettings::NoError:
        return NoError;
    case QSettings::AccessError:
        *errorString = reading
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not read data from settings: access error")
                : deleting
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not delete data from settings: access error")
                : QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not store data in settings: access error");
        return AccessDenied;
    default:
        *errorString = reading
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not read data from settings: format error")
                : deleting
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not delete data from settings: format error")
                : QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not store data in settings: format error");
        return OtherError;
    }
}

bool EntryRun::openKeyStore(const QString &failure)
{
    m_keyStore = KeyStore::getInstance(QStringLiteral("AndroidKeyStore"));
    if (!m_keyStore.isValid() || !m_keyStore.load(KeyStore::LoadStoreParameter(jobject(nullptr)))) {
        fail(AccessDenied, failure);
        return false;
    }
    return true;
}

bool EntryRun::settingsStep(const std::function<void(JobPrivate *job, PlainTextStore &store)> &step)
{
    bool lost = false;
    const bool ran = m_run->onJobThread([&](JobPrivate *job) { lost = !runSettings(job, step); });
    return ran && !lost;
}

bool EntryRun::runSettings(JobPrivate *job,
                           const std::function<void(JobPrivate *job, PlainTextStore &store)> &step)
{
    if (m_hadSettings && !m_settings) {
        finish(job, OtherError,
               QCoreApplication::translate("Arcavel::PlainTextStore",
                                           "The settings object was destroyed while the job "
                                           "was running"));
        return false;
    }
    // Once per run, before its first use under the lock: the caller's object then sees what
    // other processes wrote. Settings of the service's own are made anew for each step and
    // read the file then. Without the lock, nothing has changed that the object should see.
    if (m_hadSettings && !m_synced && m_lock && m_lock->held()) {
        m_settings->sync();
        m_synced = true;
    }
    PlainTextStore store(m_service, m_settings.data());
    step(job, store);
    return true;
}

void EntryRun::fail(Error error, const QString &errorString)
{
    m_run->onJobThread([&](JobPrivate *job) { finish(job, error, errorString); });
}

void EntryRun::finish(JobPrivate *job, Error error, const QString &errorString)
{
    m_lock.reset();
    m_run->finish(job, error, errorString);
}

} // namespace Arcavel
