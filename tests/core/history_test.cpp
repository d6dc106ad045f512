// SPDX-License-Identifier: GPL-3.0-or-later
// The drift's history: every kept moment rebuilds to the bytes and generator state the canvas
// had live, also after thinning, dropping, branching and a trip through the file; the file's
// reader refuses what is not a whole history of ours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "canvas/History.h"
#include "canvas/HistoryFile.h"
#include "panel/PanelControls.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::FakeWnd;
using test::SameBytes;
using test::ScopedProcessRandom;

// What the canvas showed right after each change, from the load on.
struct Live {
    // A clone taken when the event arrives, so later in-place filters cannot change the record.
    cv::Mat picture;
    // State of the view's generator right after the change. It is compared with the rebuilt
    // moment's random.
    std::uint32_t random = 0;
    CanvasParams params;
    cv::Scalar pen;
};

// A canvas opened on a picture file with a history attached, driven by random user actions.
class Drift {
public:
    // threaded: the canvas's passes run on its worker, as in the window, and events wait behind.
    // deferred: checkpoints are copied where the canvas next changes its picture, as the window has it.
    Drift(const std::string& path, const HistoryConfig& config, bool threaded = false, bool deferred = false)
        : wnd(threaded ? std::make_unique<test::PostingWnd>() : std::make_unique<FakeWnd>()), history(config) {
        // The window is plain, or a posting one that queues work until Pump. Either way it is
        // attached first, before the document, history and parameters are set up.
        view.AttachWnd(wnd.get());
        doc.AddView(&view);
        SetStartParameters(view);
        // A fixed interval of two ticks and noise 200, so every drift starts from the same
        // parameters.
        view.SetParam(&CanvasParams::interval, 2 * kTickMs);
        view.SetParam(&CanvasParams::noise, 200);
        // Adds one Live entry for each event that changes the picture. A Load clears the list
        // first, so live[0] is the opened picture and live[c] lines up with the history's change
        // c.
        view.onEvent = [this](const CanvasEvent& e) {
            if (e.kind == CanvasEvent::Kind::Load) live.clear();
            if (!e.ChangesPicture()) return;
            live.push_back({view.Picture().clone(), view.Random().State(), view.Params(), view.m_penColor});
        };
        // The history is attached before the document opens, so the opening load becomes the first
        // change for both the history and `live`.
        history.Attach(view);
        if (deferred) {
            history.DeferCopies(true);
            // In deferred mode, pending checkpoint copies are completed in beforeChange, just
            // before the canvas alters its picture.
            view.beforeChange = [this] { history.CompleteCopies(); };
        }
        EXPECT_TRUE(doc.OnOpenDocument(path));
    }

    // A seeded mt19937 makes each seed replay the same sequence of actions. pick(n) draws
    // uniformly from 0..n-1.
    void Act(unsigned seed, int count) {
        std::mt19937 gen(seed);
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
        for (int i = 0; i < count; ++i) {
            // r in 0..99 splits the actions: 50 timer ticks, 12 strokes, 8 filters, 3 gamma
            // presses, 10 slider moves, 5 pause toggles, 8 steps and 4 reverts per hundred.
            const int r = pick(100);
            if (r < 50) {
                view.OnTimer(ANIMATION_TIMER_ID);
            } else if (r < 62) {
                view.OnLButtonDown(CPoint{pick(100), pick(100)});
                // p starts at pick(4), which is 0..3, and the loop runs while p >= 0, so each
                // stroke has 1 to 4 mouse moves.
                for (int p = pick(4); p >= 0; --p) view.OnMouseMove(CPoint{pick(100), pick(100)});
                view.OnLButtonUp(CPoint{0, 0});
            } else if (r < 70) {
                view.ApplyFilter(kFilters[static_cast<std::size_t>(pick(static_cast<int>(kFilters.size())))].filter);
            } else if (r < 73) {
                view.ApplyGamma(pick(2) == 0 ? kContrastUpGamma : kContrastDownGamma);
            } else if (r < 83) {
                const SliderDef& s = kSliders[static_cast<std::size_t>(pick(static_cast<int>(kSliders.size())))];
                // The interval slider gets 1 to 3 ticks. Every other slider gets any integer in
                // [min, max], both ends included.
                view.SetParam(s.param, s.param == &CanvasParams::interval ? kTickMs * (1 + pick(3))
                                                                          : s.min + pick(s.max - s.min + 1));
            } else if (r < 88) {
                view.IsPaused() ? view.Resume() : view.Pause();
            } else if (r < 96) {
                view.Step();
            } else {
                EXPECT_TRUE(view.Revert());
            }
            // With a posting window, queued work is pumped after about one action in three, so
            // several events can pile up before they are delivered.
            if (auto* posting = dynamic_cast<test::PostingWnd*>(wnd.get()); posting != nullptr && pick(3) == 0) {
                posting->Pump();
            }
        }
        // Once the canvas has settled, the tail records the current parameters and elapsed time.
        // The test checks both against the rebuilt last moment.
        view.Settle();
        history.SetTail(view.Params(), view.Elapsed());
    }

