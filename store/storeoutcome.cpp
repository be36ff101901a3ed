// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "store/storeoutcome_p.h"

#include <QCoreApplication>

namespace Arcavel {

// Turns an outcome of the settings lock or the settings store into what a job reports: a library
// error code here, a translated message in storeMessage(). Neither function keeps state or depends
// on the other, so passing the same outcome to both is what makes code and text agree. The codes
// are coarse: PlantedLink and an empty service name both become AccessDenied, and the message
// tells them apart. Both switches name all enumerators and have no default, so a new enumerator
// has to be given a case in both.
Error storeError(StoreOutcome outcome)
{
    switch (outcome) {
    case StoreOutcome::Done:
        return NoError;
    case StoreOutcome::EntryNotFound:
        return EntryNotFound;
    case StoreOutcome::AccessError:
    case StoreOutcome::PlantedLink:
    case StoreOutcome::ServiceNotUsable:
    case StoreOutcome::ServiceHasNul:
    case StoreOutcome::ServiceEmpty:
        return AccessDenied;
    case StoreOutcome::FormatError:
    case StoreOutcome::LockBusy:
    case StoreOutcome::LockNotRegular:
    case StoreOutcome::LockUnopenable:
    case StoreOutcome::QtLockBusy:
    case StoreOutcome::QtLockNotUsable:
    case StoreOutcome::SettingsDestroyed:
        return OtherError;
    }
    // Reached just by a value outside the enumerators, because each case above returns. Such a
    // value counts as an error and not as success.
    return OtherError;
}

QString storeMessage(StoreOutcome outcome, SettingsUse use)
{
    // Splits the three uses in two: Delete on one side, Write and Read together on the other. Only
    // the access and format errors look at it; the other texts are the same for any use.
    const bool deleting = use == SettingsUse::Delete;
    switch (outcome) {
    case StoreOutcome::Done:
        return QString();
    case StoreOutcome::EntryNotFound:
        // Context and source text together are the key under which Qt looks a translation up. Both
        // are literals so that Qt's extraction tool finds them, and changing either one shows the
        // English text until the translation files follow.
        return QCoreApplication::translate("Arcavel::PlainTextStore", "Entry not found");
    case StoreOutcome::AccessError:
        // Two whole sentences instead of one with an inserted verb, which leaves a translation
        // free to order its words.
        return deleting
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not delete data from settings: access error")
                : QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not store data in settings: access error");
    case StoreOutcome::FormatError:
        return deleting
                ? QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not delete data from settings: format error")
                : QCoreApplication::translate("Arcavel::PlainTextStore",
                                              "Could not store data in settings: format error");
    case StoreOutcome::LockBusy:
        // The five messages about locks use the context Arcavel::SettingsLock, the others in this
        // function Arcavel::PlainTextStore. A text moved to the other context loses its
        // translations.
        return QCoreApplication::translate(
                "Arcavel::SettingsLock",
                "Could not lock the settings: another process holds the lock");
    case StoreOutcome::LockNotRegular:
        return QCoreApplication::translate(
                "Arcavel::SettingsLock",
                "Could not lock the settings: the lock file is not a regular file");
    case StoreOutcome::LockUnopenable:
        return QCoreApplication::translate(
                "Arcavel::SettingsLock",
                "Could not lock the settings: the lock file cannot be opened or locked");
    case StoreOutcome::QtLockBusy:
        return QCoreApplication::translate(
                "Arcavel::SettingsLock",
                "Could not lock the settings: another process holds the lock file of QSettings");
    case StoreOutcome::QtLockNotUsable:
        return QCoreApplication::translate("Arcavel::SettingsLock",
                                           "Could not lock the settings: the lock file of "
                                           "QSettings is not a regular file of this user");
    case StoreOutcome::PlantedLink:
        return QCoreApplication::translate("Arcavel::PlainTextStore",
                                           "Could not use the settings: the settings file is "
                                           "another user's link in a shared directory");
    case StoreOutcome::SettingsDestroyed:
        return QCoreApplication::translate("Arcavel::PlainTextStore",
                                           "The settings object was destroyed while the job "
                                           "was running");
    case StoreOutcome::ServiceNotUsable:
        return QCoreApplication::translate("Arcavel::PlainTextStore",
                                           "Service name not usable for the default settings: "
                                           "it starts with \"/\" or has a \"..\" segment");
    case StoreOutcome::ServiceHasNul:
        return QCoreApplication::translate("Arcavel::PlainTextStore",
                                           "Service name not usable for the default settings: "
                                           "it holds a NUL character");
    case StoreOutcome::ServiceEmpty:
        return QCoreApplication::translate("Arcavel::PlainTextStore",
                                           "Service name not usable for the default settings: "
                                           "it is empty");
    }
    return QString();
}

} // namespace Arcavel
