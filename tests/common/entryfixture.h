// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ENTRYFIXTURE_H
#define ENTRYFIXTURE_H

#include <QByteArray>
#include <QScopedPointer>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "hostcontrol.h"

// What the suites of the jobs on the host platform set up for every test function: a fresh
// temporary directory, the host key store in it, and an INI settings file in it with a settings
// object on that file. A test class derives from it beside QObject, and calls setUpEntries()
// from init() and tearDownEntries() from cleanup().
class EntryFixture
{
protected:
    // False when the temporary directory could not be made (QVERIFY it).
    bool setUpEntries();
    // Drops the settings object, then resets the host's test controls (faults, holds, delays;
    // the key-store directory and the lock wait stay).
    void tearDownEntries();

    // Whether the key store holds a key pair under alias.
    static bool hasKeyPair(const QString &alias);
    // The key pair's file as it is now; empty when there is none.
    static QByteArray keyPairFile(const QString &alias);
    // Whether the settings file holds key's data value, as a settings object of its own reads
    // the file now.
    bool fileHolds(const QString &key) const;

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_settingsFile;
    QScopedPointer<QSettings> m_settings;
};

// Processes this thread's events until a step waits on the hold of step (HostControl::hold()):
// the wait itself is made on a thread of its own, which then ends the loop through this thread's
// event queue. A thread blocked by the job could not take that event. False when no step came
// there within two minutes (a broken build), after HostControl::reset().
bool waitUntilHeld(HostControl::Fault step);

#endif // ENTRYFIXTURE_H