    // Members are built in declaration order and destroyed in reverse. The seeded random is built
    // first and outlives everything else, and the history is destroyed before the view, document
    // and window.
    ScopedProcessRandom seeded{1u};
    std::unique_ptr<FakeWnd> wnd;
    CFantaroDoc doc;
    CFantaroView view;
    History history;
    std::vector<Live> live;
};

// Every k-th kept moment (and the last) rebuilt equals what the canvas had live.
void ExpectRebuildsLive(const History& history, const std::vector<Live>& live, int every) {
    ASSERT_FALSE(history.Empty());
    // LastChange must be a valid index into `live`.
    ASSERT_LE(history.LastChange(), static_cast<long long>(live.size()) - 1);
    for (long long c = history.FirstChange(); c <= history.LastChange(); ++c) {
        // Checks every `every`-th change plus the last one. With every = 1, all kept changes are
        // checked.
        if (c % every != 0 && c != history.LastChange()) continue;
        SCOPED_TRACE(testing::Message() << "change " << c);
        HistoryMoment moment;
        ASSERT_TRUE(history.Rebuild(c, moment));
        const Live& seen = live[static_cast<std::size_t>(c)];
        EXPECT_TRUE(SameBytes(moment.picture, seen.picture));
        if (c != history.LastChange()) {  // the last moment also holds a later press's draws
            EXPECT_EQ(moment.random, seen.random);
            EXPECT_EQ(moment.penColor, seen.pen);
        }
        // Only noise is compared among the parameters.
        EXPECT_EQ(moment.params.noise, seen.params.noise);
        // Every checked change must also have a non-empty preview.
        EXPECT_FALSE(history.Preview(c).empty());
    }
}

// sparseCost is four times denseCost. The callers pass denseCost as passes per checkpoint times
// pixel count, e.g. 6 * 60 * 80 = 28800 for the grey case.
HistoryConfig SmallConfig(double denseCost, std::size_t budget) {
    HistoryConfig config;
    config.budgetBytes = budget;
    config.denseCost = denseCost;
    config.sparseCost = 4 * denseCost;
    config.recentMs = 2000;
    config.previewSide = 32;
    return config;
}

// EXPECT, not ASSERT, because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::string WritePicture(const test::TempDir& dir, const std::string& name, int rows, int cols, int channels) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(cv::imwrite(path, test::PatternImage(rows, cols, channels)));
    return path;
}

