// SPDX-License-Identifier: GPL-3.0-or-later
// The built program as a separate process: the registration switch, an installed copy, and a
// start with no display at all.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTextStream>

#include <gtest/gtest.h>

#include "app/DesktopIntegration.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

using test::TempDir;

constexpr int kGenerousMs = 30000;  // a hung program fails the test rather than the suite

// An environment whose user folders lie in scratch, with no desktop tools on the path.
QProcessEnvironment ScratchEnvironment(const TempDir& dir) {
    // Starts from the whole system environment, so display variables reach the program unless a
    // test removes them. HOME and XDG_DATA_HOME lie under the scratch folder, XDG_RUNTIME_DIR is
    // the scratch root itself, and PATH holds a single scratch entry.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QString::fromStdString(dir.File("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dir.File("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(dir.Path()));
    env.insert(QStringLiteral("PATH"), QString::fromStdString(dir.File("no-tools")));
    return env;
}

// Creates the parent folders first. A failed ASSERT here returns only from Put, so the calling
// test goes on and fails later at its own checks.
void Put(const std::string& path, const std::string& content) {
    const QString file = QString::fromStdString(path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content.data(), static_cast<qint64>(content.size()));
}

// The defaults describe a run that never finished: RunProgram returns this untouched on a timeout,
// so exitCode -1 with crashed true fails every test's checks.
struct Outcome {
    int exitCode = -1;
    bool crashed = true;
    QString out;
    QString err;
};

// The executable defaults to the built program. Standard output and error are read only after the
// process has ended.
Outcome RunProgram(const QProcessEnvironment& env, const QStringList& args,
                   const QString& exe = QStringLiteral(FANTARO_EXE_PATH)) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(exe, args);
    Outcome run;
    // On a timeout the process is killed and waited for again, so it has ended before the QProcess
    // goes out of scope.
    if (!process.waitForFinished(kGenerousMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return run;
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(ProgramProcess, RegisterSwitchWritesTheDesktopEntryAndEnds) {
    const TempDir dir;
    QProcessEnvironment env = ScratchEnvironment(dir);
    // The offscreen platform lets the registration run without any display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Outcome run = RunProgram(env, {QStringLiteral("-Register")});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    QFile entry(QString::fromStdString(dir.File("data/applications/fantaro.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    // The Exec line must name the executable with its links resolved, so the comparison uses the
    // canonical path.
    const QString exe = QFileInfo(QStringLiteral(FANTARO_EXE_PATH)).canonicalFilePath();
    QStringList execLines;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
        if (line.startsWith(QLatin1String("Exec="))) execLines << line;
    }
    // Exactly one Exec= line; a second one would also fail here.
    ASSERT_EQ(execLines.size(), 1);
    EXPECT_TRUE(execLines.front().contains(exe)) << execLines.front().toStdString();
}

// A program whose path holds '%' registers all but the desktop entry, which GLib-based desktops
// could not start, and says so in one line on standard error.
TEST(ProgramProcess, PathWithPercentSkipsTheEntryWithOneLine) {
    const TempDir dir;
    // A copy of the built program inside a folder named with '%'. The run must still exit 0, with
    // exactly one line on standard error, and still write the MIME package.
    const QString exe = QString::fromStdString(dir.File("100%/fantaro"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(exe).path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FANTARO_EXE_PATH), exe));
    QProcessEnvironment env = ScratchEnvironment(dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Outcome run = RunProgram(env, {QStringLiteral("-Register")}, exe);
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QLatin1String("fantaro: the desktop entry was not written: ")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("'%'"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File("data/applications/fantaro.desktop"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir.File("data/mime/packages/fantaro.xml"))));
}

// Installed: the system folders hold an entry that starts this executable. A start then
// writes nothing under the data home and takes away what a run from elsewhere wrote there.
TEST(ProgramProcess, InstalledCopyLeavesTheRegistrationToTheSystemFolders) {
    const TempDir dir;
    // The system entry names this executable by its canonical path. The data-home entry names
    // another path, and the MIME package beside it is what a run from elsewhere would have left.
    const std::string exe = QFileInfo(QStringLiteral(FANTARO_EXE_PATH)).canonicalFilePath().toStdString();
    Put(dir.File("system/applications/fantaro.desktop"), DesktopEntry(exe).value());
    Put(dir.File("data/applications/fantaro.desktop"), DesktopEntry("/elsewhere/fantaro").value());
    Put(dir.File("data/mime/packages/fantaro.xml"), MimePackageXml());

    QProcessEnvironment env = ScratchEnvironment(dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // XDG_DATA_DIRS points only at the scratch system folder, so the entry written above is the
    // only system registration the program can see.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(dir.File("system")));
    const Outcome run = RunProgram(env, {QStringLiteral("-Register")});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Nothing may remain under the data home: neither the stale entry and package written above
    // nor either icon.
    for (const char* rel : {"applications/fantaro.desktop", "mime/packages/fantaro.xml",
                            "icons/hicolor/scalable/apps/fantaro.svg",
                            "icons/hicolor/scalable/mimetypes/application-x-fantaro.svg"}) {
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File(std::string("data/") + rel)))) << rel;
    }
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir.File("system/applications/fantaro.desktop"))));
}

TEST(ProgramProcess, NoDisplayEndsWithOneLineOnStderr) {
    const TempDir dir;
    QProcessEnvironment env = ScratchEnvironment(dir);
    // With no display variables and no forced platform, Qt finds nothing to show a window on. The
    // program must end by itself with a nonzero code, one newline-terminated line on standard
    // error and nothing on standard output.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    const Outcome run = RunProgram(env, {});
    EXPECT_FALSE(run.crashed);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith('\n'));
    EXPECT_TRUE(run.out.isEmpty());
}

// Answered on standard output with no display and no window, as Linux programs do.
TEST(ProgramProcess, HelpAndVersionPrintAndEnd) {
    const TempDir dir;
    QProcessEnvironment env = ScratchEnvironment(dir);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    const struct {
        const char* arg;
        const char* starts;
    } cases[] = {{"--help", "Usage: fantaro "}, {"--version", "fantaro " FANTARO_VERSION_TEXT "\n"}};
    for (const auto& c : cases) {
        const Outcome run = RunProgram(env, {QString::fromLatin1(c.arg)});
        EXPECT_FALSE(run.crashed) << c.arg;
        EXPECT_EQ(run.exitCode, 0) << c.arg;
        EXPECT_TRUE(run.out.startsWith(QString::fromLatin1(c.starts))) << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    // Checked after both runs: neither switch may create the data folder, that is, register
    // anything.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File("data")))) << "registered on --help";
}

}  // namespace
}  // namespace fantaro
