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

#include <functional>
#include <memory>

namespace Arcavel {

class JobRun;

// One run of an entry's backend: what the three jobs share (the service check, the cross-process
// lock, the key store) and the hand-offs between the job's thread and the library's worker
// thread. It owns the lock for the run.
//
// No key-store call and no lock wait ever blocks the job's thread. The run tries the lock once,
// without waiting, on the job's thread. When it gets it (or no lock can be had), the steps
// before the first key-store step, which touch only the settings, run right there, and only the
// key-store steps go to the worker thread; a read of a missing entry never leaves the job's
// thread. When another process holds the lock, the wait goes to the worker thread, and those
// settings steps follow it as a step on the job's thread.
//
// The key-store steps run on the worker thread, attached to the Java VM, with a copy of the
// job's inputs taken when the run began. What touches the job's settings (QSettings is not
// thread-safe, and the caller may use the object too) or the job itself runs as a step on the
// job's thread.
class EntryRun
{
public:
    // A backend's steps, in their order. Each of the first two returns false when it has ended
    // the run (through finish()); it may be null when the backend has no such steps.
    struct Steps
    {
        // On the job's thread, before the lock: refusals that need neither settings nor key store.
        bool (*checks)(EntryRun &run, JobPrivate *job);
        // On the job's thread, under the lock, before the first key-store step.
        bool (*settings)(EntryRun &run, JobPrivate *job, PlainTextStore &store);
        // On the worker thread: the key-store steps and the settings steps after them.
        void (*keyStore)(EntryRun &run);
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

    // What the settings steps read for the key-store steps (a read's ciphertext, the entries
    // of a service).
    const QByteArray &stored() const { return m_stored; }
    void setStored(const QByteArray &stored) { m_stored = stored; }
    const QVector<PlainTextStore::Entry> &entries() const { return m_entries; }
    void setEntries(const QVector<PlainTextStore::Entry> &entries) { m_entries = entries; }

    // The calls below are made on the worker thread. Each returns false once the run has ended
    // (it failed, or the job is gone): the steps must then return at once.

    // Opens and loads "AndroidKeyStore"; failure ends the job with AccessDenied and the message.
    bool openKeyStore(const QString &failure);
    const java::security::KeyStore &keyStore() const { return m_keyStore; }

    // Runs step on the job's thread with a settings store made for it. When the caller's
    // settings object has been destroyed since the run began, the job fails instead, and nothing
    // is written.
    bool settingsStep(const std::function<void(JobPrivate *job, PlainTextStore &store)> &step);

    // Ends the job with the error, on the job's thread.
    void fail(Error error, const QString &errorString);

    // On the job's thread, inside a settings step or a check: lets the lock go, then ends the
    // job.
    void finish(JobPrivate *job, Error error = NoError, const QString &errorString = QString());

private:
    EntryRun() = default;
    Q_DISABLE_COPY(EntryRun)

    // Takes the cross-process lock, waiting for it at most timeoutMs; a write or delete then
    // checks that the settings file can be parsed. NoError when the run may go on; otherwise
    // the lock is held still only when it was the settings that failed. Any thread, as it
    // touches only the run's own objects.
    Error takeLock(int timeoutMs, QString *errorString);
    // The settings file, as the run's own settings object reads it under the lock.
    Error settingsParse(QString *errorString) const;
    // On the worker thread: waits for the cross-process lock, failing the run without it.
    bool lock();
    // On the job's thread: the settings steps of the run, under the lock.
    bool runSettings(JobPrivate *job,
                     const std::function<void(JobPrivate *job, PlainTextStore &store)> &step);

    std::shared_ptr<JobRun> m_run;
    QString m_service;
    QString m_key;
    QByteArray m_data;
    JobPrivate::Mode m_mode = JobPrivate::Text;
    // Read only on the job's thread.
    QPointer<QSettings> m_settings;
    bool m_hadSettings = false;
    bool m_synced = false;
    QString m_settingsFile;
    QSettings::Format m_settingsFormat = QSettings::NativeFormat;
    SettingsLock::Purpose m_purpose = SettingsLock::Purpose::Write;
    QByteArray m_stored;
    QVector<PlainTextStore::Entry> m_entries;
    // A list of entries checks under the lock that the whole file can be parsed, as a change
    // does: one it cannot parse would be listed in part.
    bool m_wholeFile = false;
    std::unique_ptr<SettingsLock> m_lock;
    java::security::KeyStore m_keyStore;
};

} // namespace Arcavel

#endif // ARCAVEL_ENTRYRUN_P_H