TEST(History, EveryKeptMomentRebuildsAsSeenLive) {
    test::TempDir dir;
    const struct {
        const char* name;
        int rows, cols, channels;
        double passesPerCheckpoint;  // below one: a checkpoint after every change
        bool worker;
        bool threaded;
        bool deferred;
    } cases[] = {
        {"grey", 60, 80, 1, 6, true, false, false},
        {"rgba", 50, 70, 4, 3, false, false, false},
        {"odd", 37, 23, 3, 10, true, false, false},
        {"larger than a checkpoint's spacing", 90, 120, 3, 0.5, true, false, false},
        {"the pass on the canvas's worker", 80, 100, 3, 4, true, true, false},
        {"copied on the canvas's worker", 80, 100, 3, 2, true, true, true},
        {"copied where the canvas changes", 37, 23, 1, 0.5, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file name is the first five letters of the case name. Both "copied" cases write
        // copie.png, but each Drift opens its file before the next case overwrites it.
        const std::string path = WritePicture(dir, std::string(c.name).substr(0, 5) + ".png", c.rows, c.cols, c.channels);
        // A budget of 1 << 30 bytes is far above what 300 actions need, so nothing is dropped and
        // FirstChange stays 0.
        HistoryConfig config = SmallConfig(c.passesPerCheckpoint * c.rows * c.cols, std::size_t{1} << 30);
        config.worker = c.worker;
        Drift drift(path, config, c.threaded, c.deferred);
        // The seed depends on the row count, so the cases drift differently. Each case runs 300
        // actions.
        drift.Act(7u + static_cast<unsigned>(c.rows), 300);
        ASSERT_EQ(drift.history.FirstChange(), 0);
        ASSERT_EQ(drift.history.LastChange(), static_cast<long long>(drift.live.size()) - 1);
        EXPECT_GT(drift.history.CheckpointCount(), 3u);
        ExpectRebuildsLive(drift.history, drift.live, 3);

        // The last moment is the canvas as it is now, ready to go on from.
        HistoryMoment last;
        ASSERT_TRUE(drift.history.Rebuild(drift.history.LastChange(), last));
        // The rebuilt last moment carries the process generator's current state, so the drift can
        // go on from it.
        EXPECT_EQ(last.random, ProcessRandom().State());
        EXPECT_EQ(last.elapsed, drift.view.Elapsed());
        EXPECT_EQ(last.params.interval, drift.view.Params().interval);

        // Through the file, the same moments.
        const std::string file = dir.File("h.fnth");
        // Save and Load answer with an empty string on success and with the problem text
        // otherwise.
        ASSERT_EQ(drift.history.Save(file), "");
        History read(config);
        ASSERT_EQ(read.Load(file), "");
        EXPECT_EQ(read.LastChange(), drift.history.LastChange());
        EXPECT_EQ(read.DriftMs(read.LastChange()), drift.history.DriftMs(drift.history.LastChange()));
        ExpectRebuildsLive(read, drift.live, 5);
    }
}

// A span replayed change by change shows the live pictures, reverts within it included, and
// leaves the history's own pictures as they were.
TEST(History, ExtractedSpansReplayAsSeenLive) {
    test::TempDir dir;
    const std::string path = WritePicture(dir, "p.png", 40, 50, 3);
    Drift drift(path, SmallConfig(3.0 * 40 * 50, std::size_t{1} << 30));
    drift.Act(11u, 400);
    const History& history = drift.history;
    const long long last = history.LastChange();
    ASSERT_GT(last, 20);
    const struct {
        long long from, to;
    } spans[] = {{0, last}, {last / 3, last - 5}, {last - 1, last}, {last, last}};
    for (const auto& span : spans) {
        SCOPED_TRACE(testing::Message() << span.from << ".." << span.to);
        HistoryReplay replay = history.Extract(span.from, span.to);
        ASSERT_TRUE(replay.Valid());
        EXPECT_EQ(replay.Last(), span.to);
        long long change = span.from;
        // do-while, because every valid span has at least its first change: {last, last} checks
        // exactly one picture.
        do {
            ASSERT_EQ(replay.Change(), change);
            ASSERT_TRUE(SameBytes(replay.Picture(), drift.live[static_cast<std::size_t>(change)].picture)) << change;
            ++change;
        } while (replay.Advance());
        EXPECT_EQ(change, span.to + 1);
    }
    // The interval in force at the end of the full span is the canvas's current interval.
    EXPECT_EQ(history.Extract(0, last).EndInterval(), drift.view.Params().interval);
    // Extracting spans must leave the history rebuilding exactly as before.
    ExpectRebuildsLive(history, drift.live, 7);
    // A reversed span and a span one change past LastChange are both refused.
    EXPECT_FALSE(history.Extract(5, 4).Valid());
    EXPECT_FALSE(history.Extract(0, last + 1).Valid());
}

TEST(History, ContinuingFromThePastDropsTheLaterHistory) {
    test::TempDir dir;
    const std::string path = WritePicture(dir, "p.png", 40, 50, 3);
    Drift drift(path, SmallConfig(4 * 40 * 50, std::size_t{1} << 30));
    drift.Act(3u, 150);
    // Goes back to the middle of the kept history.
    const long long at = drift.history.LastChange() / 2;
    HistoryMoment moment;
    ASSERT_TRUE(drift.history.Rebuild(at, moment));

    // The canvas goes back to that moment unseen by the history, which forgets what followed.
    drift.history.Detach();
    drift.history.Truncate(at);
    EXPECT_EQ(drift.history.LastChange(), at);
    // The kept live entries are copied before the Load is applied. The hook clears `live` on any
    // Load it sees, so they are put back after it.
    const std::vector<Live> before(drift.live.begin(), drift.live.begin() + at + 1);
    drift.view.Apply(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, moment.picture.clone()));
    // Generator state, parameters, elapsed time and pen are restored as well, so the canvas
    // continues exactly from the rebuilt moment.
    drift.view.Random().SetState(moment.random);
    drift.view.SetParams(moment.params);
    drift.view.SetElapsed(moment.elapsed);
    drift.view.m_penColor = moment.penColor;
    drift.live = before;
    // After reattaching, new changes follow `at` in both the history and `live`.
    drift.history.Attach(drift.view);
    drift.Act(4u, 150);
    ASSERT_GT(drift.history.LastChange(), at);
    ExpectRebuildsLive(drift.history, drift.live, 2);
}

