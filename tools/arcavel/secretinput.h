// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#ifndef ARCAVEL_TOOL_SECRETINPUT_H
#define ARCAVEL_TOOL_SECRETINPUT_H

#include "jobs/payloadlimit_p.h"

#include <QByteArray>

namespace ArcavelTool {

// The largest payload the library stores.
constexpr int MaxPayload = Arcavel::maxPayloadSize;
// The most that write reads in: one byte past the payload limit, and room for the trailing
// "\r\n" that text mode drops. Input of this size or more is too large; the rest of it is
// never read.
constexpr int MaxInput = MaxPayload + 3;

enum class InputSource {
    Stream, // all of standard input (a pipe, a file)
    Terminal // one line typed at the prompt, without its line end
};

// What write stores.
struct Secret
{
    enum class Kind {
        Text, // bytes are valid UTF-8: store them as text
        Binary, // --binary: store bytes as they are
        TooLarge, // more than the library stores: hand bytes over as they are, the job refuses
                  // them with its own message before anything changes
        NotUtf8 // text mode, and bytes are not valid UTF-8: refused
    };
    Kind kind = Kind::Text;
    QByteArray bytes;
};

// What write makes of the bytes it read: in text mode a stream's one trailing "\n" or "\r\n"
// is dropped and the rest must be valid UTF-8; with `binary` the bytes are taken as they are.
// A pure function of its arguments.
Secret secretFromInput(const QByteArray &input, InputSource source, bool binary);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool isValidUtf8(const QByteArray &bytes);

} // namespace ArcavelTool

#endif // ARCAVEL_TOOL_SECRETINPUT_H
