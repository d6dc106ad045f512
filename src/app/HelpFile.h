// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

class QUrl;

namespace fantaro {

// Where Help > 目次 looks for the help document, in order: the file FANTARO_HELP names, alone,
// when it is set; otherwise help/index.html beside the executable (the build tree), then the
// installed copy under <datadir>/fantaro/help, found relative to the executable's folder so a
// moved tree works, as the modules are. exeFolder ends with '/'.
[[nodiscard]] std::vector<std::string> HelpCandidates(const std::string& exeFolder);

// The first candidate that is a file; empty when none is.
[[nodiscard]] std::string FirstExistingFile(const std::vector<std::string>& candidates);

// Hands a URL to the desktop's viewer; false when there is none.
bool OpenWithDesktop(const QUrl& url);

}  // namespace fantaro
