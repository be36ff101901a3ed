// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The smallest application of the installed library: stores a secret, reads it back and
// prints it, and lists the service's entries. Built once with CMake and once with qmake
// (pkg-config) against an installed tree.
//
//   consumer SETTINGS_FILE [TRANSLATIONS_DIR]
//
// It installs no translator: the message of a read that finds nothing comes in the user's
// language from the library itself. It also loads the German .qm file from TRANSLATIONS_DIR
// (with CMake, ARCAVEL_TRANSLATIONS_DIR of the package when none is given), as an application
// that manages its translators would, and prints the message from it.

#include <arcavel/arcavel.h>

#include <QCoreApplication>
#include <QDebug>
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

#ifdef CONSUMER_TRANSLATIONS_DIR
    const QString translations
            = QString::fromLocal8Bit(argc > 2 ? argv[2] : CONSUMER_TRANSLATIONS_DIR);
#else
    const QString translations = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
#endif
    if (!translations.isEmpty()) {
        QTranslator german;
        if (!german.load(QLocale(QLocale::German), QStringLiteral("arcavel"), QStringLiteral("_"),
                         translations)) {
            std::fprintf(stderr, "no German translation in %s\n", qPrintable(translations));
            return 1;
        }
        std::printf(
                "German from the .qm file: %s\n",
                qPrintable(german.translate("Arcavel::ReadPasswordJobPrivate", "Entry not found")));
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

    // The service's entries, each with whether its key pair is in the key store.
    auto *list = new Arcavel::ListEntriesJob(service);
    list->setSettings(&settings);
    list->setKeyPairCheckEnabled(true);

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
    QObject::connect(list, &Arcavel::Job::finished, [&status, list](Arcavel::Job *) {
        if (list->error() != Arcavel::NoError) {
            std::printf("list failed: %s\n", qPrintable(list->errorString()));
            status = 1;
        }
        for (const Arcavel::EntryInfo &entry : list->entries())
            std::printf("entry %s %s\n", qPrintable(entry.key()),
                        entry.keyPairState() == Arcavel::EntryInfo::KeyPairPresent
                                ? "with its key pair"
                                : "without its key pair");
    });
    QObject::connect(missing, &Arcavel::Job::finished, [&app](Arcavel::Job *job) {
        QString name;
        QDebug(&name).nospace() << job->error();
        std::printf("missing %d %s %s\n", int(job->error()), qPrintable(name),
                    qPrintable(job->errorString()));
        app.quit();
    });
    write->start();
    read->start();
    list->start();
    missing->start();
    app.exec();
    return status;
}
