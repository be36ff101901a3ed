// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_ARCAVEL_H
#define ARCAVEL_ARCAVEL_H

/// \file arcavel.h
/// The whole API: the job classes, their result codes and isAvailable(). Include it as
/// `#include <arcavel/arcavel.h>`; it brings the version macros of arcavel_version.h along.

#include <arcavel/arcavel_version.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSharedDataPointer>
#include <QtCore/QString>

/// \cond internal
#if defined(ARCAVEL_LIBRARY)
#define ARCAVEL_EXPORT Q_DECL_EXPORT
#else
#define ARCAVEL_EXPORT Q_DECL_IMPORT
#endif
/// \endcond

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

/// Secrets for Qt applications: jobs that store, read and delete them.
namespace Arcavel {

/// \cond internal
// The namespace's meta-object: QMetaEnum and QDebug know Error by its names.
Q_NAMESPACE_EXPORT(ARCAVEL_EXPORT)
/// \endcond

class JobExecutor;
class JobPrivate;
class JobRun;
class ReadPasswordJobPrivate;
class WritePasswordJobPrivate;
class DeletePasswordJobPrivate;
class EntryInfoPrivate;
class ListEntriesJobPrivate;

/// Result of a job, as Job::error() reports it. The numbers are part of the API; the library
/// produces no other values.
enum Error {
    /// The job succeeded; also the value of a job that has not failed yet.
    NoError = 0,
    /// The settings hold no entry for the service and key (reading only).
    EntryNotFound = 1,
    /// The key store could not be opened, the entry's private key could not be fetched, the
    /// settings could not be read or written, or the service name cannot name default
    /// settings (see Job::setSettings()).
    AccessDenied = 4,
    /// Any other failure: a payload larger than 1 MiB (see WritePasswordJob::setTextData()),
    /// key generation, encryption or decryption, removing the key, a settings file in a format
    /// that cannot be read, settings that another process kept locked for too long, a settings
    /// object destroyed while its job ran.
    OtherError = 7
};
Q_ENUM_NS(Error)

/// Base class of the password jobs, which do the work: ReadPasswordJob, WritePasswordJob and
/// DeletePasswordJob. Applications make those, never a Job itself.
///
/// Configure a job (setKey(), for a write the payload, optionally setSettings()), connect to
/// finished() and call start():
///
/// \code
/// auto *job = new Arcavel::ReadPasswordJob(QStringLiteral("mail"));
/// job->setKey(QStringLiteral("alice@example.org"));
/// QObject::connect(job, &Arcavel::Job::finished, [job](Arcavel::Job *) {
///     if (job->error() == Arcavel::NoError)
///         use(job->textData());
/// });
/// job->start();
/// \endcode
///
/// **Running.** Jobs are asynchronous towards the caller and strictly serial among
/// themselves: start() returns at once, and the job runs later, one job at a time in the order
/// in which the starts reach the library's one queue, whatever thread owns each job. That
/// thread must run a Qt event loop. Processes that share a settings file take turns as well: a
/// job holds a lock beside the settings file (`<settings file>.arcavel-lock`) while it works,
/// and fails with OtherError, changing nothing, when another process holds it for more than 10
/// seconds.
///
/// **Threads.** The key-store work (opening the key store, key generation, fetching the entry,
/// encryption and decryption, removing the key pair) and the wait for another process's lock
/// run on a thread of the library's own, attached to the Java VM. The steps on the settings
/// (the lock tried once without waiting before them), the results and finished() happen on the
/// job's thread, from its event loop, which therefore goes on with its other events while the
/// job works. Do not block the job's thread waiting for finished() without processing events:
/// the job needs that event loop to end, and jobs need an application object: one started
/// without it is reported at once, as a warning in the logging category "arcavel". A job
/// destroyed while it runs emits nothing and stops before its next change; a delete whose key
/// pair is already removed then removes the entry's settings values too, so that it is whole
/// or not begun. A settings object given to setSettings() and destroyed before its job's
/// change is not touched again, and the job fails with OtherError, writing nowhere else. Once
/// the application object begins to go, no queued job starts and none emits anything; a job
/// still in a key-store step never finishes, and exit does not wait for it.
///
/// **Finishing.** Every run ends with exactly one emission of finished(), in success and
/// failure alike, and never from inside start(). In the handler, error() and errorString()
/// tell the outcome, and a ReadPasswordJob has its results. The job only ever reports failures
/// this way: nothing throws and nothing returns an error.
///
/// **Ownership.** The application owns its jobs, through a QObject parent or through
/// auto-delete, which is on by default: after emitting finished() the job calls deleteLater()
/// on itself. A handler of finished() may do anything with the job: read its results, change
/// autoDelete() (read only after the emission), start it again, call deleteLater(), run a
/// nested event loop (a dialog's exec()), and destroy it there or directly, itself or through
/// its parent; the library touches a destroyed job no more. Jobs started meanwhile wait until
/// the handler has returned or the job is gone. A job that is destroyed while it waits for its
/// turn is skipped. A QSettings object given to
/// setSettings() stays the application's: the job only observes it, and uses it on the job's
/// thread only.
class ARCAVEL_EXPORT Job : public QObject
{
    Q_OBJECT
public:
    /// Destroys the job and its private state; never the settings object given to it.
    ~Job() override;