TEST(History, ASmallBudgetThinsThenDropsTheOldest) {
    test::TempDir dir;
    const std::string path = WritePicture(dir, "p.png", 64, 64, 3);
    const std::size_t picture = 64 * 64 * 3;
    // A budget of twelve raw pictures, with checkpoints every two passes, forces both thinning and
    // dropping within 600 actions.
    HistoryConfig config = SmallConfig(2 * 64 * 64, 12 * picture);
    config.worker = false;  // so that the budget holds packed sizes at every step
    Drift drift(path, config);
    drift.Act(11u, 600);
    // FirstChange above 0 shows that the oldest changes were dropped.
    EXPECT_GT(drift.history.FirstChange(), 0) << "nothing was dropped";
    EXPECT_LE(drift.history.Bytes(), config.budgetBytes);
    // Older checkpoints were thinned: fewer of them than a dense spacing keeps.
    const double kept = static_cast<double>(drift.history.LastChange() - drift.history.FirstChange());
    // Fewer checkpoints than half the kept changes shows that older ones were thinned.
    EXPECT_LT(static_cast<double>(drift.history.CheckpointCount()), kept / 2);
    ExpectRebuildsLive(drift.history, drift.live, 1);
    // Outside the kept extent there is nothing.
    HistoryMoment moment;
    // One change before the first kept change and one after the last cannot be rebuilt.
    EXPECT_FALSE(drift.history.Rebuild(drift.history.FirstChange() - 1, moment));
    EXPECT_FALSE(drift.history.Rebuild(drift.history.LastChange() + 1, moment));
}

// A zero budget keeps nothing at all.
TEST(History, NoBudgetNoHistory) {
    test::TempDir dir;
    Drift drift(WritePicture(dir, "p.png", 20, 20, 3), SmallConfig(400, 0));
    drift.Act(1u, 50);
    EXPECT_TRUE(drift.history.Empty());
}

TEST(History, BudgetFromTheEnvironment) {
    const struct {
        const char* value;
        std::size_t expected;  // 0 with problem: the default
        bool problem;
    } cases[] = {{"0", 0, false}, {"123456", 123456, false}, {"12x", 0, true}, {"-5", 0, true}, {"", 0, true}};
    // With the variable unset, HistoryBudget gives the default, which must lie between 1 byte and
    // 1 << 30.
    unsetenv(kHistoryBytesVariable);
    const std::size_t standard = HistoryBudget();
    EXPECT_GT(standard, 0u);
    EXPECT_LE(standard, std::size_t{1} << 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv(kHistoryBytesVariable, c.value, 1);
        std::string problem;
        const std::size_t budget = HistoryBudget(&problem);
        EXPECT_EQ(budget, c.problem ? standard : c.expected);
        EXPECT_EQ(problem.empty(), !c.problem);
        if (c.problem) {
            EXPECT_NE(problem.find(kHistoryBytesVariable), std::string::npos) << problem;
        }
    }
    // Unset again, so other tests see the default.
    unsetenv(kHistoryBytesVariable);
}

