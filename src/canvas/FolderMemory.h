#pragma once
#include <string>

namespace fantaro {

// The process-wide folder buffer: the executable's folder after every GetExeFolder call,
// the folder of the last file chosen in File > Open after RememberFolder.
std::string& FolderBuffer();

// The running executable's absolute path; empty when the system cannot tell.
[[nodiscard]] std::string ExecutablePath();

// Puts the executable's folder, with its trailing '/', into the folder buffer and returns it.
const std::string& GetExeFolder();

// The folder of a path as File > Open remembers it: up to the last '/', which is dropped
// unless it is the only one ("/a.png" gives "/", "/pics/a.png" gives "/pics"); a bare name
// gives "/". Only '/' separates: on Linux a backslash is part of a file name.
[[nodiscard]] std::string FolderOf(const std::string& path);

// Stores FolderOf(path) where the open dialog will start next time. Always true.
bool RememberFolder(const std::string& path);

}  // namespace fantaro
