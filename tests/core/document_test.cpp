// SPDX-License-Identifier: GPL-3.0-or-later
// The roads into the document: the framework's New and open, File > Open with its remembered
// folder, and Ctrl+S, which must never write over a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "canvas/FolderMemory.h"
#include "panel/SliderView.h"
#include "platform/DocTemplate.h"
#include "support/FakeWnd.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::SameBytes;
using test::ReadFile;

using test::FakeWnd;
using test::PatternImage;
using test::TempDir;
namespace fs = std::filesystem;

// The running executable's folder, read through the Linux /proc/self/exe link, with a trailing
// slash added so it compares equal to the folder the document hands the open dialog.
std::string ExeFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string() + "/"; }

// The one document with both its views, as the main window holds them, and two pictures.
struct App {
    // The panel and canvas are both views of the one document, and the canvas draws into the fake
    // window. Each frame activation the template requests is counted. Both pictures are written to
    // the temp folder before any test opens them.
    App() {
        canvas.AttachWnd(&wnd);
        doc.AddView(&panel);
        doc.AddView(&canvas);
        tmpl.activateFrame = [this] { ++activations; };
        EXPECT_TRUE(cv::imwrite(pathA, pictureA));
        EXPECT_TRUE(cv::imwrite(pathB, pictureB));
    }
    // Values chosen to differ from every start value, so a reset shows in each field.
    void MoveSliders() {
        canvas.SetParam(&CanvasParams::interval, 20);
        canvas.SetParam(&CanvasParams::shake, 2);
        canvas.SetParam(&CanvasParams::swirl, -1);
        canvas.SetParam(&CanvasParams::noise, 500);
    }
    [[nodiscard]] bool SlidersMoved() const {
        return canvas.Params().interval == 20 && canvas.Params().shake == 2 && canvas.Params().swirl == -1 && canvas.Params().noise == 500;
    }
    // The values a view reset puts back.
    [[nodiscard]] bool SlidersAtStart() const {
        return canvas.Params().interval == 300 && canvas.Params().shake == 6 && canvas.Params().swirl == 0 && canvas.Params().noise == 0;
    }

    // Members initialize in declaration order, so dir must come before the paths built from it and
    // doc before the template given it. The panel reaches the canvas only later, through its
    // lambda.
    TempDir dir;
    std::string pathA = dir.File("a.png");
    std::string pathB = dir.File("b.png");
    cv::Mat pictureA = PatternImage(4, 6, 3);
    cv::Mat pictureB = PatternImage(5, 3, 1);
    FakeWnd wnd;
    CFantaroDoc doc;
    CFantaroView canvas;
    CSliderView panel{[this] { return &canvas; }};
    CSingleDocTemplate tmpl{doc};
    int activations = 0;
};

// Opening a path the document does not hold goes the full way: path name, title from the file
// name, image path, loaded picture, running timer and reset sliders, all with no frame activation.
TEST(FrameworkOpen, NewPathSetsTitleAndResetsTheViews) {
    App app;
    app.MoveSliders();
    EXPECT_EQ(app.tmpl.OpenDocumentFile(app.pathA), CSingleDocTemplate::OpenResult::Opened);
    EXPECT_EQ(app.doc.GetPathName(), app.pathA);
    EXPECT_EQ(app.doc.GetTitle(), "a.png");
    EXPECT_EQ(app.doc.m_strImagePath, app.pathA);
    EXPECT_TRUE(SameBytes(app.canvas.Picture(), app.pictureA));
    EXPECT_TRUE(app.wnd.timerRunning);
    EXPECT_TRUE(app.SlidersAtStart());
    EXPECT_EQ(app.activations, 0);
}

TEST(FrameworkOpen, OwnPathOnlyBringsTheWindowToTheFront) {
    App app;
    app.tmpl.OpenDocumentFile(app.pathA);
    // File > Open has shown another picture since; the path name still names a.png.
    app.doc.m_showOpenDialog = [&](const OpenDialogRequest&) { return std::optional<std::string>(app.pathB); };
    app.doc.OnFileOpen();
    app.MoveSliders();
    // Cleared so the check below sees only timer calls made by the re-opens.
    app.wnd.timerLog.clear();

    // These are three spellings of a.png, one through a folder x that is never created. Each is
    // taken as the document's own path, so the call only activates the frame and leaves picture,
    // image path, sliders and timer as they were.
    const std::string spellings[] = {app.pathA, app.dir.Path() + "/./a.png", app.dir.Path() + "/x/../a.png"};
    for (const std::string& path : spellings) {
        EXPECT_EQ(app.tmpl.OpenDocumentFile(path), CSingleDocTemplate::OpenResult::AlreadyOpen) << path;
    }
    EXPECT_EQ(app.activations, 3);
    EXPECT_TRUE(SameBytes(app.canvas.Picture(), app.pictureB));
    EXPECT_EQ(app.doc.m_strImagePath, app.pathB);
    EXPECT_TRUE(app.SlidersMoved());
    EXPECT_TRUE(app.wnd.timerLog.empty());
}

