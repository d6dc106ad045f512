// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "cli/RenderArgs.h"
#include "pixels/PictureCodec.h"

namespace fantaro {

namespace {

// The temporaries that a signal handler must remove; plain storage, readable in a handler.
// A few at once: OUTPUT's, a recording's and a frame file's.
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

bool WriteAll(int fd, const std::vector<uchar>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Errno() { return std::strerror(errno); }

// The reason in one of OpenCV's error lines: "... error: (-5:Bad argument) WHY in function ...".
std::string Reason(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    const auto err = line.find("error: (");
    if (err != std::string::npos) {
        const auto close = line.find(") ", err);
        if (close != std::string::npos) line = line.substr(close + 2);
    }
    const auto where = line.find(" in function");
    if (where != std::string::npos) line.erase(where);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const std::string quoted = Quoted(line);  // escapes stray control bytes
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

int TrackTemporary(const std::string& temp) {
    // A signal that was ignored when the program started (nohup) stays ignored.
    static bool installed = false;
    if (!installed) {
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
    if (temp.empty() || temp.size() >= sizeof g_pendingTemp[0]) return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        if (g_havePending[i] != 0) continue;
        std::memcpy(g_pendingTemp[i], temp.c_str(), temp.size() + 1);
        g_havePending[i] = 1;
        return i;
    }
    return -1;
}

void UntrackTemporary(int slot) {
    if (slot >= 0 && slot < kPendingSlots) g_havePending[slot] = 0;
}


QuietStderr::QuietStderr() {
    std::fflush(stderr);
    std::cerr.flush();
    m_saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
    std::fflush(stderr);
    std::cerr.flush();
    if (m_saved < 0) return;
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
}

OutputFile::~OutputFile() {
    Discard();
    if (m_fd >= 0) close(m_fd);
}

std::string OutputFile::Prepare(bool allowUnnamed) {
    const std::string name = Quoted(m_path);
    const auto slash = m_path.find_last_of('/');
    m_folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : m_path.substr(0, slash));
    const std::string base = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return name + " names a folder, not a file";

    // An existing OUTPUT keeps its permissions; a new one gets the usual ones.
    mode_t mode = 0666;
    struct stat st {};
    if (stat(m_path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return name + " is a folder, not a file";
        if (!S_ISREG(st.st_mode)) return name + " is not a regular file";
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    m_mode = mode;

    const auto dot = base.find_last_of('.');
    if (dot == std::string::npos) return name + " has no extension to pick the picture format";
    m_ext = base.substr(dot);
    std::string missing;
    const PictureCodec* codecs = PictureCodecs(missing);
    if (codecs == nullptr) return name + ": " + missing;
    bool known = false;
    try {
        known = codecs->HaveWriter("x" + m_ext);
    } catch (const cv::Exception&) {
        known = false;
    }
    if (!known) return name + ": no picture format for the extension " + Quoted(m_ext);

    if (allowUnnamed) {
        m_fd = open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0) return {};
        // These say the file system (or the kernel) has no unnamed files: use a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return "cannot write in the folder " + Quoted(m_folder) + ": " + Errno();
        }
    }
    if (access(m_folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot write in the folder " + Quoted(m_folder) + ": " + Errno();
    }
    return {};
}

std::string OutputFile::Commit(const cv::Mat& image) {
    const std::string name = Quoted(m_path);
    if (m_ext.empty()) return "cannot write " + name + ": not prepared";
    std::vector<uchar> bytes;
    bool encoded = false;
    std::string why;
    const PictureCodec* codecs = PictureCodecs(why);
    if (codecs == nullptr) return "cannot write " + name + ": " + why;
    {
        // The encoder reports its reasons on std::cerr; catch them for our own message.
        std::ostringstream said;
        std::streambuf* old = std::cerr.rdbuf(said.rdbuf());
        try {
            QuietStderr quiet;
            encoded = codecs->Encode(m_ext, image, bytes);
        } catch (const cv::Exception& e) {
            why = Reason(e.what());
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
        std::cerr.rdbuf(old);
        if (why.empty()) why = Reason(said.str());
    }
    if (!encoded) return "cannot write " + name + (why.empty() ? "" : ": " + why);

    const std::string problem = m_fd >= 0 ? LinkUnnamed(bytes) : WriteNamed(bytes);
    return problem.empty() ? problem : "cannot write " + name + ": " + problem;
}

// A fresh hidden name beside OUTPUT, created by linking the unnamed file there or, in the
// fallback, as a new empty file; OUTPUT itself is then replaced by one rename.
std::string OutputFile::LinkUnnamed(const std::vector<uchar>& bytes) {
    if (!WriteAll(m_fd, bytes) || fchmod(m_fd, m_mode) != 0 || fdatasync(m_fd) != 0) return Errno();
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = m_folder + "/.fantaro-render-" + std::to_string(getpid()) + "-" +
                 std::to_string(attempt) + m_ext;
        m_slot = TrackTemporary(m_temp);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        const int err = errno;
        UntrackTemporary(m_slot);
        m_slot = -1;
        m_temp.clear();
        if (err != EEXIST) {
            errno = err;
            return Errno();
        }
    }
    if (m_temp.empty()) return "no free temporary name";
    if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        const std::string reason = Errno();
        Discard();
        return reason;
    }
    UntrackTemporary(m_slot);
    m_slot = -1;
    m_temp.clear();
    return {};
}

std::string OutputFile::WriteNamed(const std::vector<uchar>& bytes) {
    std::string tmpl = m_folder + "/.fantaro-render-XXXXXX" + m_ext;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int fd = mkstemps(buf.data(), static_cast<int>(m_ext.size()));
    if (fd < 0) return Errno();
    m_temp = buf.data();
    m_slot = TrackTemporary(m_temp);
    const bool ok = WriteAll(fd, bytes) && fchmod(fd, m_mode) == 0 && fdatasync(fd) == 0;
    const std::string reason = ok ? std::string() : Errno();
    close(fd);
    if (!ok || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        const std::string why = ok ? Errno() : reason;
        Discard();
        return why;
    }
    UntrackTemporary(m_slot);
    m_slot = -1;
    m_temp.clear();
    return {};
}

void OutputFile::Discard() {
    if (m_temp.empty()) return;
    UntrackTemporary(m_slot);
    m_slot = -1;
    unlink(m_temp.c_str());
    m_temp.clear();
}

}  // namespace fantaro
