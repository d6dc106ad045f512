// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/FileName.h"

namespace fantaro {

namespace {

// The named temporaries that a signal handler must remove; plain storage, readable in a
// handler. A few at once: the renderer's OUTPUT, recording and frame file.
constexpr int kPendingSlots = 4;
char g_pendingTemp[kPendingSlots][4096];
volatile std::sig_atomic_t g_havePending[kPendingSlots] = {};

extern "C" void RemovePendingAndDie(int sig) {
    for (int i = 0; i < kPendingSlots; ++i) {
        if (g_havePending[i] != 0) unlink(g_pendingTemp[i]);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

std::string ReplaceFile::Errno() {
    m_errno = errno;
    return std::strerror(m_errno);
}

unsigned CreationMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return 0666u & ~static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

void ReplaceFile::RemoveTemporariesOnSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemovePendingAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

std::string WriteTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(target.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) return target;
        const std::string next(buf.data(), static_cast<size_t>(n));
        target = next[0] == '/' ? next : ContainingFolder(target) + "/" + next;
    }
    return target;  // a loop: the write then fails with the system's own reason
}

std::string TargetProblem(const std::string& path) {
    const std::string target = WriteTarget(path);
    const std::string base = BaseNameOf(target);
    const long nameMax = pathconf(ContainingFolder(target).c_str(), _PC_NAME_MAX);
    if (target.size() >= PATH_MAX || base.size() > static_cast<size_t>(nameMax > 0 ? nameMax : NAME_MAX)) {
        return std::strerror(ENAMETOOLONG);
    }
    struct stat st {};
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const uid_t user = geteuid();
    bool writable = false;
    if (user == 0) writable = (st.st_mode & 0222) != 0;
    else if (st.st_uid == user) writable = (st.st_mode & S_IWUSR) != 0;
    else if (st.st_gid == getegid() || group_member(st.st_gid)) writable = (st.st_mode & S_IWGRP) != 0;
    else writable = (st.st_mode & S_IWOTH) != 0;
    return writable ? std::string() : "the file is read-only";
}

ReplaceFile::ReplaceFile(std::string target, std::string tag, bool keepExtension)
    : m_target(WriteTarget(target)), m_tag(std::move(tag)), m_keepExtension(keepExtension) {
    // An existing file keeps its permissions; a new one gets the usual ones.
    struct stat st {};
    m_mode = stat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : CreationMode();
}

ReplaceFile::~ReplaceFile() { Discard(); }

void ReplaceFile::Track(const std::string& name) {
    m_temp = name;
    m_slot = -1;
    if (name.size() >= sizeof g_pendingTemp[0]) return;
    for (int i = 0; i < kPendingSlots; ++i) {
        if (g_havePending[i] != 0) continue;
        std::memcpy(g_pendingTemp[i], name.c_str(), name.size() + 1);
        g_havePending[i] = 1;
        m_slot = i;
        return;
    }
}

void ReplaceFile::Untrack() {
    if (m_slot >= 0) g_havePending[m_slot] = 0;
    m_slot = -1;
    m_temp.clear();
}

std::string ReplaceFile::OpenUnnamed(bool& noUnnamed) {
    noUnnamed = false;
    Discard();
    m_errno = 0;
    m_fd = open(ContainingFolder(m_target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // These say the file system (or the kernel) has no unnamed files.
        noUnnamed = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return noUnnamed ? std::string() : Errno();
    }
    m_unnamed = true;
    // Writers and the link reach the file through /proc; without it, a named file it is.
    if (access(WriterPath().c_str(), W_OK) != 0) {
        Discard();
        noUnnamed = true;
    }
    return {};
}

std::string ReplaceFile::OpenNamed() {
    Discard();
    m_errno = 0;
    const std::string ext = m_keepExtension ? ExtensionOf(m_target) : std::string();
    std::string tmpl = ContainingFolder(m_target) + "/.fantaro-" + m_tag + "-XXXXXX" + ext;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    m_fd = mkostemps(buf.data(), static_cast<int>(ext.size()), O_CLOEXEC);
    if (m_fd < 0) return Errno();
    m_unnamed = false;
    Track(buf.data());
    return {};
}

std::string ReplaceFile::WriterPath() const {
    if (m_unnamed && m_fd >= 0) return "/proc/self/fd/" + std::to_string(m_fd);
    return m_temp;
}

std::string ReplaceFile::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(m_fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? "nothing was written" : Errno();
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::string ReplaceFile::Commit() {
    m_errno = 0;
    if (m_fd < 0) return "no file to write";
    std::string problem;
    if (fchmod(m_fd, m_mode) != 0 || fsync(m_fd) != 0) {
        problem = Errno();
    } else if (m_unnamed) {
        problem = LinkAndRename();
    } else {
        const int fd = m_fd;
        m_fd = -1;
        if (close(fd) != 0 || std::rename(m_temp.c_str(), m_target.c_str()) != 0) problem = Errno();
    }
    if (!problem.empty()) {
        Discard();
        return problem;
    }
    Untrack();
    Discard();  // closes the unnamed file, now under the target's name
    return {};
}

// The unnamed file gets the target's name: directly when there is none yet, else under a fresh
// hidden name beside it that one rename then puts over the target.
std::string ReplaceFile::LinkAndRename() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    // A new file gets its name at once, and no hidden name ever shows. Only a file that is
    // replaced needs the hidden name, since a link never replaces.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno != EEXIST) return Errno();
    const std::string ext = m_keepExtension ? ExtensionOf(m_target) : std::string();
    for (int attempt = 0; attempt < 100 && m_temp.empty(); ++attempt) {
        const std::string name = ContainingFolder(m_target) + "/.fantaro-" + m_tag + "-" +
                                 std::to_string(getpid()) + "-" + std::to_string(attempt) + ext;
        Track(name);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        const int err = errno;
        Untrack();
        if (err != EEXIST) {
            errno = err;
            return Errno();
        }
    }
    if (m_temp.empty()) return "no free temporary name";
    return std::rename(m_temp.c_str(), m_target.c_str()) == 0 ? std::string() : Errno();
}

void ReplaceFile::Discard() {
    if (!m_temp.empty()) {
        const std::string temp = m_temp;
        Untrack();
        unlink(temp.c_str());
    }
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_unnamed = false;
}

}  // namespace fantaro
