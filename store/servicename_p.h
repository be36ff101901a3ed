// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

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

#include <memory>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace Arcavel {

// The one place that maps a service to the settings its entries are kept in when the caller gave
// a job no settings object: QSettings(service, QString()), whose file is the service name taken
// as a path below the settings directory. A ".." segment or a leading "/" would lead out of it
// (or, on another system, anywhere), a NUL character would end the path the system sees early,
// at another file, and an empty name is Qt's "Unknown Organization": then the result is null and *refusal (when given) the translated
// reason, for AccessDenied, and nothing has been touched.
std::unique_ptr<QSettings> serviceSettings(const QString &service, QString *refusal = nullptr);

} // namespace Arcavel

#endif // ARCAVEL_SERVICENAME_P_H
