// SPDX-FileCopyrightText: 2026 Arcavel developers
// SPDX-License-Identifier: BSD-3-Clause

#include "arcavelhostvm.h"

#include "shortlivedvm_p.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ArcavelHost {

namespace {

// What a file system must have free for an archive (a few MiB) to be made there.
constexpr unsigned long long MinimumFreeSpace = 64ull << 20;

// Plain data only: set before any initialiser of this library has run.
bool s_shortLived = false;

// The archive this run makes at exit: written under a name of its own, then renamed.
std::string s_madeArchive;
std::string s_archive;

void hashInto(unsigned long long &hash, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
}

// A file as the VM checks it against an archive: its path, size and modification time.
bool hashFile(unsigned long long &hash, const std::string &path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    hashInto(hash, path.data(), path.size() + 1);
    const long long facts[] = {static_cast<long long>(st.st_size),
                               static_cast<long long>(st.st_mtim.tv_sec),
                               static_cast<long long>(st.st_mtim.tv_nsec)};
    hashInto(hash, facts, sizeof facts);
    return true;
}

// Whether the VM options the user sets (which the VM reads itself from the environment, or the
// layer passes on) name any of words.
bool userOptionsMention(std::initializer_list<const char *> words)
{
    for (const char *variable :
         {"ARCAVEL_HOST_JVM_OPTIONS", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS"}) {
        const char *options = std::getenv(variable);
        for (const char *word : words) {
            if (options && std::strstr(options, word))
                return true;
        }
    }
    return false;
}

// $XDG_CACHE_HOME/arcavel, or ~/.cache/arcavel; made (0700) when missing. Empty when there is
// none to be had.
std::string cacheDirectory()
{
    std::string base;
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.cache";
    }
    const std::string dir = base + "/arcavel";
    // Each missing directory on the way, as the cache directory's users make it.
    for (std::string::size_type slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string step = dir.substr(0, slash);
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        if (slash == std::string::npos)
            break;
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::string();
    return dir;
}

} // namespace

void preferShortLivedVm()
{
    s_shortLived = true;
}

void addShortLivedVmOptions(std::vector<std::string> *options, const std::string &classPath,
                            const std::string &vmLibrary)
{
    if (!s_shortLived)
        return;
    // A process that runs one job: compiling for peak speed does not pay back. The archive's
    // messages are not shown: an archive that does not fit is passed over quietly. The
    // collector stays the VM's own (G1), unless the user picks one: the JDK's archive holds
    // the booted module graph as heap objects that this VM maps under G1 only, and any other
    // collector makes every run set up the module system anew (~10 ms, more than G1's own
    // start costs a short process).
    options->insert(options->end(),
                    {"-XX:TieredStopAtLevel=1", "-XX:-UsePerfData", "-Xlog:cds*=off"});
    // One compiler thread: a second one, added while the queue is long, takes a core from the
    // job in the few milliseconds the process runs. Not when the user changes the compilation
    // levels: with C2 on, the VM refuses to start with fewer than two.
    if (!userOptionsMention({"Tiered", "CompilationMode", "CICompilerCount"}))
        options->push_back("-XX:CICompilerCount=1");
    // Only the security providers the jobs use (see the file), when it lies beside the jar.
    const std::string jar = classPath.substr(0, classPath.find(':'));
    const std::string security = jar.substr(0, jar.rfind('/') + 1) + "arcavel-tool.security";
    struct stat securityFile;
    if (jar.find('/') != std::string::npos && ::stat(security.c_str(), &securityFile) == 0
        && S_ISREG(securityFile.st_mode))
        options->push_back("-Djava.security.properties=" + security);
    if (userOptionsMention({"Xshare", "SharedArchiveFile", "ArchiveClassesAtExit"}))
        return;

    // The archive belongs to one VM library and one class path, as the VM checks it: its name
    // is a hash of their paths, sizes and times, so a changed JDK or jar gets an archive of
    // its own.
    unsigned long long hash = 14695981039346656037ull;
    if (!hashFile(hash, vmLibrary))
        return;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = classPath.find(':', begin);
        if (!hashFile(hash, classPath.substr(begin, end - begin)))
            return;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    const std::string dir = cacheDirectory();
    if (dir.empty())
        return;
    char name[64];
    std::snprintf(name, sizeof name, "/tool-%016llx.jsa", hash);
    const std::string archive = dir + name;

    struct stat st;
    if (::stat(archive.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
        options->push_back("-Xshare:auto");
        options->push_back("-XX:SharedArchiveFile=" + archive);
        return;
    }
    // None yet: this run makes it when its VM shuts down, unless the archive might not fit. The
    // VM ends the process with an error when it cannot write all of it, after a job that
    // succeeded: not under a file size limit, and not on a file system nearly full.
    rlimit fileSize;
    struct statvfs space;
    if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0 || fileSize.rlim_cur != RLIM_INFINITY
        || ::statvfs(dir.c_str(), &space) != 0
        || static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < MinimumFreeSpace)
        return;
    char made[32];
    std::snprintf(made, sizeof made, ".%ld.part", static_cast<long>(::getpid()));
    s_archive = archive;
    s_madeArchive = archive + made;
    options->push_back("-XX:ArchiveClassesAtExit=" + s_madeArchive);
}

void finishShortLivedVm()
{
    if (s_madeArchive.empty())
        return;
    // In one step: another run sees either no archive or a whole one.
    if (::rename(s_madeArchive.c_str(), s_archive.c_str()) != 0)
        ::unlink(s_madeArchive.c_str());
    s_madeArchive.clear();
}

} // namespace ArcavelHost
