// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "entryfixture.h"

#include "hostcontrol.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <thread>

// Gives a test function a key store and an INI file below one temporary directory, and lets it
// look at both on disk. The directory comes first because both paths are built from it. The
// queries go by the host's entry path or open a settings object of their own, and do not use
// m_settings.
bool EntryFixture::setUpEntries()
{
    m_dir.reset(new QTemporaryDir);
    if (!m_dir->isValid())
        return false;
    HostControl::setKeyStoreDirectory(m_dir->filePath(QStringLiteral("keystore")));
    m_settingsFile = m_dir->filePath(QStringLiteral("secrets.ini"));
    m_settings.reset(new QSettings(m_settingsFile, QSettings::IniFormat));
    return true;
}

void EntryFixture::tearDownEntries()
{
    HostControl::reset();
    m_settings.reset();
}

bool EntryFixture::hasKeyPair(const QString &alias)
{
    return QFile::exists(HostControl::keyStoreEntryFile(alias));
}

QByteArray EntryFixture::keyPairFile(const QString &alias)
{
    QFile file(HostControl::keyStoreEntryFile(alias));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool EntryFixture::fileHolds(const QString &key) const
{
    return QSettings(m_settingsFile, QSettings::IniFormat).contains(key + QLatin1String("/data"));
}

bool waitUntilHeld(HostControl::Fault step)
{
    QEventLoop loop;
    std::atomic<bool> held {false};
    std::thread waiter([&] {
        HostControl::awaitHeld(step);
        held = true;
        // Queued, so the quit is not lost when the step is already held before exec() runs: the
        // event waits in this thread's queue.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Only so that a broken build fails instead of hanging; reset() lets the waiter return.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] {
        HostControl::reset();
        loop.quit();
    });
    guard.start(120000);
    loop.exec();
    // The thread uses loop and held by reference, so it must end before they do.
    waiter.join();
    return held;
}
