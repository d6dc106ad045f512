// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InstalledCopy.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fantaro {
namespace {

// Larger than any entry of ours; a bigger file is not one.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// The content of a regular file of at most maxBytes. Opened non-blocking so that a FIFO in
// its place cannot stall start-up.
[[nodiscard]] std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    // The file is opened before it is checked, so the fstat below describes the very file that is
    // then read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> result;
    struct stat st {};
    // Only a regular file no larger than maxBytes is read. A directory, device or FIFO, or a file
    // of more than 64 KiB here, yields nullopt.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= maxBytes) {
        std::string content(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < content.size()) {
            const ssize_t r = ::read(fd, content.data() + got, content.size() - got);
            // A read cut short by a signal is retried. End of file or an error stops the loop, and
            // the size check below then rejects a file that shrank while it was read.
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        if (got == content.size()) result = std::move(content);
    }
    ::close(fd);
    return result;
}

// The three parts joined again give the entry byte for byte, since the newline before Exec stays
// in before.
struct EntrySplit {
    std::string before;  // up to and without the Exec line
    std::string exec;    // the Exec line with its newline
    std::string after;
};

[[nodiscard]] std::optional<EntrySplit> SplitAtExec(const std::string& entry) {
    // The search includes the preceding newline, so only a whole line starting with Exec= counts,
    // and an Exec on the very first line is not found. Example: "[Desktop
    // Entry]\nExec=/a\nName=x\n" gives before "[Desktop Entry]\n", exec "Exec=/a\n" and after
    // "Name=x\n".
    const std::size_t start = entry.find("\nExec=");
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = entry.find('\n', start + 1);
    // A last Exec line without its newline makes the entry unsplittable.
    if (end == std::string::npos) return std::nullopt;
    return EntrySplit{entry.substr(0, start + 1), entry.substr(start + 1, end - start),
                      entry.substr(end + 1)};
}

// Any path will do: only the lines around Exec are compared.
[[nodiscard]] std::optional<EntrySplit> OwnEntryShape() {
    const std::optional<std::string> entry = DesktopEntry("/fantaro");
    return entry ? SplitAtExec(*entry) : std::nullopt;
}

}  // namespace

// The loop runs while start <= size, so an empty list, a trailing colon or "::" each give an empty
// piece, which is dropped. Example: "/usr/share/:rel::/" yields "/usr/share" and "/", because
// trailing slashes are trimmed down to a lone "/".
std::vector<std::string> SystemDataDirs(const char* xdgDataDirs) {
    std::vector<std::string> dirs;
    const std::string list = xdgDataDirs != nullptr ? xdgDataDirs : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        start = end + 1;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        // Relative entries are invalid and ignored.
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
    }
    // The fallback applies only when no entry was absolute, including when the variable is unset.
    if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

std::vector<std::string> SystemDataDirs() { return SystemDataDirs(std::getenv("XDG_DATA_DIRS")); }

// Only the Exec lines are compared. The rest of the installed entry may differ from our own.
bool InstalledEntryIsCurrent(const std::string& exePath, const std::vector<std::string>& dataDirs) {
    const std::optional<std::string> own = DesktopEntry(exePath);
    if (!own) return false;
    const std::optional<EntrySplit> ownSplit = SplitAtExec(*own);
    if (!ownSplit) return false;
    for (const std::string& dir : dataDirs) {
        if (dir.empty() || dir[0] != '/') continue;
        // "/" becomes an empty base, so the joined path has a single slash.
        const std::string base = dir == "/" ? std::string() : dir;
        const std::optional<std::string> entry = ReadSmallFile(base + "/" + kDesktopFile, kMaxEntryBytes);
        if (!entry) continue;
        const std::optional<EntrySplit> split = SplitAtExec(*entry);
        // A folder whose entry is missing, unreadable, oversized or without a complete Exec line
        // is skipped, and the first match answers true.
        if (split && split->exec == ownSplit->exec) return true;
    }
    return false;
}

// Anything thrown, such as an allocation failure, ends in ok false. Flags already set stay set.
DesktopStatus RemoveOwnRegistration(const std::string& dataHome, const DesktopIcons& icons) noexcept {
    DesktopStatus status;
    try {
        if (dataHome.empty() || dataHome[0] != '/') {
            status.noDataHome = true;
            return status;
        }
        // The base is made to end in exactly one slash, so "/home/u/.local/share//" becomes
        // "/home/u/.local/share/" and "/" stays "/".
        std::string base = dataHome;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (base != "/") base += '/';
        // When DesktopEntry gives no splittable entry, shape is empty and no desktop entry is ever
        // judged ours.
        const std::optional<EntrySplit> shape = OwnEntryShape();
        bool ok = true;
        // A file that cannot be read, is not regular, or holds other content is left alone without
        // counting as a failure. ENOENT at unlink means the file is already gone, which is not a
        // failure either.
        auto removeIf = [&](const char* rel, auto isOwn, bool& changed) {
            const std::string path = base + rel;
            const std::optional<std::string> content = ReadSmallFile(path, kMaxEntryBytes);
            if (!content || !isOwn(*content)) return;
            if (::unlink(path.c_str()) == 0) {
                changed = true;
            } else if (errno != ENOENT) {
                ok = false;
                status.failed.push_back(path);
            }
        };
        // Exec is left out of the comparison, so an entry that a copy at another path wrote is
        // removed as well.
        removeIf(kDesktopFile, [&](const std::string& c) {
            const std::optional<EntrySplit> split = SplitAtExec(c);
            return shape && split && split->before == shape->before && split->after == shape->after;
        }, status.desktopChanged);
        removeIf(kMimeFile, [](const std::string& c) { return c == MimePackageXml(); }, status.mimeChanged);
        // An empty icon never matches, so an empty file is kept when the icon data is empty. Both
        // icons report through iconsChanged.
        removeIf(kAppIconFile, [&](const std::string& c) { return !c.empty() && c == icons.application; },
                 status.iconsChanged);
        removeIf(kDocIconFile, [&](const std::string& c) { return !c.empty() && c == icons.document; },
                 status.iconsChanged);
        status.ok = ok;
    } catch (...) {
        status.ok = false;
    }
    return status;
}

}  // namespace fantaro
