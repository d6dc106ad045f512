// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HelpFile.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fantaro {

std::vector<std::string> HelpCandidates(const std::string& exeFolder) {
    if (const char* named = std::getenv("FANTARO_HELP"); named != nullptr && *named != '\0') return {named};
    // The executable's folder comes from the kernel with every link resolved, so ".." can be
    // taken lexically.
    const std::string installed = exeFolder + FANTARO_HELP_FROM_BINDIR "/index.html";
    return {exeFolder + "help/index.html", std::filesystem::path(installed).lexically_normal().string()};
}

std::string FirstExistingFile(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return {};
}

bool OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace fantaro
