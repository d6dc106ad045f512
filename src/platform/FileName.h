// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace fantaro {

// A path's folder, as a name to open: "." when the path has none, "/" at the root.
[[nodiscard]] std::string ContainingFolder(const std::string& path);
// What follows the last '/': the file's own name (empty when the path ends in '/').
[[nodiscard]] std::string BaseNameOf(const std::string& path);
// The file name's extension from its last '.', the dot included, as written; empty when none.
[[nodiscard]] std::string ExtensionOf(const std::string& path);
// ASCII letters in lower case, every other byte as it is.
[[nodiscard]] std::string Lowered(std::string text);

// A name for a message: quoted, control bytes escaped (\xNN), so a message stays one line.
[[nodiscard]] std::string Quoted(const std::string& text);

}  // namespace fantaro
