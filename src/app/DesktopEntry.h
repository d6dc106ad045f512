// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>

namespace fantaro {

// The pure parts of the desktop registration (DesktopIntegration.h): where it goes and what
// the files say. No file system, no environment.

// The data home: xdgDataHome when it is an absolute path, otherwise home + "/.local/share"
// when home is absolute, otherwise empty (register nothing).
// Not QStandardPaths::writableLocation: Qt 6.4 takes a relative XDG_DATA_HOME as it is and
// falls back to "/" without HOME, which would register into the working folder or the root.
[[nodiscard]] std::string ResolveDataHome(const char* xdgDataHome, const char* home);

// The shared-mime-info package for the document type.
[[nodiscard]] std::string MimePackageXml();

// The desktop entry that starts exePath with one file. Empty when exePath cannot be written
// into Exec so that it always runs exactly that file: not absolute, not UTF-8, or holding a
// control character other than tab, newline and carriage return.
[[nodiscard]] std::optional<std::string> DesktopEntry(const std::string& exePath);

// Why the desktop entry for exePath is not written, empty when it is: DesktopEntry cannot
// carry the path, or the path holds '%', which the entry writes correctly as "%%" but which
// GLib-based desktops refuse to start.
[[nodiscard]] std::string DesktopEntryProblem(const std::string& exePath);

// A path without its trailing slashes ("/" stays); whether it is absolute.
[[nodiscard]] std::string TrimTrailingSlashes(std::string path);
[[nodiscard]] bool IsAbsolute(const std::string& path);

}  // namespace fantaro
