// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The service-name check of the default settings and the key-pair alias formed from service and
// key: an accepted service must keep the settings file, and the lock file beside it, below the
// settings directory, as the system sees the path.
//
// Input: the service in UTF-8, a newline, then the key in UTF-8 (NULs included). Without a
// newline the whole input is the service and the key is empty.

#include "android/backend/keyalias_p.h"
#include "fuzzcheck.h"
#include "store/servicename_p.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace {

QTemporaryDir *s_root = nullptr;
QString s_configDir;

QString decoded(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

// Whether path, as the system gets it (through open(), link(), flock()...), is the same path and
// lies below the settings directory.
bool staysBelowConfig(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.contains('\0'))
        return false;
    return QDir::cleanPath(path).startsWith(s_configDir + QLatin1Char('/'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Before the first QSettings: Qt reads the settings directories once per process.
    s_root = new QTemporaryDir;
    FUZZ_CHECK(s_root->isValid());
    s_configDir = QDir::cleanPath(s_root->filePath(QStringLiteral("config")));
    FUZZ_CHECK(QDir().mkpath(s_configDir));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_configDir));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(s_root->filePath(QStringLiteral("system"))));
    qputenv("HOME", QFile::encodeName(s_root->path()));
    FUZZ_CHECK(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               == s_configDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray serviceBytes;
    QByteArray keyBytes;
    FuzzInput::splitAtNewline(data, size, &serviceBytes, &keyBytes);
    if (serviceBytes.isNull())
        serviceBytes.swap(keyBytes);
    const QString service = decoded(serviceBytes);
    const QString key = decoded(keyBytes);

    QString refusal;
    const std::unique_ptr<QSettings> settings = Arcavel::serviceSettings(service, &refusal);
    if (settings) {
        FUZZ_CHECK(refusal.isNull());
        FUZZ_CHECK(settings->format() == QSettings::NativeFormat);
        const QString file = settings->fileName();
        FUZZ_CHECK(staysBelowConfig(file));
        // The settings lock's file, beside it.
        FUZZ_CHECK(staysBelowConfig(file + QLatin1String(".arcavel-lock")));
    } else {
        FUZZ_CHECK(!refusal.isEmpty());
    }
    // Without a refusal text the answer is the same.
    FUZZ_CHECK(!Arcavel::serviceSettings(service) == !settings);

    // The alias holds service and key whole, in that order, one "/" between them.
    const QString alias = Arcavel::keyAlias(service, key);
    FUZZ_CHECK(alias.size() == service.size() + 1 + key.size());
    FUZZ_CHECK(alias.startsWith(service) && alias.endsWith(key));
    FUZZ_CHECK(alias.at(service.size()) == QLatin1Char('/'));
    return 0;
}
