// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_TOOL_VMOUTPUT_H
#define ARCAVEL_TOOL_VMOUTPUT_H

#include <QtGlobal>

namespace ArcavelTool {

// Withholds what the Java VM writes to descriptor 2 while a job runs, and the library's log
// (the descriptions of Java exceptions among it), which read like a crash of the tool, where the
// tool's own message says what failed. What the VM writes is kept in memory, only to tell
// whether there was anything. The rest of Qt's message log (the library's critical message in
// "default" among it) reaches standard error all the same.
class VmOutputWithheld
{
public:
    VmOutputWithheld();
    ~VmOutputWithheld();
    Q_DISABLE_COPY(VmOutputWithheld)

    // Gives standard error back.
    void restore();
    // Whether anything was withheld.
    bool anything() const;

private:
    int m_sink = -1;
};

} // namespace ArcavelTool

#endif // ARCAVEL_TOOL_VMOUTPUT_H
