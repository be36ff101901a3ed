// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "jobs/logging_p.h"

namespace Arcavel {

Q_LOGGING_CATEGORY(lcArcavel, "arcavel", QtWarningMsg)
Q_LOGGING_CATEGORY(lcJava, "arcavel.java", QtWarningMsg)

} // namespace Arcavel
