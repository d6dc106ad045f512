// SPDX-License-Identifier: GPL-3.0-or-later
// The session journal: appended as the drift goes, read back up to any torn tail, one file per
// session, the newest three kept within the disk budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "canvas/History.h"
#include "canvas/HistoryFile.h"
#include "canvas/SessionJournal.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

namespace fs = std::filesystem;
using test::SameBytes;

HistoryConfig JournalConfig() {
    HistoryConfig config;
    config.budgetBytes = 64u << 20;
    config.denseCost = 5 * 40.0 * 30.0;  // a checkpoint every five passes
    config.previewSide = 16;
    config.worker = false;
    return config;
}

// A small canvas whose history is journaled; seen[k] is the picture after change k.
struct Session {
    Session(const test::TempDir& dir, const std::string& folder, bool deferred = false)
        : history(JournalConfig()), journal(folder) {
        view.AttachWnd(&wnd);
        doc.AddView(&view);
        view.SetParam(&CanvasParams::interval, kTickMs);
        view.SetParam(&CanvasParams::noise, 300);
        view.SetParam(&CanvasParams::swirl, 1);
        view.onEvent = [this](const CanvasEvent& e) {
            if (e.kind == CanvasEvent::Kind::Load) seen.clear();
            if (e.ChangesPicture()) seen.push_back(view.Picture().clone());
        };
        history.Attach(view);
        if (deferred) {
            history.DeferCopies(true);
            view.beforeChange = [this] { history.CompleteCopies(); };
        }
        const std::string path = dir.File("p.png");
        EXPECT_TRUE(cv::imwrite(path, test::PatternImage(30, 40, 3)));
        EXPECT_TRUE(doc.OnOpenDocument(path));
    }
    void Passes(int n) {
        for (int i = 0; i < n; ++i) view.Step();
        history.SetTail(view.Params(), view.Elapsed());
    }

    test::ScopedProcessRandom seeded{1u};
    test::FakeWnd wnd;
    CFantaroDoc doc;
    CFantaroView view;
    History history;
    SessionJournal journal;
    std::vector<cv::Mat> seen;
};

void ExpectMatches(const History& read, const std::vector<cv::Mat>& seen, long long last) {
    ASSERT_FALSE(read.Empty());
    EXPECT_EQ(read.LastChange(), last);
    HistoryMoment moment;
    for (long long c = read.FirstChange(); c <= read.LastChange(); ++c) {
        ASSERT_TRUE(read.Rebuild(c, moment)) << c;
        EXPECT_TRUE(SameBytes(moment.picture, seen[static_cast<std::size_t>(c)])) << c;
    }
}

// Synced in three goes, the file reads as the whole history; cut anywhere, it reads as a
// history up to some earlier sync or record, never as a wrong one, or not at all.
TEST(SessionJournal, AppendsAndReadsUpToATornTail) {
    test::TempDir dir;
    Session s(dir, dir.File("state/fantaro"));
    for (int round = 0; round < 3; ++round) {
        s.Passes(7);
        s.view.ApplyFilter(Filter::Negative);
        ASSERT_EQ(s.journal.Sync(s.history), "");
    }
    s.journal.Wait();
    const std::string file = s.journal.Current();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(dir.File("state/fantaro")));
    History whole;
    ASSERT_EQ(SessionJournal::Restore(file, whole), "");
    ExpectMatches(whole, s.seen, s.history.LastChange());

    const auto size = static_cast<std::size_t>(fs::file_size(file));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string torn = dir.File("torn.fnth");
    long long lastRead = -1;
    for (std::size_t cut = kHistoryHeaderSize; cut < size; cut += 1 + size / 97) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << size);
        std::ofstream(torn, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(cut));
        History read;
        if (!SessionJournal::Restore(torn, read).empty() || read.Empty()) continue;
        EXPECT_GE(read.LastChange(), lastRead);  // a longer prefix never reads as less
        lastRead = read.LastChange();
        ExpectMatches(read, s.seen, read.LastChange());
    }
    EXPECT_GT(lastRead, 0);
}

// The window's way: a checkpoint is copied only when the canvas next changes, so the first sync
// after a load finds nothing packed yet; the file still reads once the drift went on.
TEST(SessionJournal, FirstSyncBeforeAnythingIsPacked) {
    test::TempDir dir;
    Session s(dir, dir.File("journal"), /*deferred=*/true);
    ASSERT_EQ(s.journal.Sync(s.history), "");
    s.journal.Wait();
    s.Passes(4);
    ASSERT_EQ(s.journal.Sync(s.history), "");
    s.journal.Wait();
    History read;
    ASSERT_EQ(SessionJournal::Restore(s.journal.Current(), read), "");
    ExpectMatches(read, s.seen, s.history.LastChange());
}

// Each session has a file of its own; the newest three are kept, and the previous one is the
// newest that is not this journal's.
TEST(SessionJournal, KeepsTheNewestSessions) {
    test::TempDir dir;
    const std::string folder = dir.File("journal");
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        Session s(dir, folder);
        s.Passes(3);
        ASSERT_EQ(s.journal.Sync(s.history), "");
        s.journal.Wait();
        if (i > 0) {
            EXPECT_EQ(s.journal.Previous(), files.back());
        } else {
            EXPECT_EQ(s.journal.Previous(), "");
        }
        files.push_back(s.journal.Current());
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>(files.end() - SessionJournal::kKeep, files.end()));

    // A session truncated from the past replaces its own file; a new load starts another.
    Session s(dir, folder);
    s.Passes(6);
    ASSERT_EQ(s.journal.Sync(s.history), "");
    s.journal.Wait();
    const std::string first = s.journal.Current();
    s.history.Truncate(2);
    s.journal.NewSession(true);
    s.Passes(1);
    ASSERT_EQ(s.journal.Sync(s.history), "");
    s.journal.Wait();
    EXPECT_NE(s.journal.Current(), first);
    EXPECT_FALSE(fs::exists(first));
    History read;
    ASSERT_EQ(SessionJournal::Restore(s.journal.Current(), read), "");
    EXPECT_EQ(read.LastChange(), 3);
}

TEST(SessionJournal, FolderThatCannotBeMadeStopsItWithAReasonToldOnce) {
    test::TempDir dir;
    std::ofstream(dir.File("file")) << "x";
    Session s(dir, dir.File("file/fantaro"));
    s.Passes(2);
    // The worker finds it out; the next sync tells it, once.
    EXPECT_EQ(s.journal.Sync(s.history), "");
    s.journal.Wait();
    EXPECT_NE(s.journal.Sync(s.history), "");
    EXPECT_EQ(s.journal.Sync(s.history), "");
    EXPECT_FALSE(fs::exists(s.journal.Current()));
    EXPECT_EQ(s.journal.Previous(), "");
}

}  // namespace
}  // namespace fantaro
