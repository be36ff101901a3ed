// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_ENTRYRUN_P_H
#define ARCAVEL_ENTRYRUN_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the Android
// backend and may change from version to version without notice.
//

#include "android/bridge/javaobjects_p.h"
#include "jobs/job_p.h"
#include "store/plaintextstore_p.h"
#include "store/settingslock_p.h"

#include <QByteArray>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

namespace Arcavel {

class JobRun;

// What a step of an entry run answers: the run ends here, with an error and its message (NoError
// and no message for success), or it goes on, with a settings step to run next on the job's
// thread when the answer comes from the worker thread. Steps never end the run themselves: the
// entry run ends it, once, with the answer that ends it.
class StepOutcome
{
public:
    // On the job's thread, under the lock, with a store on the job's settings.
    using SettingsStep = std::function<StepOutcome(JobPrivate *job, PlainTextStore &store)>;

    static StepOutcome end(Error error = NoError, const QString &errorString = QString())
    {
        return StepOutcome(false, error, errorString, nullptr);
    }
    static StepOutcome goOn(SettingsStep next = nullptr)
    {
        return StepOutcome(true, NoError, QString(), std::move(next));
    }
    // From the worker thread, once the run has made an irreversible key-store change (a key pair
    // removed): next is the settings change that belongs to it, and it is made even when the
    // job or its settings object is gone by then, under the same lock, through a settings
    // object of the run's own on the same file and format (with a null job when the job is
    // gone, and nothing emitted).
    static StepOutcome complete(SettingsStep next)
    {
        StepOutcome outcome(true, NoError, QString(), std::move(next));
        outcome.m_completes = true;
        return outcome;
    }

    bool goesOn() const { return m_goesOn; }
    bool completes() const { return m_completes; }
    Error error() const { return m_error; }
    const QString &errorString() const { return m_errorString; }
    const SettingsStep &next() const { return m_next; }

private:
    StepOutcome(bool goesOn, Error error, const QString &errorString, SettingsStep next)
        : m_goesOn(goesOn), m_error(error), m_errorString(errorString), m_next(std::move(next))
    { }

    bool m_goesOn;
    bool m_completes = false;
    Error m_error;
    QString m_errorString;
    SettingsStep m_next;
};

// One run of an entry's backend: what the three jobs share (the service check, the cross-process
// lock, the key store) and the hand-offs between the job's thread and the library's worker
// thread. It owns the lock for the run, and it alone ends the job, in end().
//
// No key-store call and no lock wait ever blocks the job's thread. The run tries the lock once,
// without waiting, on the job's thread. When it gets it (or no lock can be had), the settings
// step before the key store runs right there, and only the key-store steps go to the worker
// thread; a read of a missing entry never leaves the job's thread. When another process holds
// the lock, the wait goes to the worker thread, and that settings step follows it as a step on
// the job's thread.
//
// The key-store steps run on the worker thread, attached to the Java VM, with a copy of the
// job's inputs taken when the run began. What touches the job's settings (QSettings is not
// thread-safe, and the caller may use the object too) or the job itself runs as a step on the
// job's thread: the settings step that the key-store steps answer with.
class EntryRun
{
public:
    // A backend's steps, in their order; each but keyStoreSteps may be null.
    struct Steps
    {
        // On the job's thread, before the lock: refusals that need neither settings nor key store.
        StepOutcome (*refusals)(EntryRun &run);
        // On the job's thread, under the lock, before the first key-store step. A step that ends
        // the run here hands its results to job.
        StepOutcome (*beforeKeyStore)(EntryRun &run, JobPrivate *job, PlainTextStore &store);
        // On the worker thread: the key-store steps. They end the run with a failure, or go on
        // with the settings step that ends it.
        StepOutcome (*keyStoreSteps)(EntryRun &run);
    };

    // On the job's thread, from scheduledStart(). A service that cannot name default settings
    // fails the job at once; otherwise the steps run as described above, when its turn comes.
    static void start(JobPrivate *job, const Steps &steps);

    ~EntryRun();

    // The job's inputs when the run began.
    const QString &service() const { return m_service; }
    const QString &key() const { return m_key; }
    const QByteArray &data() const { return m_data; }
    JobPrivate::Mode mode() const { return m_mode; }

