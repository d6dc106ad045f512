// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace fantaro {

// The folder that File > Open starts in. Empty until it is first reset; the executable's
// folder (with its trailing '/') after ResetToExecutableFolder; the folder of the last file
// chosen after Remember.
class CFolderMemory {
public:
    [[nodiscard]] const std::string& Current() const { return m_folder; }
    void Remember(const std::string& chosenPath);
    const std::string& ResetToExecutableFolder();

private:
    std::string m_folder;
};

// The running executable's absolute path; empty when the system cannot tell.
[[nodiscard]] std::string ExecutablePath();

// The executable's folder with its trailing '/'; the working folder when the system cannot
// tell where the executable is.
[[nodiscard]] std::string ExecutableFolder();

// The folder of a path as File > Open remembers it: up to the last '/', which is dropped
// unless it is the only one ("/a.png" gives "/", "/pics/a.png" gives "/pics"); a bare name
// gives "/". Only '/' separates: on Linux a backslash is part of a file name.
[[nodiscard]] std::string FolderOf(const std::string& path);

}  // namespace fantaro
