#include "app/DesktopIntegration.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fantaro {
namespace {

constexpr const char* kMimeFile = "mime/packages/fantaro.xml";
constexpr const char* kDesktopFile = "applications/fantaro.desktop";
constexpr const char* kAppIconFile = "icons/hicolor/scalable/apps/fantaro.svg";
constexpr const char* kDocIconFile = "icons/hicolor/scalable/mimetypes/application-x-fantaro.svg";

[[nodiscard]] std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

[[nodiscard]] bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Valid UTF-8 holding no control character that a desktop-entry string cannot carry:
// tab, newline and carriage return have escapes, the other C0, DEL and C1 controls do not.
[[nodiscard]] bool IsRepresentable(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned cp = 0;
        if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        static constexpr unsigned kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        if (cp >= 0x80 && cp <= 0x9f) return false;
        i += len;
    }
    return true;
}

// One Exec argument: double-quoted in whole when it holds a reserved character (or any
// control character, which some launchers split on), with " ` $ \ escaped inside the quotes;
// '%' doubled everywhere so that it can never read as a field code.
[[nodiscard]] std::string QuoteExecArgument(const std::string& arg) {
    static constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = false;
    for (char c : arg) {
        if (std::strchr(kReserved, c) != nullptr || static_cast<unsigned char>(c) < 0x20) quote = true;
    }
    std::string out;
    if (quote) out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// The escapes of a desktop-entry string value, applied on top of the Exec quoting: readers
// undo these first, so a backslash from the quoting layer must be doubled here.
[[nodiscard]] std::string EscapeStringValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// True when path is a regular file holding exactly content. Opened non-blocking so that a FIFO
// in its place cannot stall start-up; the size is checked before anything is read.
[[nodiscard]] bool HasContent(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::size_t>(st.st_size) == content.size();
    if (same) {
        std::string existing(content.size(), '\0');
        std::size_t got = 0;
        while (got < existing.size()) {
            const ssize_t r = ::read(fd, existing.data() + got, existing.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        same = got == existing.size() && existing == content;
    }
    ::close(fd);
    return same;
}

[[nodiscard]] bool WriteAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

enum class WriteResult { Unchanged, Written, Failed };

// A hidden temporary in the same folder, renamed over the file, so that a reader never sees a
// half-written file and the desktop's scanners never pick the temporary up.
[[nodiscard]] WriteResult WriteIfChanged(const std::string& path, const std::string& content) {
    if (HasContent(path, content)) return WriteResult::Unchanged;
    const std::filesystem::path target(path);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return WriteResult::Failed;
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return WriteResult::Failed;
    bool ok = WriteAll(fd, content) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpl.c_str(), path.c_str()) == 0) return WriteResult::Written;
    ::unlink(tmpl.c_str());
    return WriteResult::Failed;
}

}  // namespace

std::string ResolveDataHome(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return TrimTrailingSlashes(xdgDataHome);
    if (home != nullptr && home[0] == '/') {
        const std::string base = TrimTrailingSlashes(home);
        return (base == "/" ? std::string() : base) + "/.local/share";
    }
    return {};
}

std::string ResolveDataHome() {
    return ResolveDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string MimePackageXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-fantaro\">\n"
           "    <comment>Fantaro.Document</comment>\n"
           "    <icon name=\"application-x-fantaro\"/>\n"
           "    <glob pattern=\"*.fntr\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::optional<std::string> DesktopEntry(const std::string& exePath) {
    // A relative path would be looked up on PATH and could start another program; a path that
    // the file format cannot carry is not written at all rather than written approximately.
    if (!IsAbsolute(exePath) || !IsRepresentable(exePath)) return std::nullopt;
    const std::string exec = EscapeStringValue(QuoteExecArgument(exePath) + " %f");
    return "[Desktop Entry]\n"
           "Version=1.5\n"
           "Type=Application\n"
           "Name=Fantaro\n"
           "Comment=Let a picture drift into something else and paint into it\n"
           "Icon=fantaro\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "MimeType=application/x-fantaro;image/bmp;image/png;image/jpeg;\n"
           "Categories=Graphics;2DGraphics;RasterGraphics;\n";
}

