// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "vmoutput.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ArcavelTool {

namespace {

// The descriptor that standard error had while the job's output is withheld, else -1.
std::atomic<int> g_standardError {-1};
QtMessageHandler g_defaultMessageHandler = nullptr;
// Whether a message of the library's categories was withheld.
std::atomic<bool> g_withheldMessage {false};

// The library's categories: "arcavel" and those below it ("arcavel.java", "arcavel.host").
bool isLibraryCategory(const char *category)
{
    // The dot counts among the 8 characters compared, so "arcavelx" does not match.
    return category
            && (std::strcmp(category, "arcavel") == 0
                || std::strncmp(category, "arcavel.", 8) == 0);
}

void logToStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const int fd = g_standardError.load();
    if (fd < 0) {
        g_defaultMessageHandler(type, context, message);
        return;
    }
    if (isLibraryCategory(context.category)) {
        g_withheldMessage.store(true);
        return;
    }
    // Goes straight to the saved descriptor, because descriptor 2 leads to the sink while output
    // is withheld.
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    if (::write(fd, line.constData(), size_t(line.size())) < 0)
        return;
}

} // namespace

VmOutputWithheld::VmOutputWithheld()
{
    m_sink = ::memfd_create("arcavel-vm-output", MFD_CLOEXEC);
    // Takes the lowest free descriptor from 3 up, so the copy cannot land on a standard stream
    // that happens to be closed.
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (m_sink >= 0 && saved >= 0) {
        std::fflush(stderr);
        // Set before the handler is installed: a message that found -1 there would call
        // g_defaultMessageHandler, which is null until the first install returns.
        g_standardError.store(saved);
        g_defaultMessageHandler = qInstallMessageHandler(logToStandardError);
        ::dup2(m_sink, STDERR_FILENO);
    } else if (saved >= 0) {
        ::close(saved);
    }
}

VmOutputWithheld::~VmOutputWithheld()
{
    restore();
    if (m_sink >= 0)
        ::close(m_sink);
}

// Does nothing when the constructor could not redirect or a call has already restored, so the
// destructor can call it again.
void VmOutputWithheld::restore()
{
    const int saved = g_standardError.load();
    if (saved < 0)
        return;
    ::dup2(saved, STDERR_FILENO);
    // Cleared only once descriptor 2 is back, so messages passed to the default handler from here
    // on reach the real standard error.
    g_standardError.store(-1);
    ::close(saved);
    qInstallMessageHandler(g_defaultMessageHandler);
}

bool VmOutputWithheld::anything() const
{
    struct stat st;
    // Works after restore() too, since the sink stays open until the destructor and its size shows
    // whether anything was written.
    return g_withheldMessage.load() || (m_sink >= 0 && ::fstat(m_sink, &st) == 0 && st.st_size > 0);
}

} // namespace ArcavelTool
