// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/FileName.h"

namespace fantaro {

namespace {

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// dlerror's text, on one line.
std::string LoaderError() {
    const char* text = dlerror();
    std::string out = text != nullptr ? text : "unknown error";
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

}  // namespace

std::vector<std::string> ModuleCandidates(const char* file, const char* variable) {
    if (const char* named = std::getenv(variable); named != nullptr && *named != '\0') return {named};
    std::vector<char> exe(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return {};
    const std::string folder = ContainingFolder(std::string(exe.data(), static_cast<size_t>(n)));
    // The executable's folder is a real one (the kernel resolved every link), so ".." in the
    // installed path can be taken lexically.
    const std::string installed = Joined(Joined(folder, FANTARO_MODULES_FROM_BINDIR), file);
    return {Joined(folder, file), std::filesystem::path(installed).lexically_normal().string()};
}

const void* OpenModule(const std::vector<std::string>& candidates, const std::string& what, const char* entry,
                       std::string& error) {
    for (const std::string& path : candidates) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) continue;
        // dlopen of a pipe waits for a writer forever, and a device or folder is no module.
        if (!S_ISREG(st.st_mode)) {
            error = what + " " + path + " is not a regular file";
            return nullptr;
        }
        // Every symbol now, so a module that does not fit fails here rather than in use.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = what + " cannot be loaded: " + LoaderError();
            return nullptr;
        }
        const auto function = reinterpret_cast<ModuleEntry>(dlsym(handle, entry));
        const void* object = function != nullptr ? function(FANTARO_VERSION) : nullptr;
        if (object == nullptr) {
            dlclose(handle);
            error = what + " " + path + " is not the one of Fantaro " FANTARO_VERSION;
        }
        return object;
    }
    std::string looked;
    for (const std::string& path : candidates) looked += (looked.empty() ? "" : ", ") + path;
    error = what + " is missing (" +
            (looked.empty() ? std::string("the program's own folder is unknown") : "looked for " + looked) + ")";
    return nullptr;
}

}  // namespace fantaro
