// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_TOOL_STOREDKIND_H
#define ARCAVEL_TOOL_STOREDKIND_H

#include <arcavel/arcavel.h>

namespace ArcavelTool {

// A read job that also tells the payload kind its entry was stored with. The API keeps the kind
// to itself (textData() decodes any entry), but the tool must print a binary entry's bytes as
// they are, where a text entry gets a line end.
class KindReadJob : public Arcavel::ReadPasswordJob
{
public:
    using Arcavel::ReadPasswordJob::ReadPasswordJob;

    // After a successful run: whether the entry was stored as bytes.
    bool storedAsBinary() const;
};

} // namespace ArcavelTool

#endif // ARCAVEL_TOOL_STOREDKIND_H
