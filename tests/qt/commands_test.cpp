// SPDX-License-Identifier: GPL-3.0-or-later
// Keys that must leave the picture alone: Ctrl+S writes only an empty document file of our
// own type, and the edit keys and F1 do nothing at all.
#include <QKeySequence>
#include <QSlider>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "AppFixture.h"
#include "Input.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;
using test::SameBytes;
using test::ReadFile;
using test::Listing;
namespace fs = std::filesystem;

using CommandTest = AppTest;

// The document names the picture given on the command line; saving asks for a new file
// instead of writing over it, and a cancelled question writes nothing anywhere.
TEST_F(CommandTest, CtrlSNeverWritesOverThePicture) {
    const std::string picture = WritePicture("picture.png", PatternImage(6, 6, 3));
    const std::string bytes = ReadFile(picture);
    const std::string chosen = m_dir.File("drawing.fntr");
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "answered" : "cancelled");
        ASSERT_TRUE(Start({picture}));
        int asked = 0;
        Doc().m_promptSaveAs = [&](const std::string&) -> std::optional<std::string> {
            ++asked;
            if (!answer) return std::nullopt;
            return chosen;
        };
        const std::set<std::string> before = Listing(m_dir.Path());
        test::KeyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ReadFile(picture), bytes);
        if (answer) {
            ASSERT_TRUE(fs::exists(chosen));
            EXPECT_EQ(fs::file_size(chosen), 0u);
        } else {
            EXPECT_EQ(Listing(m_dir.Path()), before);
        }
        Stop();
    }
}

// Ctrl+S on whatever the document names: only a missing or empty document file is written
// without a question; a picture under any name, or a link to one, is left alone and the user is
// asked for a new document file instead. The link itself stays a link.
TEST_F(CommandTest, CtrlSWritesOnlyAnEmptyDocumentFile) {
    const cv::Mat picture = PatternImage(6, 6, 3);
    const struct {
        const char* name;
        const char* opened;  // what the document names; may be a link to photo.png
        bool link;
        bool empty;
        bool asks;
    } cases[] = {
        {"picture named as a document", "pic.fntr", false, false, true},
        {"upper-case name", "PIC.FNTR", false, false, true},
        {"link to a picture", "link.fntr", true, false, true},
        {"empty document file", "mine.fntr", false, true, false},
        {"picture by path", "photo.png", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string photo = WritePicture("photo.png", picture);
        const std::string opened = m_dir.File(c.opened);
        if (c.link) {
            fs::create_symlink(photo, opened);
        } else if (c.empty) {
            std::ofstream{opened};
        } else if (opened != photo) {
            fs::copy_file(photo, opened, fs::copy_options::overwrite_existing);
        }
        const std::string photoBytes = ReadFile(photo);
        const std::string openedBytes = ReadFile(opened);
        ASSERT_TRUE(Start({opened}));
        const std::string chosen = m_dir.File("new.fntr");
        int asked = 0;
        Doc().m_promptSaveAs = [&](const std::string&) -> std::optional<std::string> {
            ++asked;
            return chosen;
        };
        test::KeyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(asked, c.asks ? 1 : 0);
        EXPECT_EQ(ReadFile(photo), photoBytes);
        EXPECT_EQ(ReadFile(opened), openedBytes);
        EXPECT_EQ(fs::is_symlink(opened), c.link);
        EXPECT_EQ(fs::exists(chosen), c.asks);
        if (c.asks) {
            EXPECT_EQ(fs::file_size(chosen), 0u);
        }
        Stop();
        fs::remove_all(m_dir.Path());
        fs::create_directories(m_dir.Path());
    }
}

// Undo, cut, copy and paste in both their key forms, and F1, in either pane: no title,
// picture, slider or pane changes.
TEST_F(CommandTest, EditKeysAndF1ChangeNothing) {
    const std::string picture = WritePicture("picture.png", PatternImage(6, 6, 3));
    ASSERT_TRUE(Start({picture}));
    Slider(1).setValue(8);
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Z, Qt::ControlModifier},      {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_C, Qt::ControlModifier},      {Qt::Key_V, Qt::ControlModifier},
        {Qt::Key_Backspace, Qt::AltModifier},  {Qt::Key_Delete, Qt::ShiftModifier},
        {Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
        {Qt::Key_F1, Qt::NoModifier},
    };
    for (const char* pane : {"panel", "canvas"}) {
        SCOPED_TRACE(pane);
        if (std::string(pane) == "canvas") test::KeyClick(&Frame(), Qt::Key_F6);
        const std::string title = Title();
        const cv::Mat image = Canvas().Picture().clone();
        const std::vector<int> parameters = test::Parameters(Canvas());
        ASSERT_EQ(SliderValues(), parameters);
        CView* active = Frame().ActiveView();
        for (const auto& [key, mods] : keys) {
            SCOPED_TRACE(QKeySequence(key | mods).toString().toStdString());
            test::KeyClick(&Frame(), key, mods);
            EXPECT_EQ(Title(), title);
            EXPECT_TRUE(SameBytes(Canvas().Picture(), image));
            EXPECT_EQ(test::Parameters(Canvas()), parameters);
            EXPECT_EQ(SliderValues(), parameters);
            EXPECT_EQ(Frame().ActiveView(), active);
            EXPECT_FALSE(Host().IsTimerRunning(ANIMATION_TIMER_ID)) << "the picture was loaded again";
        }
    }
}

}  // namespace
}  // namespace fantaro
