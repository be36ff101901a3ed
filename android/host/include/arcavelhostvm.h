// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// Host build only: how a program asks for the Java VM it runs briefly with.
#ifndef ARCAVELHOSTVM_H
#define ARCAVELHOSTVM_H

#include "qandroidextrasglobal.h"

namespace ArcavelHost {

// Asks for a VM tuned for a process that runs one job and ends (the command-line tool): C1
// compilation only, the serial collector, no performance-data file, and a class-data archive of
// the program's own in the user's cache directory, made by the first run and used by later runs
// of the same JDK and class path. Must be called before the VM exists, that is before the library
// is initialised: from the program's .preinit_array. ARCAVEL_HOST_JVM_OPTIONS come after these
// options and so take precedence. A collector named in them, in JAVA_TOOL_OPTIONS or in
// _JAVA_OPTIONS replaces the serial one; an archive option there (-Xshare, SharedArchiveFile,
// ArchiveClassesAtExit) leaves the archive to it.
ARCAVEL_HOST_EXPORT void preferShortLivedVm();

} // namespace ArcavelHost

#endif // ARCAVELHOSTVM_H