    /// The service given at construction; it cannot be changed.
    QString service() const;

    /// The settings in which the entry is kept, as given to setSettings(). Null when none
    /// was given, when null was given, or once that object has been destroyed. With none
    /// given, or null, the job uses settings named after the service (organization = service,
    /// no application name); a job whose object has been destroyed fails with OtherError.
    QSettings *settings() const;
    /// Keeps the entry in \a settings instead of the settings named after the service. No
    /// ownership is taken: the job only observes the object, and when it is destroyed before
    /// the job's change, the job fails with OtherError "The settings object was destroyed while
    /// the job was running" and writes nowhere. All jobs given one settings object share its
    /// key space, whatever their
    /// service. Null goes back to the settings named after the service; their file lies below
    /// the settings directory, so there a service that starts with "/" or has a ".." segment
    /// is refused (AccessDenied) before anything is touched.
    void setSettings(QSettings *settings);

    /// Requests a run and returns at once; the job runs when its turn comes in the event
    /// loop, and finished() is emitted at the end of the run. Each call queues the job once
    /// more.
    void start();

    /// Whether the job deletes itself (deleteLater()) after emitting finished(). True for a
    /// new job.
    bool autoDelete() const;
    /// Sets whether the job deletes itself after emitting finished(); read after the
    /// emission, so a handler of finished() can still change it for that run.
    void setAutoDelete(bool autoDelete);

    /// The insecure-fallback flag: kept and reported only, since no backend of this library
    /// has an insecure fallback to use. False for a new job.
    bool insecureFallback() const;
    /// Sets the insecure-fallback flag; changes nothing else.
    void setInsecureFallback(bool insecureFallback);

    /// The key of the entry inside the service; null for a new job.
    QString key() const;
    /// Sets the key of the entry inside the service; set it before the job's turn comes.
    void setKey(const QString &key);

    /// The result code of the latest run: each run begins with NoError. NoError for a new
    /// job.
    Error error() const;
    /// The translated message that goes with error(), without details such as the key; null
    /// when the latest run succeeded, and for a new job.
    QString errorString() const;

Q_SIGNALS:
    /// Emitted once at the end of every run, in success and failure alike, on the job's
    /// thread and never from inside start(). \a job is the job itself.
    /// With auto-delete on, the job is deleted (by deleteLater()) after the emission.
    void finished(Arcavel::Job *job);

    /// \cond internal
    // What the password jobs and the library use; applications cannot make a JobPrivate.
protected:
    /// Makes a job whose state is \a d, which it takes ownership of, with the QObject parent
    /// \a parent; used by the constructors of the password jobs.
    Job(JobPrivate *d, QObject *parent);

    /// Hands the job to the queue of jobs; start() posts a call of it to the job's thread.
    Q_INVOKABLE void doStart();

