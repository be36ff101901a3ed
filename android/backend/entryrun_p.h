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

#include <functional>
#include <memory>

namespace Arcavel {

class JobRun;

// One run of an entry's backend: what the three jobs share (the service check, the cross-process
// lock, the key store) and the hand-offs between the job's thread and the library's worker
// thread. It owns the lock for the run.
//
// The backend's steps run on the worker thread, attached to the Java VM, with a copy of the
// job's inputs taken when the run began: no key-store call and no lock wait ever blocks the
// job's thread. What touches the job's settings (QSettings is not thread-safe, and the caller
// may use the object too) or the job itself runs as a step on the job's thread.
class EntryRun
{
public:
    using Steps = void (*)(EntryRun &run);

    // On the job's thread, from scheduledStart(). A service that cannot name default settings
    // fails the job at once; otherwise steps runs on the worker thread when its turn comes.
    static void start(JobPrivate *job, Steps steps);

    ~EntryRun();

    // The job's inputs when the run began.
    const QString &service() const { return m_service; }
    const QString &key() const { return m_key; }
    const QByteArray &data() const { return m_data; }
    JobPrivate::Mode mode() const { return m_mode; }

    // The calls below are made on the worker thread. Each returns false once the run has ended
    // (it failed, or the job is gone): the steps must then return at once.

    // Waits for the cross-process lock. The first settings step after it lets the job's own
    // settings object see what other processes wrote. A write or delete then fails when the
    // settings file cannot be parsed.
    bool lock();
    // Opens and loads "AndroidKeyStore"; failure ends the job with AccessDenied and the message.
    bool openKeyStore(const QString &failure);
    const java::security::KeyStore &keyStore() const { return m_keyStore; }

    // Runs step on the job's thread with a settings store made for it. When the caller's
    // settings object has been destroyed since the run began, the job fails instead, and nothing
    // is written.
    bool settingsStep(const std::function<void(JobPrivate *job, PlainTextStore &store)> &step);

    // Ends the job with the error, on the job's thread.
    void fail(Error error, const QString &errorString);

    // On the job's thread, inside a settings step: lets the lock go, then ends the job.
    void finish(JobPrivate *job, Error error = NoError, const QString &errorString = QString());

private:
    EntryRun() = default;
    bool settingsParse();
    Q_DISABLE_COPY(EntryRun)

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
    std::unique_ptr<SettingsLock> m_lock;
    java::security::KeyStore m_keyStore;
};

} // namespace Arcavel

#endif // ARCAVEL_ENTRYRUN_P_H