// New clears the path and the canvas, stops the timer and resets the sliders. The title becomes
// the document's untitled name.
TEST(FrameworkNew, ClearsPathAndCanvasAndResetsTheViews) {
    App app;
    app.tmpl.OpenDocumentFile(app.pathA);
    app.MoveSliders();
    EXPECT_TRUE(app.tmpl.OnFileNew());
    EXPECT_EQ(app.doc.GetTitle(), "無題");
    EXPECT_TRUE(app.doc.GetPathName().empty());
    EXPECT_TRUE(app.canvas.Picture().empty());
    EXPECT_FALSE(app.wnd.timerRunning);
    EXPECT_TRUE(app.SlidersAtStart());
}

// File > Open loads a picture into the canvas without the view reset that the framework open does.
// It leaves the document's path name and title untouched.
TEST(FileOpen, LoadsWithoutInitialUpdateAndRemembersTheFolder) {
    App app;
    app.tmpl.OpenDocumentFile(app.pathA);
    app.MoveSliders();
    std::vector<OpenDialogRequest> requests;
    std::optional<std::string> answer = app.pathB;
    app.doc.m_showOpenDialog = [&](const OpenDialogRequest& r) {
        requests.push_back(r);
        return answer;
    };

    app.doc.OnFileOpen();
    ASSERT_EQ(requests.size(), 1u);
    // With no folder remembered yet, the dialog starts in the executable's folder.
    EXPECT_EQ(requests[0].initialFolder, ExeFolder());
    EXPECT_EQ(requests[0].defaultExtension, "bmp");
    // Display names and patterns alternate, each followed by '|', so the string ends with '|'.
    EXPECT_EQ(requests[0].filter,
              "全ての形式(*.bmp;*.png;*.jpg)|*.bmp;*.png;*.jpg|Bitmapファイル(*.bmp)|*.bmp|"
              "PNGファイル(*.png)|*.png|Jpgファイル(*.jpg)|*.jpg|");
    EXPECT_EQ(app.doc.m_strImagePath, app.pathB);
    EXPECT_TRUE(SameBytes(app.canvas.Picture(), app.pictureB));
    EXPECT_EQ(app.doc.GetPathName(), app.pathA);
    EXPECT_EQ(app.doc.GetTitle(), "a.png");
    EXPECT_TRUE(app.SlidersMoved());

    // The same file again is read again: the canvas starts over from the file.
    app.canvas.ApplyFilter(Filter::Negative);
    app.doc.OnFileOpen();
    ASSERT_EQ(requests.size(), 2u);
    // The folder remembered from the last chosen file has no trailing slash, unlike the executable
    // folder.
    EXPECT_EQ(requests[1].initialFolder, app.dir.Path());
    EXPECT_TRUE(SameBytes(app.canvas.Picture(), app.pictureB));

    // A cancelled dialog changes nothing, the remembered folder included.
    answer.reset();
    app.wnd.timerLog.clear();
    // Two cancelled dialogs in a row: neither updates the folder, the image path or the timer.
    app.doc.OnFileOpen();
    app.doc.OnFileOpen();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].initialFolder, app.dir.Path());
    EXPECT_TRUE(app.wnd.timerLog.empty());
    EXPECT_EQ(app.doc.m_strImagePath, app.pathB);

    // Putting the executable's folder back (the help command does) starts the dialog there.
    (void)app.doc.Folders().ResetToExecutableFolder();
    app.doc.OnFileOpen();
    EXPECT_EQ(requests.back().initialFolder, ExeFolder());
}

// An absolute path gives its folder without the last slash, or "/" at the root. A name with no '/'
// at all, even an empty one, gives "/". A relative folder keeps its slash, and a backslash counts
// as an ordinary character.
TEST(FileOpen, FolderOfAChosenPath) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/pics/a.bmp", "/pics"},     {"/pics/sub/a.png", "/pics/sub"}, {"/a.bmp", "/"},
        {"a.bmp", "/"},               {"", "/"},                        {"dir/a.png", "dir/"},
        {"/pics/x\\y.bmp", "/pics"},  {"C:\\pics\\a.bmp", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << '"' << c.path << '"';
}

// --- Ctrl+S ----------------------------------------------------------------------------

TEST(Save, NeverWritesOverThePictureTheDocumentNames) {
    // The suggested name is the picture's stem with .fntr. A chosen name gets .fntr appended
    // unless it already ends so, which turns out.png into out.png.fntr. The document written is
    // empty and becomes the path name, while a.png stays byte for byte.
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"out", "out.fntr"}, {"out.fntr", "out.fntr"}, {"out.png", "out.png.fntr"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        App app;
        app.tmpl.OpenDocumentFile(app.pathA);
        const std::string pictureBytes = ReadFile(app.pathA);
        std::vector<std::string> suggested;
        const bool saved = app.doc.DoFileSave([&](const std::string& name) {
            suggested.push_back(name);
            return std::optional<std::string>(app.dir.File(c.chosen));
        });
        EXPECT_TRUE(saved);
        EXPECT_EQ(suggested, (std::vector<std::string>{"a.fntr"}));
        EXPECT_EQ(ReadFile(app.pathA), pictureBytes);
        const std::string written = app.dir.File(c.written);
        ASSERT_TRUE(fs::exists(written));
        EXPECT_EQ(fs::file_size(written), 0u);
        EXPECT_EQ(app.doc.GetPathName(), written);
    }
}

