// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_READKIND_P_H
#define ARCAVEL_READKIND_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API and is not installed: applications must not use it.
// It exists for the library's own tool and may change from version to version without notice.
//

#include <arcavel/arcavel.h>

namespace Arcavel {

// Whether the entry that \a job read was stored as bytes (setBinaryData()) rather than text;
// false until a run succeeded, and again from the start of every run until that run succeeds.
// The tool prints a binary entry's bytes as they are, where a text entry gets a line end.
// Exported as a function, so that its caller needs none of the library's private classes.
ARCAVEL_EXPORT bool storedAsBinary(const ReadPasswordJob &job);

} // namespace Arcavel

#endif // ARCAVEL_READKIND_P_H
