// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DistinctFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "canvas/CanvasParams.h"
#include "panel/PanelControls.h"
#include "platform/Clock.h"
#include "platform/FileName.h"

namespace fantaro {

namespace {

// What a name refers to: the file itself when it exists, else the place it would be created
// at, its folder resolved; a dangling link stands for its target, which writing through it
// would create.
class FileKeys {
public:
    std::string Of(const std::string& name) {
        struct stat st {};
        const bool exists = lstat(name.c_str(), &st) == 0;
        if ((exists && !S_ISLNK(st.st_mode)) || (exists && stat(name.c_str(), &st) == 0)) {
            return "i" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        }
        std::string path = name;
        for (int depth = 0; depth < 8 && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++depth) {
            std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
            const ssize_t n = readlink(path.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<size_t>(n) >= target.size()) break;
            const std::string to(target.data(), static_cast<size_t>(n));
            path = to[0] == '/' ? to : ContainingFolder(path) + "/" + to;
        }
        return "p" + Folder(ContainingFolder(path)) + "/" + BaseNameOf(path);
    }

private:
    // Frame names share a folder as a rule: resolve each folder once.
    std::string Folder(const std::string& folder) {
        const auto known = m_folders.find(folder);
        if (known != m_folders.end()) return known->second;
        std::error_code ec;
        std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
        if (ec) resolved = std::filesystem::absolute(folder, ec).lexically_normal();
        std::string text = resolved.string();
        while (!text.empty() && text.back() == '/') text.pop_back();
        return m_folders.emplace(folder, text).first->second;
    }

    std::unordered_map<std::string, std::string> m_folders;
};

// Frames written by one step, as the renderer runs it: a tick adds the tick length to the
// elapsed time and runs a pass once it reaches the interval, starting again from 0.
long long StepFrames(const RenderStep& step, int& interval, long long& elapsed) {
    switch (step.kind) {
        case StepKind::Parameter:
            if (step.slider->param == &CanvasParams::interval) interval = step.value;
            return 0;
        case StepKind::Ticks: {
            long long passes = 0;
            for (int i = 0; i < step.value; ++i) {
                elapsed += kTickMs;
                if (elapsed >= interval) {
                    ++passes;
                    elapsed = 0;
                }
            }
            return passes;
        }
        case StepKind::Passes:
            if (step.value > 0) elapsed = 0;
            return step.value;
        case StepKind::Filter:
        case StepKind::Stroke: return 1;
        case StepKind::Canvas: return 0;
    }
    return 0;
}

}  // namespace

long long FramesInRun(const RenderArgs& args, const RecordArgs& record) {
    if (record.frames.empty()) return 0;
    int interval = CanvasParams{}.interval;
    long long elapsed = 0;
    long long frames = 0;
    for (size_t i = 0; i < args.steps.size(); ++i) {
        if (i == record.framesAt) frames = 1;
        const long long made = StepFrames(args.steps[i], interval, elapsed);
        if (i >= record.framesAt) frames += made;
    }
    return args.steps.size() <= record.framesAt ? 1 : frames;
}

std::string CheckDistinctFiles(const RenderArgs& args, const RecordArgs& record) {
    // Files by number: INPUT, OUTPUT, the recording, then the frames. A run may have a million
    // frames, so each is kept as a hash of its key; equal hashes are compared by their keys.
    enum : long long { kInput = -4, kOutput = -3, kHistory = -2, kRecord = -1 };
    const long long frames = FramesInRun(args, record);
    const auto name = [&](long long file) {
        if (file == kInput) return args.input;
        if (file == kOutput) return args.output;
        if (file == kHistory) return args.history;
        if (file == kRecord) return record.record;
        return FrameName(record.frames, static_cast<int>(file));
    };
    const auto label = [&](long long file) {
        if (file == kInput) return "INPUT " + Quoted(args.input);
        if (file == kOutput) return "OUTPUT " + Quoted(args.output);
        if (file == kHistory) return "--history " + Quoted(args.history);
        if (file == kRecord) return "--record " + Quoted(record.record);
        return "--frames " + Quoted(record.frames) + " frame " + std::to_string(file) + " " + Quoted(name(file));
    };
    FileKeys keys;
    std::unordered_multimap<std::size_t, long long> seen;  // hash of the key -> file
    seen.reserve(static_cast<std::size_t>(frames) + 4);
    // In order, so the clash reported is the first a reader meets, and a run whose INPUT is its
    // OUTPUT is refused before any frame name is made.
    for (long long file = kInput; file < frames; ++file) {
        if (file == kRecord && record.record.empty()) continue;
        if (file == kHistory && args.history.empty()) continue;
        const std::string key = keys.Of(name(file));
        const std::size_t hash = std::hash<std::string>{}(key);
        const auto [first, last] = seen.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (keys.Of(name(it->second)) == key) return label(file) + " is the same file as " + label(it->second);
        }
        seen.emplace(hash, file);
    }
    return {};
}

}  // namespace fantaro