    /// Sets error() without emitting anything.
    void setError(Error error);
    /// Sets errorString() without emitting anything.
    void setErrorString(const QString &errorString);

    /// Ends the run: emits finished(), then schedules the job's deletion if autoDelete() is
    /// on.
    void emitFinished();
    /// Sets error() and errorString(), then ends the run like emitFinished().
    void emitFinishedWithError(Error error, const QString &errorString);

    /// The job's private state, owned by the job.
    JobPrivate *const d;

private:
    /// Called by the executor when the job's turn has come.
    void scheduledStart();

    friend class JobExecutor;
    friend class JobRun;
    friend class ReadPasswordJobPrivate;
    friend class WritePasswordJobPrivate;
    friend class DeletePasswordJobPrivate;
    /// \endcond
};

/// Reads the secret stored under Job::service() and Job::key(). When finished() reports
/// NoError, textData() and binaryData() hold it; a missing entry is EntryNotFound.
class ARCAVEL_EXPORT ReadPasswordJob : public Job
{
    Q_OBJECT
public:
    /// Makes a read job for \a service, with the QObject parent \a parent (may be null).
    explicit ReadPasswordJob(const QString &service, QObject *parent = nullptr);

    /// The secret decoded as UTF-8, up to its first NUL byte; null until a run succeeded, and
    /// again from the start of every run until that run succeeds.
    /// A secret stored as bytes is decoded all the same.
    QString textData() const;
    /// The secret's bytes, all of them; null as textData() is.
    QByteArray binaryData() const;
};

/// Stores a secret under Job::service() and Job::key(), replacing what was stored there. The
/// payload is taken when the job runs: set it before its turn comes.
class ARCAVEL_EXPORT WritePasswordJob : public Job
{
    Q_OBJECT
public:
    /// Makes a write job for \a service, with the QObject parent \a parent (may be null).
    explicit WritePasswordJob(const QString &service, QObject *parent = nullptr);

    /// Stores \a text, as its UTF-8 bytes, marked as text. Of this call and setBinaryData(),
    /// the last one before the run decides what is stored. At most 1 MiB (1,048,576 bytes of
    /// UTF-8) can be stored: a longer text fails the job with OtherError, "The secret is too
    /// large: at most 1 MiB (1048576 bytes) can be stored", before the key store is opened, and
    /// what was stored before stays.
    void setTextData(const QString &text);
    /// Stores \a data exactly as it is, marked as bytes. Of this call and setTextData(), the
    /// last one before the run decides what is stored. At most 1 MiB (1,048,576 bytes) can be
    /// stored; a longer payload fails the job with OtherError as for setTextData().
    void setBinaryData(const QByteArray &data);
};

/// Removes the secret stored under Job::service() and Job::key(): its key pair and its two
/// settings values, nothing else (entries whose keys extend this key stay). Removing an entry
/// that does not exist is no error.
class ARCAVEL_EXPORT DeletePasswordJob : public Job
{
    Q_OBJECT
public:
    /// Makes a delete job for \a service, with the QObject parent \a parent (may be null).
    explicit DeletePasswordJob(const QString &service, QObject *parent = nullptr);
};

/// One entry of a service as ListEntriesJob found it: its key, the kind of its secret and,
/// when the job checked, whether its key pair is in the key store. A value class; copies are
/// cheap.
class ARCAVEL_EXPORT EntryInfo
{
public:
    /// The kind of secret an entry holds, as it was stored.
    enum Kind {
        /// Stored with WritePasswordJob::setTextData() (also an entry whose kind is missing or
        /// unknown, which ReadPasswordJob reads as text).
        Text = 0,
        /// Stored with WritePasswordJob::setBinaryData().
        Binary = 1
    };

    /// What ListEntriesJob found out about the entry's key pair.
    enum KeyPairState {
        /// The job did not check (ListEntriesJob::setKeyPairCheckEnabled() was off).
        KeyPairNotChecked = 0,
        /// The key store holds the entry's key pair.
        KeyPairPresent = 1,
        /// The key store holds no key pair for the entry (after a restore from a backup, for
        /// instance): reading it fails with AccessDenied until it is written again.
        KeyPairMissing = 2
    };

