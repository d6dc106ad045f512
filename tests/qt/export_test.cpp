// SPDX-License-Identifier: GPL-3.0-or-later
// Export and copy of the canvas picture: what is written, under which name, what is asked, and
// that a failure leaves nothing behind.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QLabel>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>


#include "AppFixture.h"
#include "Input.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/MainFrame.h"
#include "frame/PictureExport.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;
using test::SameBytes;
using test::ReadFile;
using test::Listing;
using test::ReadPicture;
namespace fs = std::filesystem;

using ExportTest = AppTest;

// PNG keeps every byte of the drifted picture, with or without alpha and in grey; the dialog
// is offered a new name beside the picture, and the picture itself is never touched.
TEST_F(ExportTest, PngKeepsThePictureExactly) {
    for (const int channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        const std::string name = "photo" + std::to_string(channels) + ".png";
        const std::string picture = WritePicture(name, PatternImage(9, 13, channels));
        const std::string bytes = ReadFile(picture);
        ASSERT_TRUE(Start({picture}));
        Canvas().SetParam(&CanvasParams::noise, 400);
        Canvas().Step();
        std::string proposed;
        Frame().Drift().askExportPath = [&](const std::string& p) -> std::optional<std::string> {
            proposed = p;
            return p;
        };
        test::KeyClick(&Frame(), Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(proposed, m_dir.File("photo" + std::to_string(channels) + "-fantaro-001.png"));
        EXPECT_EQ(Frame().MessageLabel()->text().toStdString(),
                  "photo" + std::to_string(channels) + "-fantaro-001.png に書き出しました");
        const cv::Mat written = ReadPicture(proposed);
        EXPECT_TRUE(SameBytes(written, Canvas().Picture()));
        EXPECT_EQ(ReadFile(picture), bytes);
        Stop();
    }
}

// Other formats by extension, alpha where they have it; JPEG within its loss.
TEST_F(ExportTest, FormatsByExtension) {
    const cv::Mat picture = PatternImage(16, 16, 4);
    ASSERT_TRUE(Start({WritePicture("p.png", picture)}));
    for (const std::string& ext : ExportExtensions()) {
        SCOPED_TRACE(ext);
        const std::string path = m_dir.File("out." + ext);
        Frame().Drift().askExportPath = [&](const std::string&) { return std::optional<std::string>(path); };
        TriggerMenuItem(ID_ANIM_EXPORT);
        const cv::Mat back = ReadPicture(path);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(back.depth(), CV_8U);
        // JPEG and BMP (whose alpha readers ignore) get colour only; WebP is written lossy.
        const bool alpha = ext != "jpg" && ext != "jpeg" && ext != "bmp";
        EXPECT_EQ(back.channels(), alpha ? 4 : 3);
        if (ext == "png" || ext == "tif" || ext == "tiff") {
            EXPECT_TRUE(SameBytes(back, picture));
        }
    }
}

// The proposed name counts up past every name that exists, and never names the picture.
TEST_F(ExportTest, ProposedNameCountsUp) {
    const std::string picture = WritePicture("tree.png", PatternImage(4, 4, 3));
    std::ofstream(m_dir.File("tree-fantaro-001.png")) << "x";
    std::ofstream(m_dir.File("tree-fantaro-002.png")) << "x";
    ASSERT_TRUE(Start({picture}));
    std::string proposed;
    Frame().Drift().askExportPath = [&](const std::string& p) {
        proposed = p;
        return std::optional<std::string>();
    };
    TriggerMenuItem(ID_ANIM_EXPORT);
    EXPECT_EQ(proposed, m_dir.File("tree-fantaro-003.png"));
}

// An existing file is replaced only after a yes to a question about that very file; a no goes
// back to the dialog and writes nothing.
TEST_F(ExportTest, ReplacingAsksAboutTheFileWritten) {
    ASSERT_TRUE(Start({WritePicture("p.png", PatternImage(6, 6, 3))}));
    const std::string target = m_dir.File("existing.png");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        std::ofstream(target) << "old";
        std::vector<std::string> asked;
        int dialogs = 0;
        Frame().Drift().askExportPath = [&](const std::string&) {
            return ++dialogs == 1 ? std::optional<std::string>(target) : std::nullopt;
        };
        Frame().Drift().confirmReplace = [&](const std::string& path) {
            asked.push_back(path);
            return yes;
        };
        TriggerMenuItem(ID_ANIM_EXPORT);
        EXPECT_EQ(asked, std::vector<std::string>{target});
        EXPECT_EQ(dialogs, yes ? 1 : 2);
        if (yes) {
            EXPECT_TRUE(SameBytes(ReadPicture(target), Canvas().Picture()));
        } else {
            EXPECT_EQ(ReadFile(target), "old");
        }
    }
}