DesktopStatus RegisterDesktop(const std::string& dataHome, const std::string& exePath,
                              const DesktopIcons& icons) noexcept {
    DesktopStatus status;
    try {
        if (!IsAbsolute(dataHome)) {
            status.noDataHome = true;
            return status;
        }
        const std::string base = TrimTrailingSlashes(dataHome) + "/";
        bool ok = true;
        auto put = [&](const char* rel, const std::string& content, bool& changed) {
            const std::string path = base + rel;
            // Missing icon data would make a broken icon; keep whatever is there.
            const WriteResult r = content.empty() ? WriteResult::Failed : WriteIfChanged(path, content);
            if (r == WriteResult::Written) changed = true;
            if (r == WriteResult::Failed) {
                ok = false;
                status.failed.push_back(path);
            }
        };
        put(kMimeFile, MimePackageXml(), status.mimeChanged);
        if (const std::optional<std::string> entry = DesktopEntry(exePath)) {
            put(kDesktopFile, *entry, status.desktopChanged);
        } else {
            status.unsafeExecPath = true;
            ok = false;
        }
        put(kAppIconFile, icons.application, status.iconsChanged);
        put(kDocIconFile, icons.document, status.iconsChanged);
        status.ok = ok;
    } catch (...) {
        status.ok = false;
    }
    return status;
}

DesktopStatus UnregisterDesktop(const std::string& dataHome) noexcept {
    DesktopStatus status;
    try {
        if (!IsAbsolute(dataHome)) {
            status.noDataHome = true;
            return status;
        }
        const std::string base = TrimTrailingSlashes(dataHome) + "/";
        bool ok = true;
        auto remove = [&](const char* rel, bool& changed) {
            const std::string path = base + rel;
            // unlink, not a recursive remove: a folder in the file's place is left alone.
            if (::unlink(path.c_str()) == 0) {
                changed = true;
            } else if (errno != ENOENT && errno != ENOTDIR) {
                ok = false;
                status.failed.push_back(path);
            }
        };
        remove(kMimeFile, status.mimeChanged);
        remove(kDesktopFile, status.desktopChanged);
        remove(kAppIconFile, status.iconsChanged);
        remove(kDocIconFile, status.iconsChanged);
        status.ok = ok;
    } catch (...) {
        status.ok = false;
    }
    return status;
}

std::string FindOnPath(const std::string& name, const std::string& pathList) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::size_t start = 0;
    while (start <= pathList.size()) {
        std::size_t end = pathList.find(':', start);
        if (end == std::string::npos) end = pathList.size();
        const std::string dir = pathList.substr(start, end - start);
        start = end + 1;
        if (!IsAbsolute(dir)) continue;
        const std::string candidate = TrimTrailingSlashes(dir) + (dir == "/" ? "" : "/") + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::vector<std::vector<std::string>> CacheRefreshCommands(const std::string& dataHome,
                                                           const DesktopStatus& status,
                                                           const std::string& pathList) {
    std::vector<std::vector<std::string>> commands;
    if (!IsAbsolute(dataHome)) return commands;
    const std::string base = TrimTrailingSlashes(dataHome) + "/";
    auto add = [&](bool wanted, const char* tool, const char* dir) {
        if (!wanted) return;
        const std::string exe = FindOnPath(tool, pathList);
        if (!exe.empty()) commands.push_back({exe, base + dir});
    };
    add(status.mimeChanged, "update-mime-database", "mime");
    add(status.desktopChanged, "update-desktop-database", "applications");
    return commands;
}

bool StartDetached(const std::vector<std::string>& argv) noexcept {
    try {
        if (argv.empty() || !IsAbsolute(argv[0])) return false;
        // Everything the children need is made before fork: a threaded caller's child may only
        // make async-signal-safe calls.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        sigset_t none;
        sigemptyset(&none);
        long maxFd = ::sysconf(_SC_OPEN_MAX);
        if (maxFd < 0 || maxFd > 65536) maxFd = 65536;

        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::setsid();
            const pid_t grandchild = ::fork();
            if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            bool closed = false;
#ifdef SYS_close_range
            closed = ::syscall(SYS_close_range, 3u, ~0u, 0u) == 0;
#endif
            if (!closed) {
                for (long fd = 3; fd < maxFd; ++fd) ::close(static_cast<int>(fd));
            }
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // The middle child exits at once; reaping it leaves the tool parented to init.
        int wstatus = 0;
        while (::waitpid(child, &wstatus, 0) < 0) {
            if (errno != EINTR) return false;
        }
        return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    } catch (...) {
        return false;
    }
}

void RefreshCaches(const std::string& dataHome, const DesktopStatus& status) noexcept {
    try {
        const char* path = std::getenv("PATH");
        for (const auto& argv : CacheRefreshCommands(dataHome, status, path != nullptr ? path : "")) {
            StartDetached(argv);
        }
    } catch (...) {
    }
}

}  // namespace fantaro
