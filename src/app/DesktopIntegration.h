// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "app/DesktopEntry.h"

namespace fantaro {

// Registration of the ".fntr" document type with freedesktop desktops, under a data home:
//   mime/packages/fantaro.xml                             MIME type application/x-fantaro
//   applications/fantaro.desktop                          the program, opening one file
//   icons/hicolor/scalable/apps/fantaro.svg               application icon
//   icons/hicolor/scalable/mimetypes/application-x-fantaro.svg   document icon
// Nothing here throws or reports loudly: start-up must go on whatever the file system does.

inline constexpr const char* kMimeType = "application/x-fantaro";

// The SVG bytes of the two icons, as the caller holds them.
// The registration's files under a data home; the installed copy removes exactly these.
inline constexpr const char* kMimeFile = "mime/packages/fantaro.xml";
inline constexpr const char* kDesktopFile = "applications/fantaro.desktop";
inline constexpr const char* kAppIconFile = "icons/hicolor/scalable/apps/fantaro.svg";
inline constexpr const char* kDocIconFile = "icons/hicolor/scalable/mimetypes/application-x-fantaro.svg";

struct DesktopIcons {
    std::string application;
    std::string document;
};

// What a registration or unregistration did, for the caller's cache refresh and for tests.
struct DesktopStatus {
    bool ok = false;               // every file is as wanted
    bool noDataHome = false;       // no usable data home: nothing was touched
    bool mimeChanged = false;      // the MIME package was written or removed
    bool desktopChanged = false;   // the desktop entry was written or removed
    bool iconsChanged = false;     // an icon was written or removed
    bool unsafeExecPath = false;   // the executable's path cannot go into Exec; entry not written
    std::string entryProblem;      // why, for the one line on standard error
    std::vector<std::string> failed;  // files that could not be written or removed
};

// ResolveDataHome over $XDG_DATA_HOME and $HOME.
[[nodiscard]] std::string ResolveDataHome();

// Writes every file whose content differs; files already right are not touched. Each file is
// written whole beside its name and renamed over it (QSaveFile). Never deletes anything.
[[nodiscard]] DesktopStatus RegisterDesktop(const std::string& dataHome, const std::string& exePath,
                                            const DesktopIcons& icons) noexcept;

// Removes the four files that RegisterDesktop writes, and nothing else (no folders).
[[nodiscard]] DesktopStatus UnregisterDesktop(const std::string& dataHome) noexcept;

// The full path of an executable regular file called name in one of the absolute folders of
// pathList (colon-separated, as in PATH); empty when there is none. Relative entries are
// skipped so that the current folder never supplies a tool.
[[nodiscard]] std::string FindOnPath(const std::string& name, const std::string& pathList);

// The cache refreshes that a registration calls for: update-mime-database <dataHome>/mime when
// the MIME package changed, update-desktop-database <dataHome>/applications when the entry
// changed; each only when the tool is found on pathList.
[[nodiscard]] std::vector<std::vector<std::string>> CacheRefreshCommands(
    const std::string& dataHome, const DesktopStatus& status, const std::string& pathList);

// Starts argv[0] (an absolute path) with argv, detached: no shell, stdin/stdout/stderr on
// /dev/null, a new session, no descriptor of ours, and no zombie left. Does not wait for it.
// True when the detached process was forked; whether its exec succeeds is not known.
bool StartDetached(const std::vector<std::string>& argv) noexcept;

// CacheRefreshCommands with $PATH, each one started detached.
void RefreshCaches(const std::string& dataHome, const DesktopStatus& status) noexcept;

}  // namespace fantaro
