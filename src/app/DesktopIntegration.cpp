// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopIntegration.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fantaro {
namespace {


QString Local(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// True when path is a regular file holding exactly content. A FIFO or a device in its place is
// never opened, so it cannot stall start-up; the size is checked before anything is read.
[[nodiscard]] bool HasContent(const QString& path, const std::string& content) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != static_cast<qint64>(content.size())) return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == QByteArray::fromStdString(content);
}

enum class WriteResult { Unchanged, Written, Failed };

[[nodiscard]] WriteResult WriteIfChanged(const std::string& path, const std::string& content) {
    const QString target = Local(path);
    if (HasContent(target, content)) return WriteResult::Unchanged;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) return WriteResult::Failed;
    // QSaveFile writes through a symbolic link; the registration has always replaced one.
    if (QFileInfo(target).isSymLink() && !QFile::remove(target)) return WriteResult::Failed;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) return WriteResult::Failed;
    const QByteArray bytes = QByteArray::fromStdString(content);
    const bool ok = file.write(bytes) == bytes.size() &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
    // Without a commit the temporary goes with the object.
    return ok && file.commit() ? WriteResult::Written : WriteResult::Failed;
}

}  // namespace

std::string ResolveDataHome() { return ResolveDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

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
        status.entryProblem = DesktopEntryProblem(exePath);
        const std::optional<std::string> entry = DesktopEntry(exePath);
        if (status.entryProblem.empty() && entry) {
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
    QStringList folders;
    for (const QString& dir : Local(pathList).split(QLatin1Char(':'))) {
        if (dir.startsWith(QLatin1Char('/'))) folders << dir;
    }
    // Without folders Qt would search $PATH, relative entries included.
    if (folders.isEmpty()) return {};
    return QFile::encodeName(QStandardPaths::findExecutable(Local(name), folders)).toStdString();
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

// Not QProcess::startDetached: in Qt 6.4 the started tool inherits every descriptor of ours
// that lacks close-on-exec (checked with a descriptor left open on purpose, see
// DesktopTools.StartDetachedProcessIsOrphanedQuietAndClean), and a child-process modifier does
// not run for a detached start. Here the tool gets only /dev/null.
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
