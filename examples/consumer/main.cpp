// The smallest application of the installed library: stores a secret, reads it back and
// prints it. Built once with CMake and once with qmake (pkg-config) against an installed tree.
//
//   consumer SETTINGS_FILE [TRANSLATIONS_DIR]
//
// With TRANSLATIONS_DIR it also loads the German translation from there and prints the
// message of a read that finds nothing.

#include <arcavel/arcavel.h>

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <cstdio>

static_assert(ARCAVEL_VERSION >= ARCAVEL_VERSION_CHECK(0, 1, 0), "Arcavel 0.1 or later");

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: consumer SETTINGS_FILE [TRANSLATIONS_DIR]\n");
        return 2;
    }
    std::printf("version %s\n", ARCAVEL_VERSION_STRING);

    QTranslator german;
    if (argc > 2) {
        if (!german.load(QLocale(QLocale::German), QStringLiteral("arcavel"), QStringLiteral("_"),
                         QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "no German translation in %s\n", argv[2]);
            return 1;
        }
        QCoreApplication::installTranslator(&german);
    }

    QSettings settings(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat);
    const QString service = QStringLiteral("consumer");
    int status = 0;

    auto *write = new Arcavel::WritePasswordJob(service);
    write->setSettings(&settings);
    write->setKey(QStringLiteral("key"));
    write->setTextData(QStringLiteral("consumer secret"));

    auto *read = new Arcavel::ReadPasswordJob(service);
    read->setSettings(&settings);
    read->setKey(QStringLiteral("key"));

    auto *missing = new Arcavel::ReadPasswordJob(service);
    missing->setSettings(&settings);
    missing->setKey(QStringLiteral("no such key"));

    // Jobs run one after another in the order of their start() calls.
    QObject::connect(write, &Arcavel::Job::finished, [&status](Arcavel::Job *job) {
        if (job->error() != Arcavel::NoError) {
            std::printf("write failed: %s\n", qPrintable(job->errorString()));
            status = 1;
        }
    });
    QObject::connect(read, &Arcavel::Job::finished, [&status, read](Arcavel::Job *) {
        if (read->error() != Arcavel::NoError) {
            std::printf("read failed: %s\n", qPrintable(read->errorString()));
            status = 1;
        } else {
            std::printf("read %s\n", qPrintable(read->textData()));
        }
    });
    QObject::connect(missing, &Arcavel::Job::finished, [&app](Arcavel::Job *job) {
        std::printf("missing %d %s\n", int(job->error()), qPrintable(job->errorString()));
        app.quit();
    });
    write->start();
    read->start();
    missing->start();
    app.exec();
    return status;
}
