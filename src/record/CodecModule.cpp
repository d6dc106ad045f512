// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/CodecModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "record/FrameSink.h"

namespace fantaro {

namespace {

std::string Folder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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

std::vector<std::string> CodecModuleCandidates() {
    if (const char* named = std::getenv(kCodecModuleVariable); named != nullptr && *named != '\0') {
        return {named};
    }
    std::vector<char> exe(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return {};
    const std::string folder = Folder(std::string(exe.data(), static_cast<size_t>(n)));
    // The executable's folder is a real one (the kernel resolved every link), so ".." in the
    // installed path can be taken lexically.
    const std::string installed = Joined(Joined(folder, FANTARO_CODECS_FROM_BINDIR), kCodecModuleFile);
    return {Joined(folder, kCodecModuleFile), std::filesystem::path(installed).lexically_normal().string()};
}

const SinkFactory* LoadCodecModule(const std::vector<std::string>& candidates, std::string& error) {
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0) continue;
        // Every symbol now, so a module that does not fit fails here rather than mid-recording.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = "the encoders' module cannot be loaded: " + LoaderError();
            return nullptr;
        }
        const auto entry = reinterpret_cast<CodecEntry>(dlsym(handle, kCodecEntryName));
        const SinkFactory* factory = entry != nullptr ? entry(FANTARO_VERSION) : nullptr;
        if (factory == nullptr) {
            dlclose(handle);
            error = "the encoders' module " + path + " is not the one of Fantaro " FANTARO_VERSION;
            return nullptr;
        }
        return factory;  // stays open: the sinks it makes are its code
    }
    std::string looked;
    for (const std::string& path : candidates) looked += (looked.empty() ? "" : ", ") + path;
    error = std::string("the encoders' module is missing (") +
            (looked.empty() ? std::string("the program's own folder is unknown") : "looked for " + looked) + ")";
    return nullptr;
}

const SinkFactory* CodecModule(std::string& error) {
    return LoadCodecModule(CodecModuleCandidates(), error);
}

}  // namespace fantaro
