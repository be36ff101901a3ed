#ifndef ARCAVEL_SERVICENAME_P_H
#define ARCAVEL_SERVICENAME_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// may change from version to version without notice.
//

#include <QString>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Arcavel {

// Without a settings object of the caller's, a job keeps its entries in
// QSettings(service, QString()), whose file is the service name taken as a path below the
// settings directory: a ".." segment or a leading "/" would lead out of it (or, on another
// system, anywhere). Null when the service may be used with these settings; otherwise the
// translated reason, for AccessDenied, before anything is touched.
QString serviceNameRefusal(const QString &service, const QSettings *settings);

} // namespace Arcavel

#endif // ARCAVEL_SERVICENAME_P_H
