// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace fantaro {

// Parts of the program built as modules and opened when first needed, so that the libraries
// they bring do not load at start. A module sits beside the executable in the build tree and
// in <libdir>/fantaro when installed, found relative to the executable's folder.
//
// A module exports one C function, `const void* <entry>(const char* version)`, that returns its
// interface object, or null when the module was built from another version than the program
// asking (the interface may differ between them).
using ModuleEntry = const void* (*)(const char* version);

// Where file is looked for, in order: the file the environment variable names, alone, when it is
// set (programs run from elsewhere, e.g. tests); otherwise beside the executable, then in the
// installed folder.
[[nodiscard]] std::vector<std::string> ModuleCandidates(const char* file, const char* variable);

// Opens the first candidate that exists (once: later calls find it open; it is never closed,
// since what it returns is its code) and returns what its entry gives for this program's version.
// Null with error set, one line starting with what and naming the file or the places looked in,
// when none exists, the one found cannot be loaded, or it is not this version's.
[[nodiscard]] const void* OpenModule(const std::vector<std::string>& candidates, const std::string& what,
                                     const char* entry, std::string& error);

}  // namespace fantaro
