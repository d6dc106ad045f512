// SPDX-License-Identifier: GPL-3.0-or-later
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/DesktopIntegration.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::ReadFile;

// Two icons with different contents, so a test can match each installed icon to its source byte
// for byte.
const DesktopIcons kIcons{"<svg id=\"app\"/>\n", "<svg id=\"doc\"/>\n"};
// The four files registration writes, relative to the data home. Tests index this list (1 is the
// entry, 2 the application icon, 3 the document icon), so the order must stay as it is.
const char* const kFiles[] = {
    "mime/packages/fantaro.xml",
    "applications/fantaro.desktop",
    "icons/hicolor/scalable/apps/fantaro.svg",
    "icons/hicolor/scalable/mimetypes/application-x-fantaro.svg",
};

// Makes the parent folders first so a test can plant a file deep in a fresh tree. Binary mode
// keeps the content exact. A write that fails goes unnoticed here.
void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Sets or clears an environment variable for one scope.
class EnvGuard {
public:
    // Saves the old value before changing anything, so the destructor can put it back. A null
    // value unsets the variable. An old value that was set but empty is saved as an empty string
    // and is not treated as unset.
    EnvGuard(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Restores the saved value, or unsets the variable if it was unset at construction. Nested
    // guards undo in reverse order, which is why the inner guard in ReadsTheEnvironment has its
    // own scope.
    ~EnvGuard() {
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    // Copying is deleted because two guards for one variable would both restore it.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string m_name;
    // Empty when the variable was unset at construction.
    std::optional<std::string> m_old;
};

// ---- an independent reader of desktop entries ------------------------------------------

std::map<std::string, std::string> ParseEntry(const std::string& text) {
    // Deliberately strict: the first line must be the group header, and every later line must
    // contain '='. Blank lines and comment lines count as failures, and a repeated key fails
    // through emplace's second. The split is at the first '=', so a value may hold more '=', as in
    // "/plain/fantaro=1,2/fantaro". EXPECT is used so parsing goes on after a failure.
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "[Desktop Entry]");
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << "not a key line: " << line;
        if (eq == std::string::npos) continue;
        EXPECT_TRUE(keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) << line;
    }
    return keys;
}

// The string-value escapes: \s \n \t \r \\.
std::string UnescapeString(const std::string& v) {
    // Undoes only the string-level escapes. An unknown escape keeps its backslash so SplitExec
    // still sees it, and a lone trailing backslash is copied as is. For example, "a\sb" becomes "a
    // b" and "\$" stays "\$".
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char n = v[++i];
        switch (n) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += n;
        }
    }
    return out;
}

// Splits an unescaped Exec value into argv. Strict: a reserved or control character outside
// quotes (some launchers split on any blank), an escape inside quotes other than \" \` \$ \\,
// or a '%' that is neither "%%" nor a whole "%f" argument makes it fail.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec) {
    // Only a plain space separates arguments, so an unquoted tab is rejected as reserved. Any
    // reserved character therefore forces quotes on the writer.
    const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> argv;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ') {
            ++i;
            continue;
        }
        std::string raw;
        // Inside quotes, a bare ` or $ fails. A backslash may only escape one of the four
        // characters allowed there, and control characters pass through. The quote must close
        // before the end of the text.
        if (exec[i] == '"') {
            for (++i;; ++i) {
                if (i >= exec.size()) return std::nullopt;
                const char c = exec[i];
                if (c == '"') break;
                if (c == '`' || c == '$') return std::nullopt;
                if (c == '\\') {
                    if (i + 1 >= exec.size()) return std::nullopt;
                    const char n = exec[++i];
                    if (n != '"' && n != '`' && n != '$' && n != '\\') return std::nullopt;
                    raw += n;
                } else {
                    raw += c;
                }
            }
            ++i;
            // A closing quote must be followed by a space or the end of the text. Text glued after
            // it, as in "a"b, is refused.
            if (i < exec.size() && exec[i] != ' ') return std::nullopt;
        } else {
            for (; i < exec.size() && exec[i] != ' '; ++i) {
                if (reserved.find(exec[i]) != std::string::npos) return std::nullopt;
                if (static_cast<unsigned char>(exec[i]) < 0x20) return std::nullopt;
                raw += exec[i];
            }
        }
        // "%f" is kept as the field code whether or not it was quoted. In any other argument, "%%"
        // becomes '%' and any other '%' fails. For example, "/opt/100%%" %f gives {"/opt/100%",
        // "%f"}.
        if (raw == "%f") {
            argv.push_back(raw);
            continue;
        }
        std::string arg;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] != '%') {
                arg += raw[k];
            } else if (k + 1 < raw.size() && raw[k + 1] == '%') {
                arg += '%';
                ++k;
            } else {
                return std::nullopt;
            }
        }
        argv.push_back(arg);
    }
    return argv;
}

