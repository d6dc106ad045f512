// SPDX-License-Identifier: GPL-3.0-or-later
// The packaged desktop entry and MIME package must be the ones the program registers at start:
// same id, same content, so that the two never show as two programs or two document types.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/DesktopIntegration.h"

extern char** environ;

namespace fantaro {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the install-time generator for exe; nullopt when it refuses.
std::optional<std::string> GeneratedEntry(const std::string& exe, const fs::path& out) {
    std::vector<std::string> args = {FANTARO_CMAKE_COMMAND, "-DEXE=" + exe, "-DOUT=" + out.string(),
                                     "-P", FANTARO_DESKTOP_ENTRY_SCRIPT};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return ReadFile(out);
}

class PackagedEntry : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fantaro-entry-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Installed prefixes come from whoever builds the package: plain ones, and ones that need the
// Exec quoting and both layers of escapes.
TEST_F(PackagedEntry, SameAsTheProgramWritesForEveryInstallPath) {
    const char* const paths[] = {
        "/usr/bin/fantaro",
        "/usr/local/bin/fantaro",
        "/opt/my apps/bin/fantaro",
        "/opt/100%/bin/fantaro",
        "/opt/a\"b$c`d\\e/bin/fantaro",
        "/opt/it's (new)/bin/fantaro",
        "/opt/日本語/bin/fantaro",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const std::optional<std::string> expected = DesktopEntry(path);
        ASSERT_TRUE(expected.has_value());
        const std::optional<std::string> generated = GeneratedEntry(path, dir_ / "fantaro.desktop");
        ASSERT_TRUE(generated.has_value());
        EXPECT_EQ(*generated, (*expected));
    }
}

TEST_F(PackagedEntry, RelativePathIsRefused) {
    EXPECT_FALSE(GeneratedEntry("bin/fantaro", dir_ / "fantaro.desktop").has_value());
    EXPECT_FALSE(fs::exists(dir_ / "fantaro.desktop"));
}

TEST(PackagedFiles, ConfiguredEntryNamesTheInstalledExecutable) {
    const std::optional<std::string> expected = DesktopEntry(FANTARO_INSTALLED_EXE);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(ReadFile(FANTARO_CONFIGURED_ENTRY), (*expected));
}

TEST(PackagedFiles, MimePackageIsTheRegisteredOne) {
    EXPECT_EQ(ReadFile(FANTARO_MIME_PACKAGE), MimePackageXml());
}

}  // namespace
}  // namespace fantaro