    /// An entry with an empty key, of kind Text, not checked.
    EntryInfo();
    /// A copy of \a other; cheap, the data is shared.
    EntryInfo(const EntryInfo &other);
    /// Makes this entry a copy of \a other.
    EntryInfo &operator=(const EntryInfo &other);
    ~EntryInfo();
    /// Swaps this entry with \a other.
    void swap(EntryInfo &other) noexcept { d.swap(other.d); }

    /// The entry's key, as the settings spell it (see the README on keys with "//"): give it
    /// to Job::setKey() to read, write or delete the entry.
    QString key() const;
    /// The kind of the entry's secret.
    Kind kind() const;
    /// Whether the entry's key pair is in the key store, if the job checked.
    KeyPairState keyPairState() const;

private:
    explicit EntryInfo(EntryInfoPrivate *d);

    QSharedDataPointer<EntryInfoPrivate> d;

    friend class ListEntriesJobPrivate;
};

/// Lists the entries of Job::service(): every key under which a WritePasswordJob stored a
/// secret in the job's settings (see Job::setSettings()), with the kind of its secret. Nothing
/// is decrypted, and Job::key() plays no part. Other values kept in the same settings are not
/// entries and are not listed. A missing or empty settings file is an empty list, not an
/// error; a settings file that cannot be read or parsed fails the job (AccessDenied or
/// OtherError), and so does a failed key-pair check (OtherError).
///
/// Like every job it takes the settings lock (for reading) while it runs, on the job's thread;
/// the key-pair check, when enabled, runs on the library's thread as every key-store step does.
/// Without the check the job never reaches that thread.
class ARCAVEL_EXPORT ListEntriesJob : public Job
{
    Q_OBJECT
public:
    /// Makes a list job for \a service, with the QObject parent \a parent (may be null).
    explicit ListEntriesJob(const QString &service, QObject *parent = nullptr);

    /// Whether the job also checks each entry's key pair. False for a new job.
    bool isKeyPairCheckEnabled() const;
    /// Sets whether the job also asks the key store, for each entry, whether its key pair is
    /// there: the way to find the entries that a restore from a backup left unreadable. Off by
    /// default, since on a device each check is a key-store call of tens of milliseconds. Set
    /// it before the job's turn comes.
    void setKeyPairCheckEnabled(bool enabled);

    /// The entries found, sorted by key (by UTF-16 code units, in any locale). Empty until a
    /// run succeeded, and again from the start of every run until that run succeeds.
    QList<EntryInfo> entries() const;
};

/// Removes every entry of Job::service() (what ListEntriesJob lists) as one run under the
/// settings lock: each entry's key pair, one after the other, and then the two settings values
/// of every entry whose key pair is gone, as DeletePasswordJob removes them, in one change of
/// the settings file. Only the listed entries' key pairs are touched, and values that are not
/// entries stay. Job::key() plays no part. A service without entries succeeds.
///
/// When a key-store step fails, the job fails with its error: the entries before it are
/// removed, the one it failed on and the later ones remain whole. When the settings change
/// fails, the job fails with its error, and the entries whose key pairs it removed (every entry,
/// unless a key-store step failed first) remain without them. A job destroyed while it runs
/// removes no further key pair, and the entries whose key pairs it has removed lose their values
/// too, as DeletePasswordJob does. Running the job again removes what remains.
class ARCAVEL_EXPORT DeleteAllEntriesJob : public Job
{
    Q_OBJECT
public:
    /// Makes a job that removes every entry of \a service, with the QObject parent \a parent
    /// (may be null).
    explicit DeleteAllEntriesJob(const QString &service, QObject *parent = nullptr);
};

/// Whether secrets can be stored on this platform; always true where the library builds.
ARCAVEL_EXPORT bool isAvailable();

} // namespace Arcavel

/// \cond internal
// Movable: QList holds entries in place.
Q_DECLARE_SHARED(Arcavel::EntryInfo)
/// \endcond

#endif // ARCAVEL_ARCAVEL_H