// The two layers are undone in order: string escapes first, then quoting. A missing Exec key gives
// nullopt, just as an unparsable one does.
std::optional<std::vector<std::string>> ExecArgv(const std::string& entryText) {
    const auto keys = ParseEntry(entryText);
    const auto it = keys.find("Exec");
    if (it == keys.end()) return std::nullopt;
    return SplitExec(UnescapeString(it->second));
}

// ---- data home -------------------------------------------------------------------------

TEST(DesktopDataHome, XdgWhenAbsoluteElseHome) {
    // XDG_DATA_HOME counts only when it is absolute, and a trailing slash is trimmed. Otherwise an
    // absolute HOME gets "/.local/share" added, with its own trailing slash trimmed, and "/" gives
    // "/.local/share". When neither is absolute, the result is empty.
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    } const cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {"/x/data/", "/home/u", "/x/data"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {"", "/home/u/", "/home/u/.local/share"},
        {"relative/data", "/home/u", "/home/u/.local/share"},
        {nullptr, "/", "/.local/share"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"relative", "also/relative", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveDataHome(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

// HOME is pointed at a temporary folder so the expected path is known. The inner scope unsets
// XDG_DATA_HOME, then restores it before the second guard sets it to an absolute folder.
TEST(DesktopDataHome, ReadsTheEnvironment) {
    TempDir home;
    EnvGuard h("HOME", home.Path().c_str());
    {
        EnvGuard x("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(ResolveDataHome(), home.Path() + "/.local/share");
    }
    EnvGuard x("XDG_DATA_HOME", home.File("data").c_str());
    EXPECT_EQ(ResolveDataHome(), home.File("data"));
}

// ---- registration ----------------------------------------------------------------------

TEST(DesktopRegister, WritesTheFourFilesWithTheirContent) {
    TempDir tmp;
    // Registration must create the missing data home and all the folders below it, and on a first
    // run it reports all three kinds of change.
    const std::string data = tmp.File("share");  // does not exist yet
    const DesktopStatus status = RegisterDesktop(data, "/usr/local/bin/fantaro", kIcons);
    EXPECT_TRUE(status.ok);
    EXPECT_TRUE(status.mimeChanged);
    EXPECT_TRUE(status.desktopChanged);
    EXPECT_TRUE(status.iconsChanged);
    EXPECT_TRUE(status.failed.empty());

    const std::string xml = ReadFile(data + "/mime/packages/fantaro.xml");
    EXPECT_EQ(xml, MimePackageXml());
    // Besides exact equality with MimePackageXml, key fragments are checked by hand, so a wrong
    // package cannot pass just by agreeing with the function that built it.
    for (const char* part : {"xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\"",
                             "<mime-type type=\"application/x-fantaro\">",
                             "<comment>Fantaro document</comment>", "<comment xml:lang=\"ja\">Fantaro ドキュメント</comment>",
                             "<glob pattern=\"*.fntr\"/>", "name=\"application-x-fantaro\""}) {
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    }

    // The entry is read back with the independent reader above, not with the code that wrote it.
    const auto keys = ParseEntry(ReadFile(data + "/applications/fantaro.desktop"));
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Fantaro");
    EXPECT_EQ(keys.at("Icon"), "fantaro");
    EXPECT_EQ(keys.at("Exec"), "/usr/local/bin/fantaro %f");  // nothing reserved: no quotes
    EXPECT_EQ(keys.at("MimeType"), "application/x-fantaro;application/x-fantaro-history;image/bmp;image/png;image/jpeg;");
    EXPECT_EQ(keys.at("Categories"), "Graphics;2DGraphics;RasterGraphics;");

    EXPECT_EQ(ReadFile(data + "/icons/hicolor/scalable/apps/fantaro.svg"), kIcons.application);
    EXPECT_EQ(ReadFile(data + "/icons/hicolor/scalable/mimetypes/application-x-fantaro.svg"),
              kIcons.document);

    // Other users' launchers must be able to read them, and no temporary may be left behind.
    for (const char* rel : kFiles) {
        // Each file must be 0644 and must be alone in its folder, so no temporary from the write
        // is left beside it.
        const fs::path file = fs::path(data) / rel;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << rel;
        EXPECT_EQ(st.st_mode & 0777, 0644u) << rel;
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
        EXPECT_EQ(entries, 1u) << file.parent_path();
    }
}

TEST(DesktopRegister, RewritesOnlyWhatChanged) {
    TempDir tmp;
    const std::string data = tmp.Path();
    ASSERT_TRUE(RegisterDesktop(data, "/opt/fantaro/fantaro", kIcons).ok);
    // A file's identity is its inode plus its modification time in nanoseconds. A rewrite, in
    // place or by rename, changes at least one of them.
    auto identity = [&](const char* rel) {
        struct stat st {};
        ::stat((fs::path(data) / rel).c_str(), &st);
        return std::make_pair(st.st_ino, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000LL);
    };
    std::map<std::string, std::pair<ino_t, long long>> before;
    for (const char* rel : kFiles) before[rel] = identity(rel);

    // Running again with the same input must touch nothing and must report no change.
    const DesktopStatus again = RegisterDesktop(data, "/opt/fantaro/fantaro", kIcons);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.mimeChanged);
    EXPECT_FALSE(again.desktopChanged);
    EXPECT_FALSE(again.iconsChanged);
    for (const char* rel : kFiles) EXPECT_EQ(identity(rel), before[rel]) << rel;

    // Same length, one byte different: must be noticed, not judged by size alone.
    std::string xml = MimePackageXml();
    // Flipping the lowest bit of the middle byte keeps the length the same, so only a content
    // comparison can notice it.
    xml[xml.size() / 2] ^= 1;
    WriteFile(data + "/mime/packages/fantaro.xml", xml);
    // Only the document icon differs, so the entry and the application icon must keep their
    // identities while the MIME package is repaired.
    const DesktopIcons newDoc{kIcons.application, "<svg id=\"doc2\"/>\n"};
    const DesktopStatus third = RegisterDesktop(data, "/opt/fantaro/fantaro", newDoc);
    EXPECT_TRUE(third.ok);
    EXPECT_TRUE(third.mimeChanged);
    EXPECT_FALSE(third.desktopChanged);
    EXPECT_TRUE(third.iconsChanged);
    EXPECT_EQ(ReadFile(data + "/mime/packages/fantaro.xml"), MimePackageXml());
    EXPECT_EQ(identity(kFiles[1]), before[kFiles[1]]);
    EXPECT_EQ(identity(kFiles[2]), before[kFiles[2]]);
    EXPECT_EQ(ReadFile(data + "/" + kFiles[3]), newDoc.document);
}

// Each path mixes things a launcher could misread: quotes, backslashes, $, backticks, '%', ';',
// tabs, newlines, carriage returns, doubled spaces, UTF-8 and '='. The written entry must bring
// back exactly that path followed by a bare %f, through both the unescaping and the splitting.
TEST(DesktopRegister, ExecRunsExactlyTheGivenPath) {
    const std::string paths[] = {
        "/opt/My Apps/fan\"ta'ro\\bin/$HOME/`id`/100%/a;b/fantaro",
        "/opt/with%f/and%%/fantaro",
        "/ends/with/backslash\\",
        "/two\\\\backslashes/$(rm -rf ~)/x",
        "/new\nline/tab\there/cr\rhere/fantaro",
        "/only\rcarriage/return",
        "/glob*/q?/hash#/<in>|&/~/(x)/fantaro",
        "/double  space /fantaro",
        "/utf8/ファンタロ/fantaro",
        "/plain/fantaro=1,2/fantaro",
    };
    for (const std::string& path : paths) {
        const std::optional<std::string> entry = DesktopEntry(path);
        ASSERT_TRUE(entry.has_value()) << path;
        const auto argv = ExecArgv(*entry);
        ASSERT_TRUE(argv.has_value()) << "unparsable Exec for " << path << "\n" << *entry;
        EXPECT_EQ(*argv, (std::vector<std::string>{path, "%f"})) << *entry;
    }
}

TEST(DesktopRegister, PathThatCannotBeCarriedLeavesTheEntryUnwritten) {
    TempDir tmp;
    const std::string data = tmp.Path();
    ASSERT_TRUE(RegisterDesktop(data, "/usr/bin/fantaro", kIcons).ok);
    const std::string entryPath = data + "/applications/fantaro.desktop";
    const std::string good = ReadFile(entryPath);

    // The NUL case is built with an explicit length of six because a literal would end at the NUL.
    // Literals are split after each hex escape so the escape cannot swallow a following hex digit
    // such as 'b'.
    const std::string paths[] = {
        "",
        "fantaro",             // would be looked up on PATH
        "bin/fantaro",
        std::string("/a\x01" "b/fantaro"),
        "/a\x7f" "b/fantaro",
        "/bad\xff" "utf8/fantaro",
        "/cut\xe3\x83",        // truncated sequence
        "/c1\xc2\x85" "x",     // U+0085, a C1 control
        std::string("/nul\0x", 6),
    };
    // For each path, no entry text is produced, registration reports not ok and flags the path as
    // unsafe, and the entry from the earlier good run stays byte for byte.
    for (const std::string& path : paths) {
        EXPECT_FALSE(DesktopEntry(path).has_value()) << path;
        const DesktopStatus status = RegisterDesktop(data, path, kIcons);
        EXPECT_FALSE(status.ok) << path;
        EXPECT_TRUE(status.unsafeExecPath) << path;
        EXPECT_FALSE(status.desktopChanged) << path;
        EXPECT_EQ(ReadFile(entryPath), good) << "an earlier entry is kept: " << path;
    }
}

// Each reason the entry is left out, in words for the one line on standard error.
TEST(DesktopRegister, EntryProblemsAreNamed) {
    const struct {
        std::string path;
        const char* problem;  // a part of the reason; nullptr: the entry is written
    } cases[] = {
        {"/usr/bin/fantaro", nullptr},
        {"/opt/my pictures/ファンタロ/fantaro", nullptr},
        {"bin/fantaro", "not absolute"},
        {"/bad\xff" "utf8/fantaro", "not UTF-8"},
        {"/opt/100%/fantaro", "'%'"},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty problem means the entry is written and registration succeeds. Otherwise the
        // same text must reach status.entryProblem, so the one line on standard error names the
        // cause.
        const std::string problem = DesktopEntryProblem(c.path);
        const DesktopStatus status = RegisterDesktop(tmp.Path(), c.path, kIcons);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, "");
            EXPECT_TRUE(status.ok);
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_EQ(status.entryProblem, problem);
            EXPECT_TRUE(status.unsafeExecPath);
        }
    }
}

// The entry as written passes the desktop's own validator, where it is installed.
TEST(DesktopRegister, EntryPassesTheValidator) {
    // Skipped rather than failed where the validator is missing. The second path needs quoting and
    // escaping, so the validator sees the harder form too.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
    TempDir tmp;
    for (const std::string exe : {"/usr/bin/fantaro", "/opt/my \"pictures\"/$HOME/fantaro"}) {
        SCOPED_TRACE(exe);
        const std::string path = tmp.File("fantaro.desktop");
        WriteFile(path, DesktopEntry(exe).value());
        QProcess run;
        run.start(validator, {QString::fromStdString(path)});
        // Allows thirty seconds. Any output from the validator is printed when the exit code is
        // not zero.
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString()
                                     << run.readAllStandardError().toStdString();
    }
}

TEST(DesktopRegister, UnwritableDataHomeFailsQuietly) {
    TempDir tmp;
    // A regular file stands where the data home, or a folder inside it, would go.
    WriteFile(tmp.File("blocker"), "x");
    for (const std::string& data : {tmp.File("blocker"), tmp.File("blocker/share")}) {
        // The path is absolute, so noDataHome stays false. All four writes must fail without a
        // change being reported, and the blocking file keeps its content.
        const DesktopStatus status = RegisterDesktop(data, "/usr/bin/fantaro", kIcons);
        EXPECT_FALSE(status.ok) << data;
        EXPECT_FALSE(status.noDataHome) << data;
        EXPECT_EQ(status.failed.size(), 4u) << data;
        EXPECT_FALSE(status.mimeChanged || status.desktopChanged || status.iconsChanged);
    }
    EXPECT_EQ(ReadFile(tmp.File("blocker")), "x");

    // An empty or relative data home is refused up front. Nothing may be created relative to the
    // current folder.
    for (const std::string& data : {std::string(), std::string("relative-fantaro-data")}) {
        const DesktopStatus status = RegisterDesktop(data, "/usr/bin/fantaro", kIcons);
        EXPECT_TRUE(status.noDataHome);
        EXPECT_FALSE(status.ok);
        EXPECT_FALSE(fs::exists("relative-fantaro-data"));
    }
}

TEST(DesktopRegister, MissingIconDataIsAFailureNotAnEmptyIcon) {
    TempDir tmp;
    // An empty document icon counts as missing data. Only that one file is listed as failed and
    // left unwritten, while the others, such as the application icon, are still written.
    const DesktopStatus status = RegisterDesktop(tmp.Path(), "/usr/bin/fantaro", {kIcons.application, ""});
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.failed, std::vector<std::string>{tmp.Path() + "/" + kFiles[3]});
    EXPECT_FALSE(fs::exists(tmp.Path() + "/" + kFiles[3]));
    EXPECT_TRUE(fs::exists(tmp.Path() + "/" + kFiles[2]));
}

