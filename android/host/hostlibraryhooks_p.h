// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// What the library's own code asks of the host platform alone; Android has no counterpart,
// and there the library does without. Not installed.
#ifndef ARCAVEL_HOST_HOSTLIBRARYHOOKS_P_H
#define ARCAVEL_HOST_HOSTLIBRARYHOOKS_P_H

#include "qandroidextrasglobal.h"

namespace ArcavelHost {

// How long a job waits for another process's settings lock: defaultMs, unless the test
// controls have set another wait. Their jar is on the class path in the build tree only, so
// an installed program always waits defaultMs.
ARCAVEL_HOST_EXPORT int settingsLockTimeoutMs(int defaultMs);

} // namespace ArcavelHost

#endif // ARCAVEL_HOST_HOSTLIBRARYHOOKS_P_H
