// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "app/DesktopIntegration.h"

namespace fantaro {

// An installed copy (a package under /usr, or `cmake --install` under some prefix) comes with
// its own desktop entry, MIME package and icons in a system data folder. Per-user copies of
// those would shadow the system ones and outlive the package, so such a copy registers nothing
// under the data home. A copy run from anywhere else registers itself as before.

// The system data folders: the absolute entries of xdgDataDirs (colon-separated), or
// /usr/local/share and /usr/share when it names none.
[[nodiscard]] std::vector<std::string> SystemDataDirs(const char* xdgDataDirs);
[[nodiscard]] std::vector<std::string> SystemDataDirs();

// True when one of dataDirs holds applications/fantaro.desktop, a regular file whose Exec line
// is exactly the one DesktopEntry(exePath) has: the system entry starts this very executable.
[[nodiscard]] bool InstalledEntryIsCurrent(const std::string& exePath,
                                           const std::vector<std::string>& dataDirs);

// Removes from dataHome what an earlier start registered there: a desktop entry that differs
// from DesktopEntry's only in its Exec line (whichever copy wrote it), and the MIME package and
// icons when they hold exactly MimePackageXml() and icons. Files with any other content are
// someone else's and stay.
[[nodiscard]] DesktopStatus RemoveOwnRegistration(const std::string& dataHome,
                                                  const DesktopIcons& icons) noexcept;

}  // namespace fantaro
