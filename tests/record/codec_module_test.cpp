// SPDX-License-Identifier: GPL-3.0-or-later
// The encoders' module, opened at the first recording: found in order, refused with one line
// naming it when it is missing or not a module of ours, and a recording without it leaves
// nothing behind, in the recorder and in the renderer.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <opencv2/imgcodecs.hpp>

#include "RenderProcess.h"
#include "record/CodecModule.h"
#include "record/FrameSink.h"
#include "record/Recorder.h"
#include "support/Fixtures.h"

namespace fantaro::test {
namespace {

// The module this build made, as the test program was told (tests/support/ModulePaths.cpp).
std::string BuiltModule() {
    const char* path = std::getenv(kCodecModuleVariable);
    return path != nullptr ? path : "";
}

// FANTARO_CODECS set to path for the scope (the renderer started meanwhile inherits it).
class NamedModule {
public:
    explicit NamedModule(const std::string& path) : m_saved(BuiltModule()) {
        setenv(kCodecModuleVariable, path.c_str(), 1);
    }
    ~NamedModule() { setenv(kCodecModuleVariable, m_saved.c_str(), 1); }
    NamedModule(const NamedModule&) = delete;
    NamedModule& operator=(const NamedModule&) = delete;

private:
    std::string m_saved;
};

TEST(CodecModule, FirstThatExistsIsOpenedAndOthersAreRefused) {
    ASSERT_FALSE(BuiltModule().empty());
    TempDir dir;
    const std::string missing = dir.File("none/fantaro-codecs.so");
    const std::string text = dir.File("text.so");
    WriteFile(text, "not a library\n");
    const std::string fifo = dir.File("fifo.so");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&getpid), &libc), 0);  // a library with no entry of ours

    struct Case {
        std::vector<std::string> candidates;
        const char* fragment;  // in the error; empty when the module loads
    };
    const Case kCases[] = {
        {{missing, BuiltModule()}, ""},
        {{missing}, "the encoders' module is missing (looked for "},
        {{}, "the encoders' module is missing (the program's own folder is unknown)"},
        // The first one found is the one used, even when a good one follows.
        {{text, BuiltModule()}, "the encoders' module cannot be loaded: "},
        {{libc.dli_fname}, "is not the one of Fantaro"},
        // Refused without opening: dlopen would wait for a writer forever.
        {{fifo, BuiltModule()}, "is not a regular file"},
        {{dir.Path(), BuiltModule()}, "is not a regular file"},
    };
    for (const Case& c : kCases) {
        std::string error;
        const SinkFactory* factory = LoadCodecModule(c.candidates, error);
        if (*c.fragment == '\0') {
            ASSERT_NE(factory, nullptr) << error;
            EXPECT_EQ(factory->MissingEncoder(RecordFormat::WebP), "");
            continue;
        }
        EXPECT_EQ(factory, nullptr);
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // It names the file it looked for or found.
        if (!c.candidates.empty()) {
            EXPECT_NE(error.find(c.candidates.front()), std::string::npos) << error;
        }
    }
}

TEST(CodecModule, SearchedBesideTheProgramThenInTheInstalledFolder) {
    {
        NamedModule named("");
        const std::vector<std::string> paths = CodecModuleCandidates();
        ASSERT_EQ(paths.size(), 2u);
        char exe[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
        std::string folder(exe);
        folder.erase(folder.find_last_of('/'));
        EXPECT_EQ(paths[0], folder + "/fantaro-codecs.so");
        EXPECT_EQ(paths[1].rfind(folder.substr(0, folder.find_last_of('/')) + "/", 0), 0u) << paths[1];
        EXPECT_NE(paths[1].find("/fantaro/fantaro-codecs.so"), std::string::npos) << paths[1];
        EXPECT_EQ(paths[1].find(".."), std::string::npos) << paths[1];
    }
    EXPECT_EQ(CodecModuleCandidates(), std::vector<std::string>{BuiltModule()});
}

TEST(CodecModule, WithoutItARecordingIsRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string missing = dir.File("gone/fantaro-codecs.so");
    cv::Mat picture(12, 16, CV_8UC3, cv::Scalar(10, 120, 200));
    ASSERT_TRUE(cv::imwrite(dir.File("in.png"), picture));
    NamedModule named(missing);

    std::string error;
    EXPECT_EQ(Recorder::Open(dir.File("r.gif"), {}, error), nullptr);
    EXPECT_NE(error.find("cannot record '" + dir.File("r.gif") + "': the encoders' module is missing (looked for " +
                         missing + ")"),
              std::string::npos)
        << error;

    TempDir scratch;
    const RenderRun run = RunRender({dir.File("in.png"), dir.File("out.png"), "--passes", "2", "--record",
                                     dir.File("r.webp")},
                                    scratch.Path());
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.err.rfind("fantaro-render: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
    EXPECT_EQ(ListFolder(dir.Path()), std::vector<std::string>{"in.png"});
}

}  // namespace
}  // namespace fantaro::test
