// SPDX-License-Identifier: GPL-3.0-or-later
// A picture bomb, a file that cannot be read, or no picture codecs: the canvas stays empty,
// and the status bar says why in place of the idle text, until the next load.
#include <QLabel>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "AppFixture.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "pixels/PixelBudget.h"
#include "frame/MainFrame.h"
#include "support/HeaderBombs.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::PatternImage;

std::string Seed(const std::string& name) { return std::string(FANTARO_CORPUS_DIR) + "/" + name; }

class BombTest : public AppTest {
protected:
    // As every road in (command line, drops, File > Open) ends: the document names the file.
    void Open(const std::string& path) {
        Doc().OnOpenDocument(path);
        Settle();
    }
    [[nodiscard]] std::string Message() const {
        return Frame().MessageLabel()->text().toStdString();
    }
};

TEST_F(BombTest, RefusedPictureLeavesTheCanvasEmptyAndSaysWhy) {
    const std::string good = WritePicture("good.png", PatternImage(6, 5, 3));
    const std::string junk = m_dir.File("junk.png");
    { std::FILE* f = std::fopen(junk.c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }
    const std::string tiff = m_dir.File("huge.tif");
    std::ofstream(tiff, std::ios::binary) << test::HeaderOnlyPictures(30000, 30000).front().bytes;
    const std::string fifo = m_dir.File("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dicom = m_dir.File("scan.dcm");
    std::ofstream(dicom, std::ios::binary) << test::DicomHeader(4, 4);
    const std::string svg = m_dir.File("drawing.svg");
    { std::FILE* f = std::fopen(svg.c_str(), "wb"); std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", f); std::fclose(f); }
    const std::string unknown = "ファイルを読み込めません（対応していない形式です）";
    const std::string tooLarge = "画像が大きすぎるため開けません（20000×20000、上限 268435456 画素）";
    ASSERT_TRUE(Start({Seed("claims-huge.png")}));
    if (PixelBudget() != kDefaultMaxPixels) GTEST_SKIP() << "small memory: another limit";

    const struct {
        std::string path;
        bool image;
        std::string message;
    } steps[] = {
        {"", false, tooLarge},  // the command line's picture
        {good, true, "レディ"},
        {Seed("claims-deep-huge.png"), false,
         "画像が大きすぎるため開けません（32767×32767、上限 134217728 画素）"},
        {junk, false, unknown},
        {good, true, "レディ"},
        {svg, false, unknown},
        {Seed("claims-larger.png"), false, "ファイルを読み込めません（ファイルが壊れています）"},
        {m_dir.File("gone.png"), false, "ファイルを読み込めません（ファイルまたはフォルダがありません）"},
        {m_dir.Path(), false, "ファイルを読み込めません（フォルダです）"},
        {Seed("claims-huge.png"), false, tooLarge},
        {tiff, false, "画像が大きすぎるため開けません（30000×30000、上限 268435456 画素）"},
        {fifo, false, unknown},  // a pipe never blocks the window: not a file, not read
        {dicom, false, "DICOM 形式の画像は読み込みません"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.path);
        if (!s.path.empty()) Open(s.path);
        EXPECT_EQ(Canvas().HasImage(), s.image);
        EXPECT_EQ(Message(), s.message);
    }
}

// The picture codecs are a module the window opens at its first picture: without it, the
// canvas stays empty and the status bar names where it was looked for; with it back, pictures open.
TEST_F(BombTest, MissingPictureModuleIsToldOnTheStatusBar) {
    const std::string good = WritePicture("good.png", PatternImage(6, 5, 3));
    ASSERT_TRUE(Start({}));
    const QByteArray saved = qgetenv("FANTARO_PICTURES");
    ASSERT_FALSE(saved.isEmpty());
    const std::string missing = m_dir.File("gone/fantaro-pictures.so");
    qputenv("FANTARO_PICTURES", QByteArray::fromStdString(missing));
    Open(good);
    qputenv("FANTARO_PICTURES", saved);
    EXPECT_FALSE(Canvas().HasImage());
    EXPECT_EQ(Message(), "画像を読み込むモジュールがないため画像を開けません（" + missing + "）");
    Open(WritePicture("again.png", PatternImage(6, 5, 3)));
    EXPECT_TRUE(Canvas().HasImage());
    EXPECT_EQ(Message(), "レディ");
}

}  // namespace
}  // namespace fantaro
