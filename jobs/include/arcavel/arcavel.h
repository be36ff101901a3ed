#ifndef ARCAVEL_ARCAVEL_H
#define ARCAVEL_ARCAVEL_H

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#if defined(ARCAVEL_LIBRARY)
#define ARCAVEL_EXPORT Q_DECL_EXPORT
#else
#define ARCAVEL_EXPORT Q_DECL_IMPORT
#endif

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Arcavel {

class JobExecutor;
class JobPrivate;
class ReadPasswordJobPrivate;
class WritePasswordJobPrivate;
class DeletePasswordJobPrivate;

/// Result of a job. The numbers are part of the API.
enum Error {
    NoError = 0, ///< the job succeeded
    EntryNotFound = 1, ///< there is no entry for the service and key
    AccessDenied = 4, ///< the key store or the settings could not be opened or written
    OtherError = 7 ///< any other failure
};

/// Base class of the password jobs.
///
/// Configure a job, connect to finished() and call start(). Jobs are asynchronous towards the
/// caller and strictly serial among themselves: start() returns at once, and the job runs later
/// from the event loop of the thread that owns it, one job at a time, in the order of the start()
/// calls. That thread must run a Qt event loop.
///
/// Every run ends with exactly one emission of finished(), in success and failure alike; it is
/// never emitted from inside start(). In the handler, error() and errorString() tell the outcome.
///
/// Ownership: the application owns its jobs, through a QObject parent or through auto-delete,
/// which is on by default: after emitting finished() the job calls deleteLater() on itself. A
/// handler of finished() must not delete the job directly; it may call deleteLater() or change
/// the auto-delete flag, which is read only after the emission. A QSettings object given to
/// setSettings() stays the application's: the job only observes it and forgets it when it is
/// destroyed.
class ARCAVEL_EXPORT Job : public QObject
{
    Q_OBJECT
public:
    ~Job() override;

    /// The service given at construction.
    QString service() const;

    /// Settings in which the entry is kept, or null for settings named after the service
    /// (organization = service, no application name). Null again once the object is destroyed.
    QSettings *settings() const;
    void setSettings(QSettings *settings);

    /// Requests a run and returns at once. Each call queues the job once more.
    void start();

    /// Whether the job deletes itself (deleteLater()) after emitting finished(). Default: true.
    bool autoDelete() const;
    void setAutoDelete(bool autoDelete);

    /// Kept and reported only; no backend on this platform consults it. Default: false.
    bool insecureFallback() const;
    void setInsecureFallback(bool insecureFallback);

    /// The key of the entry inside the service.
    QString key() const;
    void setKey(const QString &key);

    /// Outcome of the last run that failed; NoError and a null string if none did.
    Error error() const;
    QString errorString() const;

Q_SIGNALS:
    /// Emitted once at the end of every run, from the event loop, with the job itself.
    void finished(Arcavel::Job *job);

protected:
    /// Takes ownership of the private object.
    Job(JobPrivate *d, QObject *parent);

    Q_INVOKABLE void doStart();

    void setError(Error error);
    void setErrorString(const QString &errorString);

    /// End the run; called by the backends.
    void emitFinished();
    void emitFinishedWithError(Error error, const QString &errorString);

    JobPrivate *const d;

private:
    /// Called by the executor when the job's turn has come.
    void scheduledStart();

    friend class JobExecutor;
    friend class ReadPasswordJobPrivate;
    friend class WritePasswordJobPrivate;
    friend class DeletePasswordJobPrivate;
};

/// Reads the secret stored under service() and key().
class ARCAVEL_EXPORT ReadPasswordJob : public Job
{
    Q_OBJECT
public:
    explicit ReadPasswordJob(const QString &service, QObject *parent = nullptr);

    /// The secret as UTF-8 text, up to its first NUL byte; null before a successful run.
    QString textData() const;
    /// The secret's bytes, all of them; null before a successful run.
    QByteArray binaryData() const;
};

/// Stores a secret under service() and key(), replacing what was stored there.
class ARCAVEL_EXPORT WritePasswordJob : public Job
{
    Q_OBJECT
public:
    explicit WritePasswordJob(const QString &service, QObject *parent = nullptr);

    /// The payload; the last of the two calls before the run decides what is stored.
    void setTextData(const QString &text);
    void setBinaryData(const QByteArray &data);
};

/// Removes the secret stored under service() and key().
class ARCAVEL_EXPORT DeletePasswordJob : public Job
{
    Q_OBJECT
public:
    explicit DeletePasswordJob(const QString &service, QObject *parent = nullptr);
};

/// Whether secrets can be stored on this platform.
ARCAVEL_EXPORT bool isAvailable();

} // namespace Arcavel

#endif // ARCAVEL_ARCAVEL_H
