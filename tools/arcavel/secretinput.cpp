// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "secretinput.h"

namespace ArcavelTool {

// Sorts raw input into one of four kinds and returns it with its bytes. Size is tested first, then
// binary mode, so only text below MaxInput can lose a line end and reach isValidUtf8(), which
// takes one sequence at a time and stops at the first fault. Empty input comes out as Text.
Secret secretFromInput(const QByteArray &input, InputSource source, bool binary)
{
    Secret secret;
    secret.bytes = input;
    // Text of exactly MaxPayload bytes plus "\r\n" comes to MaxInput - 1 and still passes.
    if (input.size() >= MaxInput) {
        secret.kind = Secret::Kind::TooLarge;
        return secret;
    }
    if (binary) {
        secret.kind = Secret::Kind::Binary;
        return secret;
    }
    if (source == InputSource::Stream) {
        if (secret.bytes.endsWith("\r\n"))
            secret.bytes.chop(2);
        else if (secret.bytes.endsWith('\n'))
            secret.bytes.chop(1);
    }
    secret.kind = isValidUtf8(secret.bytes) ? Secret::Kind::Text : Secret::Kind::NotUtf8;
    return secret;
}

// Written out rather than left to a decoder, which would put U+FFFD in the place of a fault.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int continuation = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // The length test comes first, so *p is read only inside the bytes: E2 82 needs two more
        // bytes after E2 and has one. ED A0 80 is long enough, but A0 is above the 9F set for ED.
        if (end - p < continuation || *p < low || *p > high)
            return false;
        for (int i = 1; i < continuation; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += continuation;
    }
    return true;
}

} // namespace ArcavelTool
