// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/FolderMemory.h"

#include <unistd.h>

#include <array>

namespace fantaro {

std::string ExecutablePath() {
    std::array<char, 4096> buf{};
    // readlink writes no terminating NUL, so the string is built from the returned count. A
    // failure returns -1, which gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

std::string ExecutableFolder() {
    std::string exe = ExecutablePath();
    if (exe.empty()) {
        // No /proc: the working folder is the best guess we have.
        std::array<char, 4096> cwd{};
        // A trailing file name is added so that the cut below keeps the whole working folder:
        // "/home/u" becomes "/home/u/x", which gives "/home/u/".
        exe = getcwd(cwd.data(), cwd.size()) != nullptr ? std::string(cwd.data()) + "/x" : "/x";
    }
    // The cut keeps everything up to and including the last '/'.
    return exe.substr(0, exe.find_last_of('/') + 1);
}

std::string FolderOf(const std::string& path) {
    int separators = 0;
    size_t last = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/') {
            ++separators;
            last = i;
        }
    }
    // With no '/', last stays 0: "a.png" gives "" + "/" = "/". With one '/', "/a.png" gives "/".
    if (separators < 2) return path.substr(0, last) + "/";
    // "/pics/a.png" cuts at index 5 and gives "/pics", without the trailing '/'.
    return path.substr(0, last);
}

void CFolderMemory::Remember(const std::string& chosenPath) { m_folder = FolderOf(chosenPath); }

const std::string& CFolderMemory::ResetToExecutableFolder() {
    m_folder = ExecutableFolder();
    return m_folder;
}

}  // namespace fantaro