TEST(DesktopRegister, OddThingsInPlaceOfAFile) {
    TempDir tmp;
    const std::string data = tmp.Path();
    // A folder where the entry goes: reported, and neither it nor its content is touched.
    WriteFile(data + "/applications/fantaro.desktop/keep.txt", "mine");
    // A FIFO where the MIME package goes: must not block start-up.
    fs::create_directories(data + "/mime/packages");
    // A FIFO sits where the MIME package goes. Afterwards it must have been replaced by a regular
    // file holding the package, and registration must not hang on it.
    ASSERT_EQ(::mkfifo((data + "/mime/packages/fantaro.xml").c_str(), 0644), 0);

    const DesktopStatus status = RegisterDesktop(data, "/usr/bin/fantaro", kIcons);
    EXPECT_FALSE(status.ok);
    // The folder is the only failure reported, and its content survives both registration and
    // unregistration.
    EXPECT_EQ(status.failed, std::vector<std::string>{data + "/applications/fantaro.desktop"});
    EXPECT_EQ(ReadFile(data + "/applications/fantaro.desktop/keep.txt"), "mine");
    EXPECT_TRUE(fs::is_regular_file(data + "/mime/packages/fantaro.xml"));
    EXPECT_EQ(ReadFile(data + "/mime/packages/fantaro.xml"), MimePackageXml());

    const DesktopStatus removed = UnregisterDesktop(data);
    EXPECT_FALSE(removed.ok);
    EXPECT_EQ(ReadFile(data + "/applications/fantaro.desktop/keep.txt"), "mine");
}