    // What the settings step before the key store read for the key-store steps: a read's
    // ciphertext and payload kind.
    const QByteArray &stored() const { return m_stored; }
    JobPrivate::Mode storedMode() const { return m_storedMode; }
    void setStored(const QByteArray &stored, JobPrivate::Mode mode)
    {
        m_stored = stored;
        m_storedMode = mode;
    }

    // What the settings step before the key store found for the key-store steps: the entries
    // of a service.
    const QVector<PlainTextStore::Entry> &entries() const { return m_entries; }
    void setEntries(const QVector<PlainTextStore::Entry> &entries) { m_entries = entries; }

    // On the worker thread: opens and loads "AndroidKeyStore". False when that failed.
    bool openKeyStore();

    // On the worker thread, before the run's first irreversible key-store change: false when
    // the job or the settings object given to it is gone (or the application object is going).
    // The key-store steps then answer with abandoned(), changing nothing.
    bool mayChange() const;
    // Ends a run whose job or settings object went before its first change: a job still there
    // fails as one whose settings object is gone; a gone one emits nothing.
    static StepOutcome abandoned();
    const java::security::KeyStore &keyStore() const { return m_keyStore; }

    // On the worker thread: removes the key pair under alias as a delete does, only when the key
    // store holds it (on API 23 to 30 removing an absent one fails, and an entry whose key pair
    // is gone, restored from a backup, could never be deleted). Goes on when the pair is gone
    // now; a job or settings object gone before the removal answers abandoned(); a failed check
    // or removal ends the run with OtherError and failure, the job's own message.
    StepOutcome removeKeyPair(const QString &alias, const QString &failure) const;

private:
    EntryRun(JobPrivate *job, const Steps &steps);
    Q_DISABLE_COPY(EntryRun)

    // On the job's thread: everything before the worker thread, in order.
    StepOutcome beforeWorker(JobPrivate *job);
    // On the worker thread: the lock wait when needed, then the key-store steps and the settings
    // step they answer with.
    void onWorker();
    // On the worker thread: runs outcome's settings step on the job's thread, or only ends the
    // run there when outcome ends it. True when the run goes on; never after the last step,
    // from which going on ends the run in success.
    bool onJobThread(const StepOutcome &outcome, bool last);
    // On the job's thread: runs a settings step with a store made for it. When the caller's
    // settings object has been destroyed since the run began, the run ends instead, and nothing
    // is written.
    StepOutcome inSettings(JobPrivate *job, const StepOutcome::SettingsStep &step);
    // A settings step through a settings object of the run's own on the job's file and format,
    // for complete(); on whichever thread the run is.
    StepOutcome inOwnSettings(JobPrivate *job, const StepOutcome::SettingsStep &step);
    // On the job's thread: the one place that ends the run. It lets the lock go first.
    void end(JobPrivate *job, const StepOutcome &outcome);

    // Takes the cross-process lock, waiting for it at most timeoutMs; a write or delete then
    // checks that the settings file can be parsed. Goes on when the run may go on; otherwise the
    // lock is held still only when it was the settings that failed. Any thread, as it touches
    // only the run's own objects.
    StepOutcome takeLock(int timeoutMs);
    // The settings file, as the run's own settings object reads it under the lock.
    StepOutcome settingsParse();

    const Steps m_steps;
    std::shared_ptr<JobRun> m_run;
    QString m_service;
    QString m_key;
    QByteArray m_data;
    JobPrivate::Mode m_mode = JobPrivate::Text;
    // Read only on the job's thread.
    QPointer<QSettings> m_settings;
    bool m_hadSettings = false;
    // Set on the thread that destroys the caller's settings object, read on the worker thread.
    const std::shared_ptr<std::atomic<bool>> m_settingsGone
            = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::Connection m_settingsWatch;
    bool m_synced = false;
    // Whether the lock is to be waited for on the worker thread.
    bool m_waitOnWorker = false;
    QString m_settingsFile;
    QSettings::Format m_settingsFormat = QSettings::NativeFormat;
    SettingsLock::Purpose m_purpose = SettingsLock::Purpose::Write;
    QByteArray m_stored;
    JobPrivate::Mode m_storedMode = JobPrivate::Text;
    QVector<PlainTextStore::Entry> m_entries;
    std::unique_ptr<SettingsLock> m_lock;
    // The settings check's parse, for the run's change under the same lock; let go with it.
    std::shared_ptr<CheckedFile> m_checked;
    java::security::KeyStore m_keyStore;
};

} // namespace Arcavel

#endif // ARCAVEL_ENTRYRUN_P_H
