// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/DesktopIntegration.h"
#include "app/InstalledCopy.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The icon texts a registration writes, and what a removal compares the files on disk against
// before it takes them away.
const DesktopIcons kIcons{"<svg id=\"app\"/>\n", "<svg id=\"doc\"/>\n"};
const char* const kEntry = "applications/fantaro.desktop";

// Parent folders are made first, so a nested relative path works in a fresh scratch folder; the
// stream is closed at the end of the statement, before anything reads the file.
void Put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The entry text the program itself generates for exe, which serves as the reference content in
// the cases below.
std::string Entry(const std::string& exe) { return DesktopEntry(exe).value(); }

// An unset, empty or wholly relative variable gives the two default folders; otherwise absolute
// entries are kept in order with a trailing slash dropped, while empty and relative ones are
// skipped, so "/opt/x/share/::rel:/usr/share" gives "/opt/x/share" and "/usr/share".
TEST(SystemDataDirs, FromTheVariableOrTheDefault) {
    const std::vector<std::string> fallback = {"/usr/local/share", "/usr/share"};
    EXPECT_EQ(SystemDataDirs(nullptr), fallback);
    EXPECT_EQ(SystemDataDirs(""), fallback);
    EXPECT_EQ(SystemDataDirs("relative:also/relative"), fallback);
    EXPECT_EQ(SystemDataDirs("/opt/x/share/::rel:/usr/share"),
              (std::vector<std::string>{"/opt/x/share", "/usr/share"}));
}

// Which system entry makes a copy count as installed: only one that starts exactly it.
TEST(InstalledEntryIsCurrent, OnlyAnEntryThatStartsThisExecutable) {
    const std::string exe = "/opt/fantaro/bin/fantaro";
    // A package of another version may word its entry differently.
    const std::string otherText = Entry(exe) + "Comment[ja]=絵を少しずつ別の何かに変える\n";
    struct Case {
        const char* name;
        std::string content;
        bool installed;
    };
    // The Exec line decides: extra lines leave a copy installed, while another executable, no Exec
    // line or an empty file do not.
    const Case cases[] = {
        {"the same entry", Entry(exe), true},
        {"another text, same Exec", otherText, true},
        {"another executable", Entry("/usr/bin/fantaro"), false},
        {"a build folder", Entry("/home/a/fantaro/build/fantaro"), false},
        {"no Exec line", "[Desktop Entry]\nType=Application\nName=Fantaro\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir system;
        Put(system.File(kEntry), c.content);
        // The first folder does not exist; the search must pass over it and still find the entry
        // in the second.
        EXPECT_EQ(InstalledEntryIsCurrent(exe, {"/nonexistent", system.Path()}), c.installed);
    }
    TempDir empty;
    // With no entry in any folder, and for a relative executable, the answer is false.
    EXPECT_FALSE(InstalledEntryIsCurrent(exe, {empty.Path()}));
    EXPECT_FALSE(InstalledEntryIsCurrent("relative/fantaro", {empty.Path()}));
}

TEST(InstalledEntryIsCurrent, FifoInPlaceOfTheEntryDoesNotStall) {
    TempDir system;
    fs::create_directories(system.File("applications"));
    // Opening a FIFO for reading blocks until a writer comes; the test expects a plain false
    // instead of a hang.
    ASSERT_EQ(mkfifo(system.File(kEntry).c_str(), 0600), 0);
    EXPECT_FALSE(InstalledEntryIsCurrent("/usr/bin/fantaro", {system.Path()}));
}

TEST(RemoveOwnRegistration, TakesAwayWhatAStartWroteFromAnyCopy) {
    TempDir home;
    // Written by a run from a build folder: the entry names another executable.
    ASSERT_TRUE(RegisterDesktop(home.Path(), "/home/a/build/fantaro", kIcons).ok);
    // Each flag reports that its kind of file was removed, which is what asks for the matching
    // cache refresh.
    const DesktopStatus status = RemoveOwnRegistration(home.Path(), kIcons);
    EXPECT_TRUE(status.ok);
    EXPECT_TRUE(status.desktopChanged);
    EXPECT_TRUE(status.mimeChanged);
    EXPECT_TRUE(status.iconsChanged);
    for (const char* rel : {kEntry, "mime/packages/fantaro.xml", "icons/hicolor/scalable/apps/fantaro.svg",
                            "icons/hicolor/scalable/mimetypes/application-x-fantaro.svg"}) {
        EXPECT_FALSE(fs::exists(home.File(rel))) << rel;
    }
    // Nothing left to do the second time: no cache refresh is asked for.
    const DesktopStatus again = RemoveOwnRegistration(home.Path(), kIcons);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.desktopChanged || again.mimeChanged || again.iconsChanged);
}

TEST(RemoveOwnRegistration, LeavesFilesThatAreNotOurs) {
    TempDir home;
    // An entry with an added line no longer matches the generated text, so it counts as someone
    // else's.
    std::string edited = Entry("/usr/bin/fantaro");
    edited += "NoDisplay=true\n";
    const struct {
        const char* rel;
        std::string content;
    } files[] = {
        {kEntry, edited},
        {"mime/packages/fantaro.xml", MimePackageXml() + "<!-- mine -->\n"},
        {"icons/hicolor/scalable/apps/fantaro.svg", "<svg id=\"someone else's\"/>\n"},
    };
    for (const auto& f : files) Put(home.File(f.rel), f.content);
    // A folder standing where the type icon would be must survive the removal too.
    fs::create_directories(home.File("icons/hicolor/scalable/mimetypes/application-x-fantaro.svg"));

    const DesktopStatus status = RemoveOwnRegistration(home.Path(), kIcons);
    EXPECT_TRUE(status.ok);
    EXPECT_FALSE(status.desktopChanged || status.mimeChanged || status.iconsChanged);
    for (const auto& f : files) {
        std::ifstream in(home.File(f.rel), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), f.content) << f.rel;
    }
    EXPECT_TRUE(fs::is_directory(home.File("icons/hicolor/scalable/mimetypes/application-x-fantaro.svg")));
}

TEST(RemoveOwnRegistration, NoDataHomeTouchesNothing) {
    // Both an empty and a relative data home are refused before any file is looked at.
    EXPECT_TRUE(RemoveOwnRegistration("", kIcons).noDataHome);
    EXPECT_TRUE(RemoveOwnRegistration("relative", kIcons).noDataHome);
}

}  // namespace
}  // namespace fantaro