TEST(Save, CancelWritesNothing) {
    // Whether untitled or holding a picture, cancelling the only dialog returns false and adds no
    // entry to the folder.
    for (bool untitled : {true, false}) {
        SCOPED_TRACE(untitled ? "untitled" : "picture");
        App app;
        if (!untitled) app.tmpl.OpenDocumentFile(app.pathA);
        const auto before = std::distance(fs::directory_iterator(app.dir.Path()), fs::directory_iterator());
        int asked = 0;
        EXPECT_FALSE(app.doc.DoFileSave([&](const std::string&) {
            ++asked;
            return std::optional<std::string>();
        }));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(app.dir.Path()), fs::directory_iterator()), before);
    }
}

// Only an empty document file is rewritten in place; one with content is a picture or someone
// else's file under our name, and asks (see the widget tests).
TEST(Save, EmptyDocumentFileIsSavedWithoutAsking) {
    App app;
    const std::string docPath = app.dir.File("mine.fntr");
    // The temporary stream creates the empty file and closes it at the end of the statement.
    std::ofstream{docPath};
    app.doc.SetPathName(docPath);
    // The stub fails the test if it is ever called.
    EXPECT_TRUE(app.doc.DoFileSave([](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "asked where to save a document file";
        return std::nullopt;
    }));
    EXPECT_EQ(fs::file_size(docPath), 0u);
}

// The questions name the file that will be written: ".fntr" is added first, a missing file is
// written without a question, an empty one only after "replace?", and a file with content is
// refused with the reason before the user is asked again.
TEST(Save, QuestionsNameTheFileThatIsWritten) {
    // Each dialog stub answers with the chosen name once and cancels after that. A declined or
    // refused target therefore ends the save at the second question.
    const struct {
        const char* name;
        const char* chosen;
        const char* existing;  // content of chosen + ".fntr" before saving; nullptr: missing
        bool replace;          // the answer to "replace?"
        const char* questions;
        bool written;
    } cases[] = {
        {"typed a picture's name", "a.png", nullptr, true, "ask", true},
        {"document file exists, empty", "old", "", true, "ask replace:old.fntr", true},
        {"empty, answered no", "old", "", false, "ask replace:old.fntr ask", false},
        {"document file with content", "full", "data", true, "ask refused:full.fntr ask", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.tmpl.OpenDocumentFile(app.pathA);
        const std::string pictureBytes = ReadFile(app.pathA);
        const std::string target = app.dir.File(std::string(c.chosen) + ".fntr");
        if (c.existing != nullptr) std::ofstream(target) << c.existing;
        std::string questions;
        // Questions are logged in order as one space-separated string, such as "ask
        // replace:old.fntr ask".
        auto note = [&](const std::string& what) { questions += (questions.empty() ? "" : " ") + what; };
        const auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
        app.doc.m_confirmReplace = [&](const std::string& path) {
            note("replace:" + name(path));
            return c.replace;
        };
        app.doc.m_reportSaveProblem = [&](const std::string& path, CFantaroDoc::SaveProblem problem) {
            EXPECT_EQ(problem, CFantaroDoc::SaveProblem::NotAnEmptyDocument);
            note("refused:" + name(path));
        };
        int asked = 0;
        const bool saved = app.doc.DoFileSave([&](const std::string&) -> std::optional<std::string> {
            note("ask");
            if (asked++ > 0) return std::nullopt;
            return app.dir.File(c.chosen);
        });
        EXPECT_EQ(saved, c.written);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(ReadFile(app.pathA), pictureBytes);
        // A written document is empty, and one left unwritten keeps whatever it held before.
        EXPECT_EQ(ReadFile(target), c.written ? "" : (c.existing ? c.existing : ""));
        EXPECT_EQ(fs::exists(target), c.written || c.existing != nullptr);
    }
}

// The chosen file lies in a folder that does not exist, so the write fails and WriteFailed is
// reported once. The dialog then asks again, and its cancel makes the save return false without
// the folder being created.
TEST(Save, WriteFailureIsReportedAndLeavesNothing) {
    App app;
    const std::string folder = app.dir.File("missing-folder");
    std::vector<CFantaroDoc::SaveProblem> problems;
    app.doc.m_reportSaveProblem = [&](const std::string&, CFantaroDoc::SaveProblem p) { problems.push_back(p); };
    int asked = 0;
    EXPECT_FALSE(app.doc.DoFileSave([&](const std::string&) -> std::optional<std::string> {
        if (asked++ > 0) return std::nullopt;
        return folder + "/x.fntr";
    }));
    EXPECT_EQ(problems, std::vector<CFantaroDoc::SaveProblem>{CFantaroDoc::SaveProblem::WriteFailed});
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace fantaro
