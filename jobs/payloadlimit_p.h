// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_PAYLOADLIMIT_P_H
#define ARCAVEL_PAYLOADLIMIT_P_H

//
//  W A R N I N G
//  -------------
//
// This file is not part of the Arcavel API. It exists for the implementation of the library and
// its tool and may change from version to version without notice.
//

namespace Arcavel {

// The largest payload a write accepts, in bytes: 1 MiB. The write job refuses a longer one, and
// the tool reads no further than this from its standard input. A header of its own, with nothing
// else in it, so that the tool, a client of the public API, can share it.
constexpr int maxPayloadSize = 1 << 20;

} // namespace Arcavel

#endif // ARCAVEL_PAYLOADLIMIT_P_H
