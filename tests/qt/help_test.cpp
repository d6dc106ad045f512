// SPDX-License-Identifier: GPL-3.0-or-later
// Help > 目次: the help document goes to the desktop's viewer as a file URL, and when there is
// no viewer or no document the status bar says where the file is or that it is missing.
#include <QFile>
#include <QStatusBar>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "AppFixture.h"
#include "app/HelpFile.h"
#include "app/Resource.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FolderMemory.h"
#include "frame/MainFrame.h"

namespace fantaro {
namespace {

using test::AppTest;
namespace fs = std::filesystem;

// Sets FANTARO_HELP (or unsets it, for nullptr) while it lives.
class HelpVariable {
public:
    explicit HelpVariable(const char* value) {
        if (const char* old = std::getenv("FANTARO_HELP")) m_old = old;
        value != nullptr ? setenv("FANTARO_HELP", value, 1) : unsetenv("FANTARO_HELP");
    }
    ~HelpVariable() { m_old ? setenv("FANTARO_HELP", m_old->c_str(), 1) : unsetenv("FANTARO_HELP"); }

private:
    std::optional<std::string> m_old;
};

void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "<!DOCTYPE html>\n";
}

using HelpTest = AppTest;

// Beside the program in the build tree, else where the package puts it relative to the
// program's folder; the build tree's copy wins when both are there.
TEST(HelpFiles, FoundBesideTheProgramOrWhereItIsInstalled) {
    const HelpVariable unset(nullptr);
    const struct {
        const char* name;
        std::vector<const char*> files;  // under the test folder
        const char* found;
    } cases[] = {
        {"build tree", {"build/help/index.html"}, "build/help/index.html"},
        {"installed", {"usr/share/fantaro/help/index.html"}, "usr/share/fantaro/help/index.html"},
        {"both", {"usr/bin/help/index.html", "usr/share/fantaro/help/index.html"}, "usr/bin/help/index.html"},
        {"none", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir dir;
        for (const char* file : c.files) Touch(dir.File(file));
        const std::string bin = dir.File(c.name == std::string("build tree") ? "build/" : "usr/bin/");
        fs::create_directories(bin);
        EXPECT_EQ(FirstExistingFile(HelpCandidates(bin)), *c.found ? dir.File(c.found) : "");
    }
}

// The menu item resets File > Open's folder to the program's in every case, hands the viewer
// the document's file URL (a name with a space and Japanese survives the trip), and puts a line
// on the status bar only when the help cannot be shown.
TEST_F(HelpTest, MenuItemOpensTheDocumentOrSaysWhereItIs) {
    const std::string document = m_dir.File("ヘルプ 文書/index.html");
    Touch(document);
    const std::string missing = m_dir.File("なし/index.html");
    const QString shown = QFile::decodeName(document.c_str());
    const struct {
        const char* name;
        std::string file;
        bool viewer;
        QString status;
        int opened;
    } cases[] = {
        {"viewer", document, true, {}, 1},
        {"no viewer", document, false, QString::fromUtf8(kHelpNoViewer).arg(shown), 1},
        {"no document", missing, true, QString::fromUtf8(kHelpMissing).arg(QFile::decodeName(missing.c_str())), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HelpVariable named(c.file.c_str());
        ASSERT_TRUE(Start());
        Doc().Folders().Remember(m_dir.File("pictures/a.png"));
        std::vector<QUrl> urls;
        App().openHelp = [&](const QUrl& url) {
            urls.push_back(url);
            return c.viewer;
        };
        TriggerMenuItem(ID_HELP_CONTENTS);
        EXPECT_EQ(Doc().Folders().Current(), ExecutableFolder());
        ASSERT_EQ(static_cast<int>(urls.size()), c.opened);
        if (c.opened > 0) {
            EXPECT_TRUE(urls[0].isLocalFile());
            EXPECT_EQ(urls[0].toLocalFile(), shown);
        }
        EXPECT_EQ(Frame().StatusBar()->currentMessage(), c.status);
        Stop();
    }
}

}  // namespace
}  // namespace fantaro
