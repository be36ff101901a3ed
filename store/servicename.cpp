#include "store/servicename_p.h"

#include <QCoreApplication>
#include <QStringList>

namespace Arcavel {

QString serviceNameRefusal(const QString &service, const QSettings *settings)
{
    if (settings)
        return QString();
    // Only "/" separates path segments here: on Unix a backslash is part of a file name.
    const bool leaves = service.startsWith(QLatin1Char('/'))
            || service.split(QLatin1Char('/')).contains(QStringLiteral(".."));
    if (!leaves)
        return QString();
    // The settings store's context: the rule is about where it keeps the settings.
    return QCoreApplication::translate("Arcavel::PlainTextStore",
                                       "Service name not usable for the default settings: it "
                                       "starts with \"/\" or has a \"..\" segment");
}

} // namespace Arcavel
