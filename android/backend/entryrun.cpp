// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "android/backend/entryrun_p.h"

#include "jobs/entryjobs_p.h"
#include "jobs/jobrun_p.h"
#include "jobs/passwordjobs_p.h"
#include "store/servicename_p.h"
#include "store/settingslock_p.h"

#ifndef Q_OS_ANDROID
#include "android/host/hostlibraryhooks_p.h"
#endif

namespace Arcavel {

using java::security::KeyStore;

namespace {

// How long a job waits for another process's settings lock: tests on the host shorten it
// through the host platform's test controls.
int settingsLockWaitMs()
{
#ifdef Q_OS_ANDROID
    return SettingsLock::TimeoutMs;
#else
    return ArcavelHost::settingsLockTimeoutMs(SettingsLock::TimeoutMs);
#endif
}

} // namespace

EntryRun::EntryRun(JobPrivate *job, const Steps &steps)
    : m_steps(steps),
      m_run(std::make_shared<JobRun>(job)),
      m_service(job->service),
      m_key(job->key),
      m_data(job->data),
      m_mode(job->mode),
      m_settings(job->settings),
      m_hadSettings(job->settingsGiven)
{
    if (m_settings) {
        const std::shared_ptr<std::atomic<bool>> gone = m_settingsGone;
        m_settingsWatch = QObject::connect(m_settings.data(), &QObject::destroyed,
                                           [gone] { *gone = true; });
    }
    // A list reads; it finds a file QSettings cannot parse in full when it reads all keys.
    m_purpose = qobject_cast<ReadPasswordJobPrivate *>(job)
                    || qobject_cast<ListEntriesJobPrivate *>(job)
            ? SettingsLock::Purpose::Read
            : qobject_cast<DeletePasswordJobPrivate *>(job)
                    || qobject_cast<DeleteAllEntriesJobPrivate *>(job)
            ? SettingsLock::Purpose::Delete
            : SettingsLock::Purpose::Write;
}

EntryRun::~EntryRun()
{
    QObject::disconnect(m_settingsWatch);
}

namespace {

QString lostSettingsMessage()
{
    return storeMessage(StoreOutcome::SettingsDestroyed, SettingsUse::Write);
}

} // namespace

void EntryRun::start(JobPrivate *job, const Steps &steps)
{
    auto run = std::unique_ptr<EntryRun>(new EntryRun(job, steps));
    const StepOutcome outcome = run->beforeWorker(job);
    if (!outcome.goesOn()) {
        run->end(job, outcome);
        return;
    }
    const std::shared_ptr<JobRun> jobRun = run->m_run;
    // Made and released on the worker thread: the key store and every Java object of the run
    // live there.
    std::shared_ptr<EntryRun> owned(run.release());
    // The worker thread is attached to the Java VM from its first work until it ends, and the
    // VM's shutdown at exit waits for every thread still attached: so an idle worker is ended
    // when the application object goes, before that shutdown.
    jobRun->start(
            [owned]() mutable {
                const JniEnvironment attached; // the thread stays attached until it ends
                owned->onWorker();
                owned.reset();
            },
            JobRun::AtExit::Join);
}

StepOutcome EntryRun::beforeWorker(JobPrivate *job)
{
    // Given and gone while the job waited: the job fails rather than write anywhere else.
    if (m_hadSettings && !m_settings)
        return StepOutcome::end(OtherError, lostSettingsMessage());
    if (m_hadSettings) {
        m_settingsFile = m_settings->fileName();
        m_settingsFormat = m_settings->format();
    } else {
        QString refusal;
        const std::unique_ptr<QSettings> own = serviceSettings(m_service, &refusal);
        if (!own)
            return StepOutcome::end(AccessDenied, refusal);
        m_settingsFile = own->fileName();
        m_settingsFormat = own->format();
    }

    if (m_steps.refusals) {
        const StepOutcome refused = m_steps.refusals(*this);
        if (!refused.goesOn())
            return refused;
    }

    // One try without waiting: when nobody else holds the lock, nothing here can block. When
    // the lock could not be had, the worker thread takes it again, waiting, and the run ends
    // with what that attempt reports. Settings that fail under the lock end the run at once:
    // QSettings reports a parse fault only to the first object that reads the file.
    const StepOutcome locked = takeLock(0);
    if (!locked.goesOn() && m_lock)
        return locked;
    m_waitOnWorker = !locked.goesOn();
    if (!m_waitOnWorker && m_steps.beforeKeyStore)
        return inSettings(job, [this](JobPrivate *job, PlainTextStore &store) {
            return m_steps.beforeKeyStore(*this, job, store);
        });
    return StepOutcome::goOn();
}

void EntryRun::onWorker()
{
    if (m_waitOnWorker) {
        StepOutcome locked = takeLock(settingsLockWaitMs());
        if (locked.goesOn() && m_steps.beforeKeyStore)
            locked = StepOutcome::goOn([this](JobPrivate *job, PlainTextStore &store) {
                return m_steps.beforeKeyStore(*this, job, store);
            });
        if (!onJobThread(locked, false))
            return;
    }
    onJobThread(m_steps.keyStoreSteps(*this), true);
}

bool EntryRun::onJobThread(const StepOutcome &outcome, bool last)
{
    if (outcome.goesOn() && !outcome.next() && !last)
        return true;
    bool goesOn = false;
    const bool ran = m_run->onJobThread([&](JobPrivate *job) {
        StepOutcome settled = outcome;
        if (outcome.goesOn() && outcome.next())
            settled = outcome.completes() && m_hadSettings && !m_settings
                    ? inOwnSettings(job, outcome.next())
                    : inSettings(job, outcome.next());
        // Nothing comes after the last step: going on from there is success.
        if (last && settled.goesOn())
            settled = StepOutcome::end();
        goesOn = settled.goesOn();
        if (!goesOn)
            end(job, settled);
    });
    // The job is gone: what completes a change already made is made all the same, here.
    if (!ran && outcome.completes())
        inOwnSettings(nullptr, outcome.next());
    return goesOn;
}

bool EntryRun::mayChange() const
{
    return m_run->jobLives() && !*m_settingsGone;
}

StepOutcome EntryRun::abandoned()
{
    return StepOutcome::end(OtherError, lostSettingsMessage());
}

StepOutcome EntryRun::inOwnSettings(JobPrivate *job, const StepOutcome::SettingsStep &step)
{
    QSettings own(m_settingsFile, m_settingsFormat);
    PlainTextStore store(m_service, &own);
    store.useChecked(&m_checked);
    return step(job, store);
}

StepOutcome EntryRun::removeKeyPair(const QString &alias, const QString &failure) const
{
    bool unknown = false;
    const bool present = m_keyStore.containsAlias(alias, &unknown);
    if (unknown)
        return StepOutcome::end(OtherError, failure);
    // Removing the key pair cannot be undone: a job (or settings object) gone by now is not
    // begun.
    if (!mayChange())
        return abandoned();
    if (present && !m_keyStore.deleteEntry(alias))
        return StepOutcome::end(OtherError, failure);
    return StepOutcome::goOn();
}

StepOutcome EntryRun::takeLock(int timeoutMs)
{
    m_lock = std::make_unique<SettingsLock>(m_settingsFile, m_purpose, timeoutMs);
    if (m_lock->error() != NoError) {
        const StepOutcome failed = StepOutcome::end(m_lock->error(), m_lock->errorString());
        m_lock.reset();
        return failed;
    }
    return m_purpose == SettingsLock::Purpose::Read ? StepOutcome::goOn() : settingsParse();
}

StepOutcome EntryRun::settingsParse()
{
    // A file that QSettings cannot parse would be written back without what it could not
    // parse: a change fails before it touches anything, the key store included.
    const StoreOutcome parsed
            = PlainTextStore::checkFile(m_settingsFile, m_settingsFormat, &m_checked);
    return parsed == StoreOutcome::Done
            ? StepOutcome::goOn()
            : StepOutcome::end(storeError(parsed), storeMessage(parsed, m_purpose));
}

bool EntryRun::openKeyStore()
{
    m_keyStore = KeyStore::getInstance(QStringLiteral("AndroidKeyStore"));
    return m_keyStore.isValid() && m_keyStore.load(KeyStore::LoadStoreParameter(jobject(nullptr)));
}

StepOutcome EntryRun::inSettings(JobPrivate *job, const StepOutcome::SettingsStep &step)
{
    if (m_hadSettings && !m_settings)
        return StepOutcome::end(OtherError, lostSettingsMessage());
    // Once per run, before its first use under the lock: the caller's object then sees what
    // other processes wrote. Settings of the service's own are made anew for each step and
    // read the file then. Without the lock, only a file that is gone has changed for the object.
    if (m_hadSettings && !m_synced && m_lock && (m_lock->held() || m_lock->noFile())) {
        m_settings->sync();
        m_synced = true;
    }
    PlainTextStore store(m_service, m_settings.data());
    store.useChecked(&m_checked);
    return step(job, store);
}

void EntryRun::end(JobPrivate *job, const StepOutcome &outcome)
{
    // The check's private copy goes while the lock is held still.
    m_checked.reset();
    m_lock.reset();
    m_run->end(job, outcome.error(), outcome.errorString());
}

} // namespace Arcavel
