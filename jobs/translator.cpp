// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The library's own translation, installed when the application object is created, so that an
// application gets the messages in its user's language without doing anything. The .qm files
// are a Qt resource inside the library: on Android there is no share/ directory to load them
// from.

#include "jobs/logging_p.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#ifdef ARCAVEL_TRANSLATIONS_RESOURCE

// In the global namespace, where Q_INIT_RESOURCE declares the resource's initialiser. The call
// also links the resource's object from its static library.
static void registerTranslations()
{
    Q_INIT_RESOURCE(arcavel_translations);
}

namespace {

// For the default locale (the system's, unless the application set another before creating
// its application object), through its list of UI languages. A translator the application
// installs afterwards takes precedence over this one.
void installArcavelTranslator()
{
    registerTranslations();
    QCoreApplication *app = QCoreApplication::instance();
    auto *translator = new QTranslator(app);
    const QLocale locale;
    if (translator->load(locale, QStringLiteral("arcavel"), QStringLiteral("_"),
                         QStringLiteral(":/arcavel/translations"))) {
        QCoreApplication::installTranslator(translator);
        qCDebug(Arcavel::lcArcavel, "installed the translation for %s",
                qPrintable(locale.uiLanguages().join(QLatin1Char(','))));
    } else {
        delete translator;
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installArcavelTranslator)

#endif