// Runs the real update-mime-database over the written package. The generated globs2 and icons
// files must then map *.fntr and the icon name to the type.
TEST(DesktopRegister, MimeDatabaseAcceptsThePackage) {
    const char* path = std::getenv("PATH");
    const std::string tool = FindOnPath("update-mime-database", path ? path : "");
    if (tool.empty()) GTEST_SKIP() << "update-mime-database not installed";
    TempDir tmp;
    ASSERT_TRUE(RegisterDesktop(tmp.Path(), "/usr/bin/fantaro", kIcons).ok);
    const std::string cmd = "'" + tool + "' '" + tmp.Path() + "/mime' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(ReadFile(tmp.Path() + "/mime/globs2").find("application/x-fantaro:*.fntr"),
              std::string::npos);
    EXPECT_NE(ReadFile(tmp.Path() + "/mime/icons").find("application/x-fantaro:application-x-fantaro"),
              std::string::npos);
}

// ---- unregistration --------------------------------------------------------------------

TEST(DesktopUnregister, RemovesOnlyOurFiles) {
    TempDir tmp;
    const std::string data = tmp.Path();
    ASSERT_TRUE(RegisterDesktop(data, "/usr/bin/fantaro", kIcons).ok);
    // Other files in the same folders must survive unregistration. The folders themselves also
    // remain, as the check on the apps folder shows.
    WriteFile(data + "/mime/packages/other.xml", "other");
    WriteFile(data + "/applications/other.desktop", "other");

    const DesktopStatus status = UnregisterDesktop(data);
    EXPECT_TRUE(status.ok);
    EXPECT_TRUE(status.mimeChanged);
    EXPECT_TRUE(status.desktopChanged);
    EXPECT_TRUE(status.iconsChanged);
    for (const char* rel : kFiles) EXPECT_FALSE(fs::exists(data + "/" + rel)) << rel;
    EXPECT_EQ(ReadFile(data + "/mime/packages/other.xml"), "other");
    EXPECT_EQ(ReadFile(data + "/applications/other.desktop"), "other");
    EXPECT_TRUE(fs::is_directory(data + "/icons/hicolor/scalable/apps"));

    // A second run, a data home that never existed and an empty data home are all handled. The
    // first two succeed with nothing changed, and the last reports noDataHome.
    const DesktopStatus again = UnregisterDesktop(data);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.mimeChanged || again.desktopChanged || again.iconsChanged);
    EXPECT_TRUE(UnregisterDesktop(tmp.File("never-made")).ok);
    EXPECT_TRUE(UnregisterDesktop("").noDataHome);
}

