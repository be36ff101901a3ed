// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_TOOL_SECRETREADER_H
#define ARCAVEL_TOOL_SECRETREADER_H

#include "secretinput.h"

#include <QByteArray>

namespace ArcavelTool {

// Reads the secret from standard input, at most MaxInput bytes: at a terminal one line, asked
// for without echo, otherwise all of it. Sets `source` to where it came from; false when
// standard input could not be read.
bool readSecret(QByteArray *bytes, InputSource *source);

// Writes all of `bytes` to standard output; false when it could not.
bool writeToStandardOutput(const QByteArray &bytes);

} // namespace ArcavelTool

#endif // ARCAVEL_TOOL_SECRETREADER_H