// Each failure is told in Japanese, names the file and why, leaves no file (not even a
// temporary) and the drift goes on; the opened picture is never written. A name refused before
// writing brings the dialog back at that name.
TEST_F(ExportTest, FailuresLeaveNothingAndTheDriftGoesOn) {
    const std::string picture = WritePicture("p.png", PatternImage(32, 32, 3));
    const std::string bytes = ReadFile(picture);
    std::ofstream(m_dir.File("plain.txt")) << "not a folder";
    const struct {
        const char* name;
        std::string path;
        bool asksAgain;
        const char* why;
    } cases[] = {
        {"unknown extension", m_dir.File("out.xyz"), true, "拡張子を"},
        {"no extension", m_dir.File("out"), true, "拡張子を"},
        {"missing folder", m_dir.File("missing/out.png"), false, "ファイルまたはフォルダがありません"},
        {"a file as folder", m_dir.File("plain.txt/out.png"), false, "途中にフォルダではないものがあります"},
        {"the opened picture", picture, true, "開いている画像なので"},
    };
    ASSERT_TRUE(Start({picture}));
    Canvas().SetParam(&CanvasParams::noise, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> before = Listing(m_dir.Path());
        std::vector<QString> told;
        std::vector<std::string> proposed;
        Frame().Drift().askExportPath = [&](const std::string& p) {
            proposed.push_back(p);
            return proposed.size() == 1 ? std::optional<std::string>(c.path) : std::nullopt;
        };
        Frame().Drift().confirmReplace = [](const std::string&) { return true; };
        Frame().Drift().reportProblem = [&](const QString& text) { told.push_back(text); };
        TriggerMenuItem(ID_ANIM_EXPORT);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].contains(QString::fromStdString(c.path))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.why))) << told[0].toStdString();
        // Japanese but for the name and the extensions offered.
        const QString words = QString(told[0]).remove(QString::fromStdString(c.path)).remove(QRegularExpression("\\.[a-z]+"));
        EXPECT_FALSE(words.contains(QRegularExpression("[A-Za-z]"))) << told[0].toStdString();
        if (c.asksAgain) {
            EXPECT_EQ(proposed, (std::vector<std::string>{proposed[0], c.path}));
        } else {
            EXPECT_EQ(proposed.size(), 1u);
        }
        EXPECT_EQ(Listing(m_dir.Path()), before);
        EXPECT_EQ(ReadFile(picture), bytes);
        const cv::Mat now = Canvas().Picture().clone();
        Canvas().Step();
        Canvas().Settle();
        EXPECT_FALSE(SameBytes(Canvas().Picture(), now));
    }
}

// A disk that fills up mid-write (a file-size limit here): told, and no file or temporary left.
TEST_F(ExportTest, FullDiskLeavesNothing) {
    cv::Mat noise(128, 128, CV_8UC3);
    cv::randu(noise, 0, 256);  // does not compress: far larger than the limit below
    const std::string picture = WritePicture("p.png", noise);
    ASSERT_TRUE(Start({picture}));
    const std::string target = m_dir.File("out.png");
    std::vector<QString> told;
    Frame().Drift().askExportPath = [&](const std::string&) { return std::optional<std::string>(target); };
    Frame().Drift().reportProblem = [&](const QString& text) { told.push_back(text); };
    const std::set<std::string> before = Listing(m_dir.Path());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TriggerMenuItem(ID_ANIM_EXPORT);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QString::fromStdString(target))) << told[0].toStdString();
    // The system's own reason reaches the message, in our words.
    EXPECT_TRUE(told[0].endsWith(QString::fromUtf8("ファイルが大きすぎます"))) << told[0].toStdString();
    EXPECT_EQ(Listing(m_dir.Path()), before);
}

// The clipboard gets the picture as an image, alpha kept.
TEST_F(ExportTest, CopyPutsThePictureOnTheClipboard) {
    cv::Mat picture(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 40));
    picture.at<cv::Vec4b>(1, 2) = cv::Vec4b(200, 100, 50, 255);
    ASSERT_TRUE(Start({WritePicture("p.png", picture)}));
    test::KeyClick(&Frame(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Frame().MessageLabel()->text().toStdString(), "画像をクリップボードにコピーしました");
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(30, 20, 10, 40));
    EXPECT_EQ(image.pixelColor(2, 1), QColor(50, 100, 200, 255));
}

}  // namespace
}  // namespace fantaro