// ---- cache refresh ---------------------------------------------------------------------

void MakeFile(const std::string& path, unsigned mode) {
    // Writes a shell stub and then sets exactly the given mode bits, so a test controls which
    // copies are executable.
    WriteFile(path, "#!/bin/sh\n");
    fs::permissions(path, static_cast<fs::perms>(mode));
}

TEST(DesktopTools, FindOnPathTakesAbsoluteExecutableFilesOnly) {
    TempDir a;
    TempDir b;
    MakeFile(a.File("plain"), 0644);
    fs::create_directories(a.File("folder"));
    MakeFile(b.File("plain"), 0755);
    MakeFile(b.File("folder"), 0755);
    MakeFile(b.File("tool"), 0755);
    // The search list has a relative entry, an empty entry and a folder with a trailing slash.
    // Relative and empty entries must be skipped, and the trailing slash must not appear in the
    // result.
    const std::string list = "relative:" + a.Path() + "::" + b.Path() + "/";
    struct Case {
        std::string name, expected;
    } const cases[] = {
        {"plain", b.File("plain")},    // a's copy is not executable
        {"folder", b.File("folder")},  // a's is a folder
        {"tool", b.File("tool")},
        {"missing", ""},
        {"", ""},
        {"../tool", ""},
        {b.File("tool"), ""},
    };
    // A name that is empty, holds a slash or is absolute is never looked up. A copy that is not
    // executable, or is a folder, is passed over for the next entry.
    for (const Case& c : cases) EXPECT_EQ(FindOnPath(c.name, list), c.expected) << c.name;
    EXPECT_EQ(FindOnPath("tool", ""), "");

    // The current folder is never searched, whatever PATH says.
    const fs::path cwd = fs::current_path();
    // Moves into the folder that holds "tool" so that "." or an empty entry would find it. The
    // result must still be empty, and the old folder is restored afterwards.
    fs::current_path(b.Path());
    EXPECT_EQ(FindOnPath("tool", ":.:relative"), "");
    fs::current_path(cwd);
}