std::vector<unsigned char> Bytes(const std::string& path) {
    const std::string text = test::ReadFile(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(HistoryFile, RefusesWhatIsNotAWholeHistory) {
    test::TempDir dir;
    Drift drift(WritePicture(dir, "p.png", 30, 40, 3), SmallConfig(3 * 30 * 40, std::size_t{1} << 30));
    drift.Act(5u, 80);
    const std::string file = dir.File("h.fnth");
    ASSERT_EQ(drift.history.Save(file), "");
    const std::vector<unsigned char> good = Bytes(file);

    // cut(n) keeps the first n bytes. flip toggles bit 0x40 of one byte.
    const auto cut = [&](std::size_t n) { return std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    const auto flip = [&](std::size_t at) {
        std::vector<unsigned char> b = good;
        b[at] ^= 0x40;
        return b;
    };
    std::vector<unsigned char> newer = good;
    // Setting byte 8 to 2 is what the reader must answer with "newer", per the case below.
    newer[8] = 2;
    std::vector<unsigned char> png = Bytes(dir.File("p.png"));
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;  // a word of the one-line answer
    } cases[] = {
        {"empty", {}, "not a Fantaro history"},
        {"a picture", png, "not a Fantaro history"},
        {"only the header", cut(16), "no picture"},
        {"cut in the first checkpoint", cut(40), "truncated"},
        {"cut before the end", cut(good.size() - 3), "truncated"},
        {"a newer version", newer, "newer"},
        {"a damaged byte", flip(good.size() / 2), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh history for each case. On every refusal it must stay empty, and the reason must
        // fit on one line.
        History history(SmallConfig(1000, 1 << 20));
        MemorySource source(c.bytes.data(), c.bytes.size());
        // The last argument is false for a strict read. The torn-tail check below passes true and
        // accepts what comes before a cut.
        const std::string problem = ReadHistory(source, history, false);
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
        EXPECT_TRUE(history.Empty());
    }

    // A journal's torn tail: what comes before it is read, the rest ignored.
    History torn(SmallConfig(1000, 1 << 20));
    // Thirty bytes are taken off the end. Read as a journal, the records before the cut still
    // count.
    const std::vector<unsigned char> bytes = cut(good.size() - 30);
    MemorySource source(bytes.data(), bytes.size());
    ASSERT_EQ(ReadHistory(source, torn, true), "");
    EXPECT_GT(torn.LastChange(), 0);
    EXPECT_LE(torn.LastChange(), drift.history.LastChange());
    ExpectRebuildsLive(torn, drift.live, 1);
}

// Records appended one by one, as a journal writes them, read back as one history; checkpoints
// thinned away meanwhile move nothing.
TEST(HistoryFile, AppendedRecordsReadAsOneHistory) {
    test::TempDir dir;
    // The budget holds ninety 30 x 30 grey pictures, and recentMs is only 200, so thinning happens
    // while the rounds are appended.
    HistoryConfig config = SmallConfig(2 * 30 * 30, 90 * 30 * 30);
    config.worker = false;
    config.recentMs = 200;
    Drift drift(WritePicture(dir, "p.png", 30, 30, 1), config);
    // If the generation changes, the oldest changes were dropped, as the message further down
    // says.
    const unsigned long long generation = drift.history.Generation();
    std::vector<unsigned char> journal;
    // The writer appends each record to an in-memory journal. The empty string it returns means
    // the write succeeded.
    HistoryWriter writer([&journal](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        journal.insert(journal.end(), bytes, bytes + size);
        return std::string();
    });
    // The header is written once, before any records.
    ASSERT_EQ(writer.Header(), "");
    // The cursor carries over between AppendTo calls, so each round appends only what is new since
    // the last one.
    History::Cursor cursor;
    for (unsigned round = 0; round < 4; ++round) {
        drift.Act(20u + round, 40);
        ASSERT_EQ(drift.history.AppendTo(writer, cursor), "");
    }
    ASSERT_EQ(drift.history.Generation(), generation) << "the oldest were dropped: make the budget larger";
    History read(SmallConfig(1000, 1 << 20));
    MemorySource source(journal.data(), journal.size());
    ASSERT_EQ(ReadHistory(source, read, true), "");
    // The journal still holds checkpoints that were appended before the history thinned them away,
    // so the read history has more of them.
    EXPECT_GT(read.CheckpointCount(), drift.history.CheckpointCount()) << "nothing was thinned";
    EXPECT_EQ(read.LastChange(), drift.history.LastChange());
    ExpectRebuildsLive(read, drift.live, 2);
}

}  // namespace
}  // namespace fantaro
