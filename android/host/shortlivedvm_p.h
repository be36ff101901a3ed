// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// The VM options of a short-lived process (see arcavelhostvm.h). Not installed.
#ifndef ARCAVEL_HOST_SHORTLIVEDVM_P_H
#define ARCAVEL_HOST_SHORTLIVEDVM_P_H

#include <string>
#include <vector>

namespace ArcavelHost {

// Appends the options asked for with preferShortLivedVm(), if it was called: for a VM
// created from vmLibrary with classPath.
void addShortLivedVmOptions(std::vector<std::string> *options, const std::string &classPath,
                            const std::string &vmLibrary);
// After the VM has been shut down: puts the archive it made in its place.
void finishShortLivedVm();

} // namespace ArcavelHost

#endif // ARCAVEL_HOST_SHORTLIVEDVM_P_H