TEST(DesktopTools, RefreshCommandsFollowWhatChanged) {
    TempDir bin;
    MakeFile(bin.File("update-mime-database"), 0755);
    MakeFile(bin.File("update-desktop-database"), 0755);
    const std::string mime = bin.File("update-mime-database");
    const std::string desk = bin.File("update-desktop-database");
    using Commands = std::vector<std::vector<std::string>>;

    DesktopStatus s;
    // The third argument is the search list for the tools. A change to icons alone runs nothing. A
    // MIME change adds the MIME tool on <data>/mime, with the trailing slash of "/d/" trimmed. A
    // desktop change adds the desktop tool on <data>/applications after it. Missing tools or an
    // empty data home give no commands.
    EXPECT_EQ(CacheRefreshCommands("/d", s, bin.Path()), Commands{});
    s.iconsChanged = true;
    EXPECT_EQ(CacheRefreshCommands("/d", s, bin.Path()), Commands{});
    s.mimeChanged = true;
    EXPECT_EQ(CacheRefreshCommands("/d/", s, bin.Path()), (Commands{{mime, "/d/mime"}}));
    s.desktopChanged = true;
    EXPECT_EQ(CacheRefreshCommands("/d", s, bin.Path()),
              (Commands{{mime, "/d/mime"}, {desk, "/d/applications"}}));
    EXPECT_EQ(CacheRefreshCommands("/d", s, "/nonexistent"), Commands{});
    EXPECT_EQ(CacheRefreshCommands("", s, bin.Path()), Commands{});
}

