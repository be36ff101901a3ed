// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

// What the tool's write makes of its standard input: the read itself (no further than the limit
// plus three bytes), text or binary mode, the dropped line end, the UTF-8 check and the size
// limit. What it stores as text must be the input exactly (less its line end, and a leading
// byte-order mark that Qt's decoding drops): Qt's decoding puts U+FFFD in the place of
// anything that is not UTF-8, so a secret that does not come back whole must be refused.
//
// Input: one byte of flags, then the secret's bytes. Flag 1: --binary; flag 2: typed at the
// terminal (one line, its end already gone) rather than read from a stream; flag 4: the bytes
// follow MaxPayload - 16 + (second byte & 31) bytes 'a', so that the limit is in reach.

#include "fuzzcheck.h"
#include "secretinput.h"
#include "secretreader.h"

#include <QByteArray>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using ArcavelTool::InputSource;
using ArcavelTool::MaxInput;
using ArcavelTool::Secret;

// Reads bytes back as the tool reads its standard input when that is a file.
QByteArray readAsStandardInput(const QByteArray &bytes)
{
    const int fd = memfd_create("fuzz-stdin", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()));
    FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
    // Standard input is the file from now on; the next input's dup2() closes it.
    if (fd != STDIN_FILENO) {
        FUZZ_CHECK(::dup2(fd, STDIN_FILENO) == STDIN_FILENO);
        ::close(fd);
    }
    QByteArray read;
    InputSource source = InputSource::Terminal;
    FUZZ_CHECK(ArcavelTool::readSecret(&read, &source));
    FUZZ_CHECK(source == InputSource::Stream);
    return read;
}

// What the tool stores for a text secret: its UTF-8, decoded to a QString and encoded again.
QByteArray storedAsText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size()).toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool binary = data[0] & 1;
    const InputSource source = data[0] & 2 ? InputSource::Terminal : InputSource::Stream;
    QByteArray input;
    const char *rest = reinterpret_cast<const char *>(data) + 1;
    int restSize = int(size) - 1;
    if ((data[0] & 4) && restSize > 0) {
        input = QByteArray(ArcavelTool::MaxPayload - 16 + (data[1] & 31), 'a');
        ++rest;
        --restSize;
    }
    input.append(rest, restSize);

    // From a stream, nothing past the limit plus three bytes is read.
    if (source == InputSource::Stream) {
        const QByteArray read = readAsStandardInput(input);
        FUZZ_CHECK(read == input.left(MaxInput));
        input = read;
    }

    const Secret secret = ArcavelTool::secretFromInput(input, source, binary);
    if (input.size() >= MaxInput) {
        FUZZ_CHECK(secret.kind == Secret::Kind::TooLarge);
        FUZZ_CHECK(secret.bytes == input);
        return 0;
    }
    if (binary) {
        FUZZ_CHECK(secret.kind == Secret::Kind::Binary);
        FUZZ_CHECK(secret.bytes == input);
        return 0;
    }

    QByteArray expected = input;
    if (source == InputSource::Stream) {
        if (expected.endsWith("\r\n"))
            expected.chop(2);
        else if (expected.endsWith('\n'))
            expected.chop(1);
    }
    FUZZ_CHECK(secret.bytes == expected);
    QByteArray unmarked = expected;
    if (unmarked.startsWith("\xef\xbb\xbf"))
        unmarked.remove(0, 3);
    const bool survives = storedAsText(expected) == unmarked;
    FUZZ_CHECK(secret.kind == (survives ? Secret::Kind::Text : Secret::Kind::NotUtf8));
    FUZZ_CHECK(ArcavelTool::isValidUtf8(expected) == survives);
    return 0;
}
