// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The jobs against their floor, in one process: each job beside the same Java work made in one
// JNI call (benchmarks/java/arcavel/bench/FloorWork.java) plus the same QSettings calls on the
// same file, alternated round by round; reads and writes in stores of different sizes; and the
// command-line tool against a bare Java process; the list of a store's entries against the
// plain QSettings walk that finds the same keys; and the removal of all entries against that
// walk, the same Java deletes and one QSettings removal of them all. Prints medians and their
// ratios; it asserts
// nothing about time. Run build/bin/bench_ratios [--rounds N] [--tool-rounds N]
// [--entries 10,1000,10000] [--warm-up N] [--only REGEX] [--dir DIR].

#include <arcavel/arcavel.h>

#include <QAndroidJniEnvironment>
#include <QAndroidJniObject>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Arcavel;

namespace {

// First part of every alias. The floor calls and the key-file names join it to the key with a
// slash, so key "r16" has the alias "bench/r16". The jobs get the two parts separately, and save()
// finds a job's key file only if the library joins them the same way.
const QString Service = QStringLiteral("bench");

// std::exit() does not unwind the stack, so the locals of the callers are not destroyed: after a
// failure the temporary directory made in main() stays on disk with the stores in it.
[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_ratios: %s\n", qPrintable(why));
    std::exit(1);
}

// A Java exception stays pending on the thread until it is cleared, and few JNI calls are allowed
// meanwhile. The measuring methods call this after they have read their timer, so the check is not
// part of the result.
void checkJava(const char *what)
{
    QAndroidJniEnvironment env;
    if (env->ExceptionCheck()) {
        // Before ExceptionClear(), which drops the exception whose trace is printed here.
        env->ExceptionDescribe();
        env->ExceptionClear();
        fail(QStringLiteral("Java failed: %1").arg(QLatin1String(what)));
    }
}

// Copies the bytes into a new Java array; later changes on either side do not reach the other.
QAndroidJniObject javaBytes(const QByteArray &bytes)
{
    QAndroidJniEnvironment env;
    jbyteArray array = env->NewByteArray(jsize(bytes.size()));
    env->SetByteArrayRegion(array, 0, jsize(bytes.size()),
                            reinterpret_cast<const jbyte *>(bytes.constData()));
    QAndroidJniObject object(array);
    // The wrapper holds a global reference of its own. This thread does not return to Java between
    // calls, so without this line every call would leave one more local reference behind.
    env->DeleteLocalRef(array);
    return object;
}

// The opposite of javaBytes(). The array must be a valid object, since its length is asked first;
// the buffer may start uninitialised because the region copied next covers all of it.
QByteArray qtBytes(const QAndroidJniObject &array)
{
    QAndroidJniEnvironment env;
    const auto javaArray = static_cast<jbyteArray>(array.object());
    QByteArray bytes(int(env->GetArrayLength(javaArray)), Qt::Uninitialized);
    env->GetByteArrayRegion(javaArray, 0, jsize(bytes.size()),
                            reinterpret_cast<jbyte *>(bytes.data()));
    return bytes;
}

// The benchmark's own Java class, from the directory it was compiled into.
QAndroidJniObject loadFloor()
{
    const QAndroidJniObject dir
            = QAndroidJniObject::fromString(QStringLiteral(ARCAVEL_BENCH_CLASSES));
    // URLClassLoader takes a URL for a directory only if it ends in a slash, and takes it for a
    // jar otherwise. File.toURI() adds that slash when the directory exists, so the path goes
    // through File instead of being put together as text.
    const QAndroidJniObject url
            = QAndroidJniObject("java/io/File", "(Ljava/lang/String;)V", dir.object())
                      .callObjectMethod("toURI", "()Ljava/net/URI;")
                      .callObjectMethod("toURL", "()Ljava/net/URL;");
    // The loader's constructor takes a URL[], so an array of length 1 with exactly that element
    // type is made and filled through java.lang.reflect.Array.
    const QAndroidJniObject urlClass = QAndroidJniObject::callStaticObjectMethod(
            "java/lang/Class", "forName", "(Ljava/lang/String;)Ljava/lang/Class;",
            QAndroidJniObject::fromString(QStringLiteral("java.net.URL")).object());
    const QAndroidJniObject urls = QAndroidJniObject::callStaticObjectMethod(
            "java/lang/reflect/Array", "newInstance", "(Ljava/lang/Class;I)Ljava/lang/Object;",
            urlClass.object(), jint(1));
    QAndroidJniObject::callStaticMethod<void>("java/lang/reflect/Array", "set",
                                              "(Ljava/lang/Object;ILjava/lang/Object;)V",
                                              urls.object(), jint(0), url.object());
    const QAndroidJniObject loader("java/net/URLClassLoader", "([Ljava/net/URL;)V", urls.object());
    const QAndroidJniObject floorClass = loader.callObjectMethod(
            "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;",
            QAndroidJniObject::fromString(QStringLiteral("arcavel.bench.FloorWork")).object());
    // A null array stands for "no parameters", here and in newInstance() below. The cast gives the
    // variadic call an argument of pointer type.
    const QAndroidJniObject constructor = floorClass.callObjectMethod(
            "getDeclaredConstructor", "([Ljava/lang/Class;)Ljava/lang/reflect/Constructor;",
            jobject(nullptr));
    const QAndroidJniObject floor = constructor.callObjectMethod(
            "newInstance", "([Ljava/lang/Object;)Ljava/lang/Object;", jobject(nullptr));
    checkJava("loading the floor class");
    return floor;
}

// Handles what is pending before a measurement starts: a QSettings object posts itself an
// update request on every change, and the sync it runs then belongs to whoever changed it.
void settle()
{
    // Without arguments this delivers the posted events of all objects of this thread, so changes
    // that restore() or an earlier side made to any store's settings are dealt with before the
    // timer starts.
    QCoreApplication::sendPostedEvents();
}

// An entry is two values below its key, such as "r16/type" and "r16/data", without the service.
// Jobs and floor read each other's entries, so these names must stay those that the library uses.
QString typeKey(const QString &key)
{
    return key + QLatin1String("/type");
}
QString dataKey(const QString &key)
{
    return key + QLatin1String("/data");
}

// The key store's file name for a short alias: "a", the URL-safe base64 of its UTF-16
// code units, ".entry".
QString entryFileName(const QString &alias)
{
    // The high byte of each unit goes first: "ab" becomes the bytes 00 61 00 62, in base64
    // "AGEAYg", and the file is "aAGEAYg.entry". The URL-safe alphabet has no slash, so the one in
    // "bench/r16" cannot split the path.
    QByteArray units;
    for (const QChar c : alias)
        units.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return QLatin1Char('a')
            + QString::fromLatin1(
                    units.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QLatin1String(".entry");
}

// The keys of the entries that settings hold, as an application finds them: every K whose
// K/data holds bytes and K/type a string, sorted.
QStringList entryKeys(QSettings *settings)
{
    QStringList keys;
    const QLatin1String suffix("/data");
    for (const QString &full : settings->allKeys()) {
        if (!full.endsWith(suffix))
            continue;
        const QString key = full.left(full.size() - suffix.size());
        if (settings->value(typeKey(key)).userType() == QMetaType::QString
            && settings->value(full).userType() == QMetaType::QByteArray)
            keys.append(key);
    }
    keys.sort();
    return keys;
}

// The two values of the entry key removed as the settings store removes them: what lies below
// them stays. Not synced.
void removeValues(QSettings *settings, const QString &key)
{
    QList<QPair<QString, QVariant>> kept;
    for (const QString &value : {typeKey(key), dataKey(key)}) {
        settings->beginGroup(value);
        const QStringList children = settings->allKeys();
        settings->endGroup();
        for (const QString &child : children) {
            const QString full = value + QLatin1Char('/') + child;
            kept.append(qMakePair(full, settings->value(full)));
        }
    }
    settings->remove(typeKey(key));
    settings->remove(dataKey(key));
    for (const auto &value : kept)
        settings->setValue(value.first, value.second);
}

// One store: a key-store directory and a settings file holding `size` entries.
struct Store
{
    int size = 0;
    // Given to Java by useStore() for work in this process, and to the tool through its
    // environment.
    QString keyStore;
    // Jobs and floor share this one object, so both sides meet the same cached contents and the
    // same file.
    std::unique_ptr<QSettings> settings;
};

// An entry as it was stored, to put back before each delete.
struct SavedEntry
{
    QString key;
    QString keyFile;
    // Full path of the entry's key-store file.
    QByteArray keyBytes;
    // Both settings values are kept as QVariant, so they go back with the type they were read
    // with.
    QVariant type;
    QVariant data;
};

class Bench
{
public:
    explicit Bench(const QString &root) : m_root(root), m_floor(loadFloor()) { }

    void run(int rounds, int warmUp, int toolRounds, const QList<int> &sizes);
    // Only the measurements whose names match.
    void setOnly(const QRegularExpression &only) { m_only = only; }

private:
    // "store": the stores of the reads, writes and lists, by size; any other name: a store that
    // each measurement empties.
    Store *makeStore(int size, const QString &name = QStringLiteral("store"));
    void useStore(Store *store);
    qint64 runJob(Job *job, Store *store);
    void writeEntry(Store *store, const QString &key, const QByteArray &payload);
    SavedEntry save(Store *store, const QString &key);
    // sync false: the settings are left for the caller to sync.
    void restore(Store *store, const SavedEntry &entry, bool sync = true);

    qint64 jobWrite(Store *store, const QString &key, const QByteArray &payload);
    qint64 jobRead(Store *store, const QString &key);
    qint64 jobDelete(Store *store, const QString &key);
    qint64 floorWrite(Store *store, const QString &key, const QByteArray &payload);
    qint64 floorRead(Store *store, const QString &key);
    qint64 floorDelete(Store *store, const QString &key);
    qint64 jobList(Store *store);
    qint64 floorList(Store *store);
    void fill(Store *store, const SavedEntry &model);
    qint64 jobDeleteAll(Store *store);
    qint64 floorDeleteAll(Store *store);

    qint64 runProcess(const QString &program, const QStringList &arguments, Store *store,
                      const QByteArray &input = QByteArray());

    QString m_root;
    QAndroidJniObject m_floor;
    std::map<int, std::unique_ptr<Store>> m_stores;
    std::vector<std::unique_ptr<Store>> m_emptied;
    // The store whose key-store directory Java uses now; null until the first useStore().
    Store *m_current = nullptr;
    QRegularExpression m_only;
};

Store *Bench::makeStore(int size, const QString &name)
{
    auto store = std::make_unique<Store>();
    store->size = size;
    const QString dir = m_root + QStringLiteral("/%1-%2").arg(name).arg(size);
    store->keyStore = dir + QLatin1String("/keystore");
    if (!QDir().mkpath(store->keyStore)
        || !QFile::setPermissions(store->keyStore,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        fail(QStringLiteral("cannot make %1").arg(store->keyStore));
    store->settings = std::make_unique<QSettings>(dir + QLatin1String("/settings.ini"),
                                                  QSettings::IniFormat);
    Store *made = store.get();
    if (name == QLatin1String("store"))
        m_stores[size] = std::move(store);
    else
        m_emptied.push_back(std::move(store));
    return made;
}

// Jobs and floor work on whatever directory was set last, so both call this first, before their
// timers start; a switch between stores therefore costs neither side measured time. Processes do
// not pass through here: runProcess() gives them the directory in their environment.
void Bench::useStore(Store *store)
{
    if (m_current == store)
        return;
    m_floor.callMethod<void>("useKeyStore", "(Ljava/lang/String;)V",
                             QAndroidJniObject::fromString(store->keyStore).object());
    checkJava("switching the key store");
    // Set only after the check, so it names a store whose switch succeeded.
    m_current = store;
}

// Runs one job to its end and takes ownership of it. The time goes from start() until the event
// loop has returned, so the delivery of the finished signal counts, while building the job and
// setting it up does not.
qint64 Bench::runJob(Job *job, Store *store)
{
    useStore(store);
    job->setSettings(store->settings.get());
    // The job must outlive its finished signal, since its error is read after the loop; it is
    // deleted by hand below.
    job->setAutoDelete(false);
    QEventLoop loop;
    // quit() works only on a loop that is running, so this counts on finished being emitted after
    // start() has returned.
    QObject::connect(job, &Job::finished, &loop, &QEventLoop::quit);
    settle();
    QElapsedTimer timer;
    timer.start();
    job->start();
    loop.exec();
    const qint64 nsecs = timer.nsecsElapsed();
    if (job->error() != NoError)
        fail(QStringLiteral("job failed: %1").arg(job->errorString()));
    delete job;
    return nsecs;
}

qint64 Bench::jobWrite(Store *store, const QString &key, const QByteArray &payload)
{
    auto *job = new WritePasswordJob(Service);
    job->setKey(key);
    job->setBinaryData(payload);
    return runJob(job, store);
}

qint64 Bench::jobRead(Store *store, const QString &key)
{
    auto *job = new ReadPasswordJob(Service);
    job->setKey(key);
    return runJob(job, store);
}

qint64 Bench::jobDelete(Store *store, const QString &key)
{
    auto *job = new DeletePasswordJob(Service);
    job->setKey(key);
    return runJob(job, store);
}

// The counterpart of jobWrite(): one Java call for the key-store and cipher work, then the
// settings calls. The conversions between Qt and Java data lie inside the timed part.
qint64 Bench::floorWrite(Store *store, const QString &key, const QByteArray &payload)
{
    useStore(store);
    QSettings *settings = store->settings.get();
    settle();
    QElapsedTimer timer;
    timer.start();
    const QAndroidJniObject ciphertext = m_floor.callObjectMethod(
            "write", "(Ljava/lang/String;[B)[B",
            QAndroidJniObject::fromString(Service + QLatin1Char('/') + key).object(),
            javaBytes(payload).object());
    const QByteArray bytes = qtBytes(ciphertext);
    // status() keeps the first error that the object met, so an earlier failure skips the write
    // here, leaves "stored" false below and ends the run.
    if (settings->status() == QSettings::NoError) {
        settings->setValue(typeKey(key), QStringLiteral("Binary"));
        settings->setValue(dataKey(key), bytes);
        // Writes the file now. Without it QSettings would write later from a posted event, which
        // the next settle() would handle outside any measurement.
        settings->sync();
    }
    const bool stored = settings->status() == QSettings::NoError;
    const qint64 nsecs = timer.nsecsElapsed();
    checkJava("floor write");
    if (!stored)
        fail(QStringLiteral("floor write: settings failed"));
    return nsecs;
}

// Needs an entry that exists, written by either side; a missing one ends the run.
qint64 Bench::floorRead(Store *store, const QString &key)
{
    useStore(store);
    QSettings *settings = store->settings.get();
    settle();
    QElapsedTimer timer;
    timer.start();
    if (!settings->contains(dataKey(key)))
        fail(QStringLiteral("floor read: no entry %1").arg(key));
    const QByteArray ciphertext = settings->value(dataKey(key)).toByteArray();
    const QAndroidJniObject plaintext = m_floor.callObjectMethod(
            "read", "(Ljava/lang/String;[B)[B",
            QAndroidJniObject::fromString(Service + QLatin1Char('/') + key).object(),
            javaBytes(ciphertext).object());
    const QByteArray bytes = qtBytes(plaintext);
    // The type is only looked up and checked for being there; the lookup is part of the timed
    // work.
    const QString type = settings->value(typeKey(key)).toString();
    const qint64 nsecs = timer.nsecsElapsed();
    checkJava("floor read");
    // The measured entries hold 16 or 245 bytes, so an empty result means that the read failed and
    // its time is worthless.
    if (bytes.isEmpty() || type.isEmpty())
        fail(QStringLiteral("floor read: nothing read"));
    return nsecs;
}

qint64 Bench::floorDelete(Store *store, const QString &key)
{
    useStore(store);
    QSettings *settings = store->settings.get();
    settle();
    QElapsedTimer timer;
    timer.start();
    m_floor.callMethod<void>(
            "delete", "(Ljava/lang/String;)V",
            QAndroidJniObject::fromString(Service + QLatin1Char('/') + key).object());
    if (settings->status() == QSettings::NoError) {
        removeValues(settings, key);
        settings->sync();
    }
    const bool removed = settings->status() == QSettings::NoError;
    const qint64 nsecs = timer.nsecsElapsed();
    checkJava("floor delete");
    if (!removed)
        fail(QStringLiteral("floor delete: settings failed"));
    return nsecs;
}

qint64 Bench::jobList(Store *store)
{
    auto *job = new ListEntriesJob(Service);
    int found = -1;
    QObject::connect(job, &Job::finished, job, [&found, job] { found = job->entries().size(); });
    const qint64 nsecs = runJob(job, store);
    // Every entry, less those a delete measured just before has taken away.
    const int stored = store->settings->allKeys()
                               .filter(QRegularExpression(QStringLiteral("/data$")))
                               .size();
    if (found != stored)
        fail(QStringLiteral("list: %1 entries of %2").arg(found).arg(stored));
    return nsecs;
}

// The walk an application would make to find the same keys: every K whose K/data holds bytes
// and K/type a string, sorted, after a sync that sees what other processes wrote.
qint64 Bench::floorList(Store *store)
{
    QSettings *settings = store->settings.get();
    settle();
    QElapsedTimer timer;
    timer.start();
    settings->sync();
    const QStringList keys = entryKeys(settings);
    const qint64 nsecs = timer.nsecsElapsed();
    if (keys.size() > store->size)
        fail(QStringLiteral("floor list: %1 entries of %2").arg(keys.size()).arg(store->size));
    return nsecs;
}

// The store filled again with its size of entries shaped as model (their key-store files are
// copies of its), before each removal of them all.
void Bench::fill(Store *store, const SavedEntry &model)
{
    for (int i = 0; i < store->size; ++i) {
        SavedEntry entry = model;
        entry.key = QStringLiteral("e%1").arg(i);
        entry.keyFile = store->keyStore + QLatin1Char('/')
                + entryFileName(Service + QLatin1Char('/') + entry.key);
        restore(store, entry, false);
    }
    store->settings->sync();
}

qint64 Bench::jobDeleteAll(Store *store)
{
    const qint64 nsecs = runJob(new DeleteAllEntriesJob(Service), store);
    if (!store->settings->allKeys().isEmpty())
        fail(QStringLiteral("delete-all: entries left"));
    return nsecs;
}

// The walk of floorList(), the key pairs removed in one Java call as the job removes them (each
// only when it is there), and the values of every entry removed as floorDelete() removes one,
// with one sync for all.
qint64 Bench::floorDeleteAll(Store *store)
{
    useStore(store);
    QSettings *settings = store->settings.get();
    settle();
    QElapsedTimer timer;
    timer.start();
    settings->sync();
    const QStringList keys = entryKeys(settings);
    QStringList aliases;
    aliases.reserve(keys.size());
    for (const QString &key : qAsConst(keys))
        aliases.append(Service + QLatin1Char('/') + key);
    m_floor.callMethod<void>(
            "deleteAll", "(Ljava/lang/String;)V",
            QAndroidJniObject::fromString(aliases.join(QLatin1Char('\n'))).object());
    for (const QString &key : qAsConst(keys))
        removeValues(settings, key);
    settings->sync();
    const bool removed = settings->status() == QSettings::NoError;
    const qint64 nsecs = timer.nsecsElapsed();
    checkJava("floor delete-all");
    if (!removed || keys.size() != store->size || !settings->allKeys().isEmpty())
        fail(QStringLiteral("floor delete-all: %1 entries of %2, settings %3")
                     .arg(keys.size())
                     .arg(store->size)
                     .arg(removed ? QStringLiteral("written") : QStringLiteral("failed")));
    return nsecs;
}

// Goes through the library's own job, so the key pair and the settings values are those of a real
// write; the time is dropped.
void Bench::writeEntry(Store *store, const QString &key, const QByteArray &payload)
{
    jobWrite(store, key, payload);
}

// Takes a copy of the key file and of both settings values. The entry must have been written
// before, or the missing key file ends the run.
SavedEntry Bench::save(Store *store, const QString &key)
{
    SavedEntry entry;
    entry.key = key;
    entry.keyFile
            = store->keyStore + QLatin1Char('/') + entryFileName(Service + QLatin1Char('/') + key);
    QFile file(entry.keyFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no key-store file %1").arg(entry.keyFile));
    entry.keyBytes = file.readAll();
    entry.type = store->settings->value(typeKey(key));
    entry.data = store->settings->value(dataKey(key));
    return entry;
}

void Bench::restore(Store *store, const SavedEntry &entry, bool sync)
{
    QFile file(entry.keyFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(entry.keyBytes) != entry.keyBytes.size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        fail(QStringLiteral("cannot restore %1").arg(entry.keyFile));
    file.close();
    store->settings->setValue(typeKey(entry.key), entry.type);
    store->settings->setValue(dataKey(entry.key), entry.data);
    if (sync)
        store->settings->sync();
}

// Time of a whole process, from before its start until its end has been seen, so the start of its
// virtual machine counts. With a null store the key-store variable stays as inherited. A null
// input leaves the standard input alone, whereas an empty but non-null one would be closed at
// once.
qint64 Bench::runProcess(const QString &program, const QStringList &arguments, Store *store,
                         const QByteArray &input)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (store)
        environment.insert(QStringLiteral("ARCAVEL_HOST_KEYSTORE_DIR"), store->keyStore);
    // The tool's class-data archive, made by its first run, in the benchmark's own directory.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QLatin1String("/cache"));
    process.setProcessEnvironment(environment);
    settle();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        // Tells the process that no more input comes; the bytes written before are still
        // delivered.
        process.closeWriteChannel();
    }
    // waitForFinished() is also false if the program could not be started or takes longer than two
    // minutes.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        fail(QStringLiteral("%1 %2 failed: %3")
                     .arg(program, arguments.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(process.readAllStandardError())));
    return timer.nsecsElapsed();
}

// Takes a copy, so the caller's samples stay in round order. For an even number it is the mean of
// the middle two, cut to a whole nanosecond: 4, 8, 10, 20 give 9. Without samples it is 0.
qint64 median(std::vector<qint64> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// A measured pair: the job and its floor, or the tool and the bare VM.
struct Pair
{
    // Matched against --only and used as the key of the medians, from which the size table looks
    // up its rows.
    QString name;
    // Both functions return nanoseconds and must be repeatable any number of times: whatever a
    // call uses up, it has to put back itself, as the deletes do.
    std::function<qint64()> first;
    std::function<qint64()> second;
    std::vector<qint64> firstSamples;
    std::vector<qint64> secondSamples;
};

// Runs every pair once per round, the two sides in turn; the order of the sides and of the
// pairs changes every round, so that neither side always runs warm or cold. The side that goes
// first runs once more before, unmeasured, so that it does not pay for what the previous pair
// left in the caches.
void measure(std::vector<Pair> &pairs, int rounds, int warmUp)
{
    // With 5 warm-up rounds and 61 measured ones this makes 66 rounds, and samples are kept from
    // round 5 on. Three pairs run as 0, 1, 2 in round 0 and as 2, 1, 0 in round 1.
    for (int round = 0; round < warmUp + rounds; ++round) {
        const bool odd = round % 2;
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair &pair = pairs[odd ? pairs.size() - 1 - i : i];
            // The unmeasured extra run, of the side that goes first in this round. A round thus
            // makes three calls per pair and keeps at most two times.
            odd ? pair.second() : pair.first();
            qint64 first = 0;
            qint64 second = 0;
            if (odd) {
                second = pair.second();
                first = pair.first();
            } else {
                first = pair.first();
                second = pair.second();
            }
            if (round >= warmUp) {
                pair.firstSamples.push_back(first);
                pair.secondSamples.push_back(second);
            }
        }
    }
}

// Gives 0 instead of dividing by zero, as when there were no measured rounds and the median is 0.
double ratio(qint64 a, qint64 b)
{
    return b > 0 ? double(a) / double(b) : 0.0;
}

struct Spread
{
    double min = 0.0;
    double max = 0.0;
};

// The lowest and highest ratio of the two sides within one round: how far the median can be
// trusted on this machine.
Spread spread(const Pair &pair)
{
    Spread range;
    for (size_t i = 0; i < pair.firstSamples.size() && i < pair.secondSamples.size(); ++i) {
        const double r = ratio(pair.firstSamples[i], pair.secondSamples[i]);
        range.min = i == 0 ? r : qMin(range.min, r);
        range.max = i == 0 ? r : qMax(range.max, r);
    }
    return range;
}

void Bench::run(int rounds, int warmUp, int toolRounds, const QList<int> &sizes)
{
    const int baseSize = sizes.first();
    // The stores: one real entry per measured key, the rest of each store's size filled with
    // entries of the same shape (their key-store files are copies, never read).
    const QByteArray small(16, 's');
    const QByteArray block(245, 'b');
    QRandomGenerator random(1);
    for (int size : sizes) {
        Store *store = makeStore(size);
        const QStringList keys = size == baseSize
                ? QStringList {QStringLiteral("r16"), QStringLiteral("r245"), QStringLiteral("d16"),
                               QStringLiteral("d245")}
                : QStringList {QStringLiteral("r16")};
        for (const QString &key : keys)
            writeEntry(store, key, key.endsWith(QLatin1String("245")) ? block : small);
        const SavedEntry model = save(store, keys.first());
        for (int i = keys.size(); i < size; ++i) {
            const QString key = QStringLiteral("filler-%1").arg(i);
            QFile file(store->keyStore + QLatin1Char('/')
                       + entryFileName(Service + QLatin1Char('/') + key));
            if (!file.open(QIODevice::WriteOnly)
                || file.write(model.keyBytes) != model.keyBytes.size()
                || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
                fail(QStringLiteral("cannot write %1").arg(file.fileName()));
            QByteArray data(model.data.toByteArray().size(), Qt::Uninitialized);
            for (char &c : data)
                c = char(random.bounded(256));
            store->settings->setValue(typeKey(key), QStringLiteral("Binary"));
            store->settings->setValue(dataKey(key), data);
        }
        store->settings->sync();
    }

    Store *base = m_stores[baseSize].get();
    const SavedEntry d16 = save(base, QStringLiteral("d16"));
    const SavedEntry d245 = save(base, QStringLiteral("d245"));

    std::vector<Pair> pairs;
    auto add
            = [&](const QString &name, std::function<qint64()> job, std::function<qint64()> floor) {
                  pairs.push_back(Pair {name, std::move(job), std::move(floor), {}, {}});
              };
    for (const auto &sized : {std::make_pair(16, &small), std::make_pair(245, &block)}) {
        const QString bytes = QString::number(sized.first);
        const QByteArray payload = *sized.second;
        const QString key = QLatin1Char('r') + bytes;
        add(
                QStringLiteral("write %1 bytes").arg(bytes),
                [=] { return jobWrite(base, key, payload); },
                [=] { return floorWrite(base, key, payload); });
        add(
                QStringLiteral("read %1 bytes").arg(bytes), [=] { return jobRead(base, key); },
                [=] { return floorRead(base, key); });
        const SavedEntry saved = sized.first == 16 ? d16 : d245;
        add(
                QStringLiteral("delete %1 bytes").arg(bytes),
                [=] {
                    restore(base, saved);
                    return jobDelete(base, saved.key);
                },
                [=] {
                    restore(base, saved);
                    return floorDelete(base, saved.key);
                });
    }
    for (int size : sizes) {
        Store *store = m_stores[size].get();
        add(
                QStringLiteral("read, %1 entries").arg(size),
                [=] { return jobRead(store, QStringLiteral("r16")); },
                [=] { return floorRead(store, QStringLiteral("r16")); });
    }
    for (int size : sizes) {
        Store *store = m_stores[size].get();
        add(
                QStringLiteral("list, %1 entries").arg(size), [=] { return jobList(store); },
                [=] { return floorList(store); });
    }
    // The removal of all entries, in stores of its own filled again before each measurement:
    // not of the largest store, whose filling alone would take longer than the rest.
    for (int size : sizes) {
        if (size > 1000)
            continue;
        Store *store = makeStore(size, QStringLiteral("delete-all"));
        writeEntry(store, QStringLiteral("model"), small);
        const SavedEntry model = save(store, QStringLiteral("model"));
        jobDelete(store, QStringLiteral("model"));
        add(
                QStringLiteral("delete-all, %1 entries").arg(size),
                [=] {
                    fill(store, model);
                    return jobDeleteAll(store);
                },
                [=] {
                    fill(store, model);
                    return floorDeleteAll(store);
                });
    }
    // The writes to large stores in a group of their own: rewriting a settings file of
    // megabytes would push everything of the others out of the caches.
    const size_t writesAt = pairs.size();
    for (int size : sizes) {
        Store *store = m_stores[size].get();
        add(
                QStringLiteral("write, %1 entries").arg(size),
                [=] { return jobWrite(store, QStringLiteral("r16"), small); },
                [=] { return floorWrite(store, QStringLiteral("r16"), small); });
    }
    std::vector<Pair> writes(std::make_move_iterator(pairs.begin() + long(writesAt)),
                             std::make_move_iterator(pairs.end()));
    pairs.erase(pairs.begin() + long(writesAt), pairs.end());
    for (std::vector<Pair> *group : {&pairs, &writes}) {
        group->erase(std::remove_if(
                             group->begin(), group->end(),
                             [&](const Pair &pair) { return !m_only.match(pair.name).hasMatch(); }),
                     group->end());
    }
    std::printf("%d rounds (after %d to warm up), medians\n", rounds, warmUp);
    std::fflush(stdout);
    measure(pairs, rounds, warmUp);
    measure(writes, rounds, warmUp);
    pairs.insert(pairs.end(), std::make_move_iterator(writes.begin()),
                 std::make_move_iterator(writes.end()));

    std::printf("\n%-22s %12s %12s %12s %15s\n", "job (16/245 bytes)", "job us", "floor us",
                "job / floor", "spread");
    std::map<QString, qint64> jobMedians;
    std::map<QString, qint64> floorMedians;
    for (const Pair &pair : pairs) {
        const qint64 job = median(pair.firstSamples);
        const qint64 floor = median(pair.secondSamples);
        jobMedians[pair.name] = job;
        floorMedians[pair.name] = floor;
        const Spread range = spread(pair);
        std::printf("%-22s %12.1f %12.1f %12.3f %7.3f-%.3f\n", qPrintable(pair.name), job / 1000.0,
                    floor / 1000.0, ratio(job, floor), range.min, range.max);
    }
    std::printf("\n%-22s %12s %12s\n", "size of the store", "job", "floor");
    for (const char *what : {"read", "write", "list", "delete-all"}) {
        const QString first
                = QStringLiteral("%1, %2 entries").arg(QLatin1String(what)).arg(baseSize);
        for (int size : sizes.mid(1)) {
            const QString name
                    = QStringLiteral("%1, %2 entries").arg(QLatin1String(what)).arg(size);
            if (!jobMedians.count(name) || !jobMedians.count(first))
                continue;
            std::printf("%-22s %12.3f %12.3f\n",
                        qPrintable(QStringLiteral("%1 %2 / %3")
                                           .arg(QLatin1String(what))
                                           .arg(size)
                                           .arg(baseSize)),
                        ratio(jobMedians[name], jobMedians[first]),
                        ratio(floorMedians[name], floorMedians[first]));
        }
    }
    std::fflush(stdout);

    if (toolRounds <= 0)
        return;
    // The tool on the smallest store against `java -Xshare:auto -cp DIR Hello`.
    const QString settingsFile = base->settings->fileName();
    const QStringList bare {QStringLiteral("-Xshare:auto"), QStringLiteral("-cp"),
                            QStringLiteral(ARCAVEL_BENCH_CLASSES), QStringLiteral("Hello")};
    auto tool = [=](const char *command, const QString &key, const QByteArray &input) {
        return runProcess(QStringLiteral(ARCAVEL_BENCH_TOOL),
                          {QStringLiteral("--binary"), QStringLiteral("--settings"), settingsFile,
                           QLatin1String(command), Service, key},
                          base, input);
    };
    auto java = [=] { return runProcess(QStringLiteral(ARCAVEL_BENCH_JAVA), bare, nullptr); };
    std::vector<Pair> tools;
    tools.push_back(Pair {QStringLiteral("tool read"),
                          [=] { return tool("read", QStringLiteral("r16"), QByteArray()); },
                          java,
                          {},
                          {}});
    tools.push_back(Pair {QStringLiteral("tool write"),
                          [=] { return tool("write", QStringLiteral("r16"), small); },
                          java,
                          {},
                          {}});
    tools.push_back(Pair {QStringLiteral("tool delete"),
                          [=] {
                              restore(base, d16);
                              return tool("delete", d16.key, QByteArray());
                          },
                          java,
                          {},
                          {}});
    // The JDK's own part of a read in a process of its own, with the tool's VM options
    // (android/host/shortlivedvm.cpp) and a class-data archive of its own: what a read costs
    // before the tool does anything of its own.
    const QString jdkDir = m_root + QLatin1String("/jdk-read");
    if (!QDir().mkpath(jdkDir))
        fail(QStringLiteral("cannot make %1").arg(jdkDir));
    const QString java17 = QStringLiteral(ARCAVEL_BENCH_JAVA);
    const QString jar = QStringLiteral(ARCAVEL_BENCH_JDK_READ_JAR);
    runProcess(
            java17,
            {QStringLiteral("-cp"), jar, QStringLiteral("JdkRead"), QStringLiteral("make"), jdkDir},
            nullptr);
    const QStringList toolOptions {
            QStringLiteral("-XX:TieredStopAtLevel=1"), QStringLiteral("-XX:-UsePerfData"),
            QStringLiteral("-Xlog:cds*=off"), QStringLiteral("-XX:CICompilerCount=1"),
            QStringLiteral("-Djava.security.properties=" ARCAVEL_BENCH_TOOL_SECURITY)};
    const QString jdkArchive = jdkDir + QLatin1String("/classes.jsa");
    const QStringList jdkRun {QStringLiteral("-cp"), jar, QStringLiteral("JdkRead"), jdkDir};
    runProcess(java17,
               toolOptions + QStringList {QStringLiteral("-XX:ArchiveClassesAtExit=") + jdkArchive}
                       + jdkRun,
               nullptr);
    const QStringList jdkRead = toolOptions
            + QStringList {QStringLiteral("-Xshare:auto"),
                           QStringLiteral("-XX:SharedArchiveFile=") + jdkArchive}
            + jdkRun;
    tools.push_back(Pair {QStringLiteral("JDK part of a read"),
                          [=] { return runProcess(java17, jdkRead, nullptr); },
                          java,
                          {},
                          {}});
    measure(tools, toolRounds, 1);
    std::printf("\n%-22s %12s %12s %12s %15s\n", "tool (16 bytes)", "tool ms", "bare VM ms",
                "tool / bare", "spread");
    for (const Pair &pair : tools) {
        const qint64 process = median(pair.firstSamples);
        const qint64 bareVm = median(pair.secondSamples);
        const Spread range = spread(pair);
        std::printf("%-22s %12.1f %12.1f %12.3f %7.3f-%.3f\n", qPrintable(pair.name), process / 1e6,
                    bareVm / 1e6, ratio(process, bareVm), range.min, range.max);
    }
    std::fflush(stdout);
}

} // namespace

// Reads the options, makes the temporary directory and hands over to Bench. The application object
// comes first because the event loops, posted events and processes used later rely on it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The jobs against their floor."));
    parser.addHelpOption();
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("measured rounds"),
                                    QStringLiteral("N"), QStringLiteral("61"));
    const QCommandLineOption warmUp(QStringLiteral("warm-up"), QStringLiteral("rounds not counted"),
                                    QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption toolRounds(QStringLiteral("tool-rounds"),
                                        QStringLiteral("rounds of the tool (0: none)"),
                                        QStringLiteral("N"), QStringLiteral("21"));
    const QCommandLineOption entries(QStringLiteral("entries"),
                                     QStringLiteral("sizes of the stores, smallest first"),
                                     QStringLiteral("LIST"), QStringLiteral("10,1000,10000"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("only the measurements whose names match"),
                                  QStringLiteral("REGEX"));
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("where the stores are made (default: the "
                                                "temporary directory; on tmpfs no fsync waits)"),
                                 QStringLiteral("DIR"));
    parser.addOptions({rounds, warmUp, toolRounds, entries, only, dir});
    // Ends the program by itself on --help or an unknown option.
    parser.process(app);

    QList<int> sizes;
    // An empty part, as in "10,,1000", is not a number and ends the run like any other bad size.
    for (const QString &size : parser.value(entries).split(QLatin1Char(','))) {
        bool ok = false;
        const int value = size.toInt(&ok);
        // The smallest store holds the four measured entries.
        if (!ok || value < 4)
            fail(QStringLiteral("bad store size %1").arg(size));
        sizes.append(value);
    }
    // Whatever order was given, run() gets the smallest size first, as it requires.
    std::sort(sizes.begin(), sizes.end());

    // The X's are replaced by random characters, and the directory is removed with its contents at
    // the end of main(). It is declared before the Bench object and so destroyed after it, while
    // the QSettings objects may still write to their files.
    QTemporaryDir root(parser.isSet(dir)
                               ? parser.value(dir) + QStringLiteral("/bench_ratios-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench_ratios-XXXXXX"));
    // Also the case when the directory given with --dir does not exist, as parents are not made.
    if (!root.isValid())
        fail(QStringLiteral("no temporary directory"));
    Bench bench(root.path());
    bench.setOnly(QRegularExpression(parser.value(only)));
    bench.run(parser.value(rounds).toInt(), parser.value(warmUp).toInt(),
              parser.value(toolRounds).toInt(), sizes);
    return 0;
}
