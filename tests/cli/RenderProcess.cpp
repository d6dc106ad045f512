// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Passed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace fantaro::test {

// argv holds pointers into all's strings, which stay unchanged until the spawn returns. The child
// opens stdout and stderr on files under scratchDir, truncating any earlier run's files. The pid
// must be reaped with FinishRender.
pid_t StartRender(const std::vector<std::string>& args, const std::string& scratchDir) {
    std::vector<std::string> all{FANTARO_RENDER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string outPath = scratchDir + "/stdout.txt";
    const std::string errPath = scratchDir + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn uses the path as given, without a PATH search.
    const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
    return pid;
}

// Blocks until the child ends. The output files are read only afterwards, so they are complete.
// status and signal keep their defaults unless the matching WIF test holds.
RenderRun FinishRender(pid_t pid, const std::string& scratchDir) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid) throw std::runtime_error("waitpid failed");
    RenderRun run;
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
    run.out = ReadFile(scratchDir + "/stdout.txt");
    run.err = ReadFile(scratchDir + "/stderr.txt");
    return run;
}

RenderRun RunRender(const std::vector<std::string>& args, const std::string& scratchDir) {
    return FinishRender(StartRender(args, scratchDir), scratchDir);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Checked after the write, so a failed open or a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Sorted because directory_iterator gives no order. Only the names are kept, and a missing folder
// makes the iterator throw.
std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fantaro::test