// The detached process runs on its own, so this polls every 10 ms for up to 10 s. The final check
// still counts a file that appears right at the deadline.
bool WaitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path);
}

TEST(DesktopTools, StartDetachedPassesArgumentsWithoutAShell) {
    const std::string touch = FindOnPath("touch", "/usr/bin:/bin");
    ASSERT_FALSE(touch.empty());
    TempDir tmp;
    // The name is full of shell syntax. Through a shell it would be split or expanded into other
    // names, so exactly one entry with this name must appear.
    const std::string target = tmp.File("a b;$(echo x)`id`'q'");
    ASSERT_TRUE(StartDetached({touch, target}));
    EXPECT_TRUE(WaitForFile(target));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.Path())) ++entries;
    EXPECT_EQ(entries, 1u) << "the argument was split or interpreted";

    // An empty argument list and a program given by bare name are both refused.
    EXPECT_FALSE(StartDetached({}));
    EXPECT_FALSE(StartDetached({"touch", target}));
}

TEST(DesktopTools, StartDetachedProcessIsOrphanedQuietAndClean) {
    const std::string sh = FindOnPath("sh", "/usr/bin:/bin");
    ASSERT_FALSE(sh.empty());
    TempDir tmp;
    // A descriptor without close-on-exec, as a careless library might leave one.
    // Numbered high, clear of the pipes that the shell opens for itself.
    const int opened = ::open(tmp.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(opened, 0);
    // Moved to descriptor 60 or above, and the original closed, so only the high copy remains.
    const int leak = ::fcntl(opened, F_DUPFD, 60);
    ::close(opened);
    ASSERT_GE(leak, 60);
    const std::string report = tmp.File("report");
    // The script reports its parent's pid, its session id (field six of /proc/<pid>/stat), where
    // standard output points, and whether the leaked descriptor ($2) is still open. It writes to a
    // temporary name and renames, so WaitForFile never sees half a report.
    const std::string script =
        "fd=/proc/$$/fd; "
        "printf '%s %s %s %s\\n' \"$PPID\" \"$(cut -d' ' -f6 /proc/$$/stat)\" "
        "\"$(readlink $fd/1)\" \"$(test -e $fd/$2 && echo leaked || echo closed)\" > \"$1.tmp\" "
        "&& mv \"$1.tmp\" \"$1\"";
    const bool started = StartDetached({sh, "-c", script, "sh", report, std::to_string(leak)});
    ::close(leak);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitForFile(report));

    std::istringstream in(ReadFile(report));
    long parent = 0;
    long session = 0;
    std::string out, fd;
    in >> parent >> session >> out >> fd;
    // A different parent, a different session, standard output on /dev/null and the descriptor
    // closed together show the process was detached.
    EXPECT_NE(parent, static_cast<long>(::getpid())) << "started as our own child";
    EXPECT_NE(session, static_cast<long>(::getsid(0))) << "still in our session";
    EXPECT_EQ(out, "/dev/null");
    EXPECT_EQ(fd, "closed");

    // The middle child was reaped and the tool is not ours: nothing is left to wait for.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace fantaro
