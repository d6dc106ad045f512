// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace fantaro {

// The program's document file: always empty, so saving one may only ever create a file or
// rewrite an empty one, never a picture or anything else with content.

// The document file's extension, and whether a path names such a file.
inline constexpr const char* kDocumentExtension = ".fntr";
[[nodiscard]] bool IsDocumentFile(const std::string& path);

// What saving an (empty) document may do to the file at path, seen without following links.
enum class SaveTarget { Missing, EmptyFile, Occupied };
[[nodiscard]] SaveTarget InspectSaveTarget(const std::string& path);

// Writes an empty document file at path: a new file beside it renamed over it, so a link at
// path is replaced, never written through, and a failed write leaves whatever was there.
// False when it cannot be written.
[[nodiscard]] bool WriteEmptyDocument(const std::string& path);

}  // namespace fantaro
