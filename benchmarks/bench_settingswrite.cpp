// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The settings write of a job as it is now against the plain QSettings write it replaces (two
// setValue() calls and a sync), side by side in one run: the two alternate on one small file,
// and the medians are compared. Not part of the test suite: run build/bin/bench_settingswrite
// [rounds] [directory].

#include "store/plaintextstore_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace Arcavel;

namespace {

double median(std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2] / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int rounds = arguments.size() > 1 ? arguments.at(1).toInt() : 2000;
    QTemporaryDir dir(arguments.size() > 2 ? arguments.at(2) + QStringLiteral("/bench-XXXXXX")
                                           : QString());
    if (!dir.isValid() || rounds < 1)
        return 1;
    const QString file = dir.filePath(QStringLiteral("bench.ini"));
    QSettings settings(file, QSettings::IniFormat);
    // A small file: five entries of single-block ciphertexts.
    for (int i = 0; i < 5; ++i) {
        settings.setValue(QStringLiteral("key%1/type").arg(i), QStringLiteral("Text"));
        settings.setValue(QStringLiteral("key%1/data").arg(i), QByteArray(256, char('a' + i)));
    }
    settings.sync();

    // The plain write runs twice per round, under two keys: how far its two medians differ is
    // the noise of the measurement. The order rotates, so that no variant always comes first.
    std::vector<qint64> plain;
    std::vector<qint64> control;
    std::vector<qint64> store;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray data(256, char('A' + round % 26));
        for (int step = 0; step < 3; ++step) {
            const int variant = (round + step) % 3;
            timer.start();
            if (variant == 2) {
                PlainTextStore writer(QStringLiteral("svc"), &settings);
                writer.write(QStringLiteral("checked"), data, JobPrivate::Binary);
                if (writer.error() != NoError)
                    return 2;
            } else {
                const QString key = variant == 0 ? QStringLiteral("plain")
                                                 : QStringLiteral("control");
                settings.setValue(key + QStringLiteral("/type"), QStringLiteral("Binary"));
                settings.setValue(key + QStringLiteral("/data"), data);
                settings.sync();
            }
            (variant == 0 ? plain : variant == 1 ? control : store).push_back(timer.nsecsElapsed());
        }
        if (settings.status() != QSettings::NoError)
            return 2;
    }
    const double a = median(plain);
    const double c = median(control);
    const double b = median(store);
    QTextStream(stdout) << "settings write of " << QFileInfo(file).size() << " bytes in "
                        << dir.path() << ", medians of " << rounds << " rounds:\n"
                        << "  setValue() and sync():          " << a << " us\n"
                        << "  the same again (noise control): " << c << " us, ratio " << c / a
                        << "\n"
                        << "  PlainTextStore::write():        " << b << " us, ratio " << b / a
                        << '\n';
    return 0;
}
