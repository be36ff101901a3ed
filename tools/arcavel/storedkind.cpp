// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "storedkind.h"

#include "jobs/job_p.h"

namespace ArcavelTool {

bool KindReadJob::storedAsBinary() const
{
    return d->mode == Arcavel::JobPrivate::Binary;
}

} // namespace ArcavelTool
