// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace fantaro {
namespace {

using Cmd = CCommandLineInfo::ShellCommand;

// One row of the parse table: a label for failure messages, the argument list without the program
// name, and the expected command and file name.
struct ParseCase {
    const char* label;
    std::vector<std::string> args;
    Cmd command;
    std::string file;
};

TEST(CommandLine, CommandAndFileName) {
    // With no non-empty argument the command is FileNew. The first plain argument is the file and
    // makes it FileOpen. Switches take one or two dashes and match whole words in any case;
    // unknown ones and a lone dash are skipped. After "--" every argument is a file name. When
    // several switches appear, the last sets the command and the file is kept.
    const ParseCase cases[] = {
        {"nothing", {}, Cmd::FileNew, ""},
        {"one file", {"pic.png"}, Cmd::FileOpen, "pic.png"},
        {"absolute path is no switch", {"/home/a/pic.png"}, Cmd::FileOpen, "/home/a/pic.png"},
        {"first file wins", {"a.png", "b.png"}, Cmd::FileOpen, "a.png"},
        {"empty arguments skipped", {"", "a.png"}, Cmd::FileOpen, "a.png"},
        {"only empty", {""}, Cmd::FileNew, ""},
        {"unknown switch ignored", {"-zoom", "a.png"}, Cmd::FileOpen, "a.png"},
        {"no prefix matching", {"-ptx", "-Registered", "a.png"}, Cmd::FileOpen, "a.png"},
        {"lone dash ignored", {"-", "a.png"}, Cmd::FileOpen, "a.png"},
        {"double dash ends switches", {"--", "-odd.png"}, Cmd::FileOpen, "-odd.png"},
        {"double dash then switch word", {"--", "-p"}, Cmd::FileOpen, "-p"},
        {"print before file", {"-p", "a.png"}, Cmd::FilePrint, "a.png"},
        {"print after file, any case", {"a.png", "-P"}, Cmd::FilePrint, "a.png"},
        {"print without file", {"-p"}, Cmd::FilePrint, ""},
        {"dde", {"-dde"}, Cmd::FileDDE, ""},
        {"ddenoshow", {"--DdeNoShow"}, Cmd::FileDDENoShow, ""},
        {"register", {"-Register"}, Cmd::AppRegister, ""},
        {"regserver", {"--REGSERVER"}, Cmd::AppRegister, ""},
        {"unregister", {"-unregister"}, Cmd::AppUnregister, ""},
        {"unregserver keeps file", {"-Unregserver", "a.png"}, Cmd::AppUnregister, "a.png"},
        {"embedding", {"-Embedding"}, Cmd::FileNothing, ""},
        {"automation", {"-automation", "a.png"}, Cmd::FileNothing, "a.png"},
        {"last switch wins", {"-p", "a.png", "-Register"}, Cmd::AppRegister, "a.png"},
        {"switch-like bytes", {"-\xff\xfe", "\xff.png"}, Cmd::FileOpen, "\xff.png"},
    };
    // The label goes on both checks so a failing row names itself.
    for (const ParseCase& c : cases) {
        const CCommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.label;
        EXPECT_EQ(info.m_strFileName, c.file) << c.label;
    }
}

// After -pt the first plain argument is the file, wherever -pt stands, and the next three are
// printer, driver and port. A fourth is ignored, and missing ones stay empty.
TEST(CommandLine, PrintToTakesPrinterDriverPortAfterTheFile) {
    struct Case {
        std::vector<std::string> args;
        std::string file, printer, driver, port;
    } const cases[] = {
        {{"-pt", "a.png", "prn", "drv", "port"}, "a.png", "prn", "drv", "port"},
        {{"a.png", "-pt", "prn", "drv", "port", "extra"}, "a.png", "prn", "drv", "port"},
        {{"-pt", "a.png", "prn"}, "a.png", "prn", "", ""},
        // Only print-to collects printer fields; the other commands ignore later names.
        {{"-p", "a.png", "prn", "drv"}, "a.png", "", "", ""},
    };
    for (const Case& c : cases) {
        const CCommandLineInfo info = ParseCommandLine(c.args);
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_strPrinterName, c.printer);
        EXPECT_EQ(info.m_strDriverName, c.driver);
        EXPECT_EQ(info.m_strPortName, c.port);
    }
}

// Each PerUser spelling sets the per-user flag and still picks the plain register or unregister
// command. Plain -Register leaves the flag off.
TEST(CommandLine, FlagsOfRegistrationAndServerSwitches) {
    EXPECT_TRUE(ParseCommandLine({"-RegisterPerUser"}).m_bRegisterPerUser);
    EXPECT_TRUE(ParseCommandLine({"-regserverperuser"}).m_bRegisterPerUser);
    EXPECT_TRUE(ParseCommandLine({"-UnregisterPerUser"}).m_bRegisterPerUser);
    EXPECT_TRUE(ParseCommandLine({"-UnregserverPerUser"}).m_bRegisterPerUser);
    EXPECT_EQ(ParseCommandLine({"-RegserverPerUser"}).m_nShellCommand, Cmd::AppRegister);
    EXPECT_EQ(ParseCommandLine({"-UnregisterPerUser"}).m_nShellCommand, Cmd::AppUnregister);
    EXPECT_FALSE(ParseCommandLine({"-Register"}).m_bRegisterPerUser);

    // Embedding and Automation each raise only their own flag, and both give FileNothing in the
    // table above.
    const CCommandLineInfo embedded = ParseCommandLine({"-Embedding"});
    EXPECT_TRUE(embedded.m_bRunEmbedded);
    EXPECT_FALSE(embedded.m_bRunAutomated);
    const CCommandLineInfo automated = ParseCommandLine({"-Automation"});
    EXPECT_TRUE(automated.m_bRunAutomated);
    EXPECT_FALSE(automated.m_bRunEmbedded);
}

// The restart switch takes the following argument as its identifier only when that argument is not
// a switch. The next plain argument after it is the file.
TEST(CommandLine, RestartIdentifierIsTheNextArgumentUnlessASwitch) {
    const CCommandLineInfo withId = ParseCommandLine({"-RestartByRestartManager", "ID-7", "a.png"});
    EXPECT_EQ(withId.m_nShellCommand, Cmd::RestartByRestartManager);
    EXPECT_EQ(withId.m_strRestartIdentifier, "ID-7");
    EXPECT_EQ(withId.m_strFileName, "a.png");

    // Here -p is not swallowed as the identifier: it is parsed as a switch and sets the command.
    const CCommandLineInfo switchNext = ParseCommandLine({"-RestartByRestartManager", "-p", "a.png"});
    EXPECT_EQ(switchNext.m_strRestartIdentifier, "");
    EXPECT_EQ(switchNext.m_nShellCommand, Cmd::FilePrint);
    EXPECT_EQ(switchNext.m_strFileName, "a.png");

    // As the last argument the switch has nothing to take, so the identifier stays empty.
    const CCommandLineInfo last = ParseCommandLine({"a.png", "-restartbyrestartmanager"});
    EXPECT_EQ(last.m_strRestartIdentifier, "");
    EXPECT_EQ(last.m_strFileName, "a.png");
}

// Both print commands print with no window shown. DDE, embedding, automation and a restart without
// a file show a new document, while a restart with a file opens that file.
TEST(CommandLine, StartupActionForEachCommand) {
    struct Case {
        std::vector<std::string> args;
        StartupAction action;
    } const cases[] = {
        {{}, StartupAction::ShowNew},
        {{"a.png"}, StartupAction::OpenFile},
        {{"-p", "a.png"}, StartupAction::PrintHidden},
        {{"-pt", "a.png", "prn", "drv", "port"}, StartupAction::PrintHidden},
        {{"-dde"}, StartupAction::ShowNew},
        {{"-ddenoshow"}, StartupAction::ShowNew},
        {{"-Register"}, StartupAction::Register},
        {{"-UnregserverPerUser"}, StartupAction::Unregister},
        {{"-Embedding"}, StartupAction::ShowNew},
        {{"-Automation"}, StartupAction::ShowNew},
        {{"-RestartByRestartManager", "id"}, StartupAction::ShowNew},
        {{"-RestartByRestartManager", "id", "a.png"}, StartupAction::OpenFile},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(ChooseStartupAction(ParseCommandLine(c.args)), c.action) << label;
    }
}

// FindInfoRequest scans the raw arguments, not the parsed info. --help and --version match whole,
// in any case and with one or two dashes, and the first one found wins. Nothing after "--" counts.
TEST(CommandLine, HelpAndVersionAmongTheSwitches) {
    struct Case {
        std::vector<std::string> args;
        InfoRequest request;
    } const cases[] = {
        {{"--help"}, InfoRequest::Help},
        {{"-HELP", "a.png"}, InfoRequest::Help},
        {{"a.png", "--version"}, InfoRequest::Version},
        {{"--Version", "--help"}, InfoRequest::Version},
        {{"--", "--help"}, InfoRequest::None},  // a file named --help
        {{"--helpme", "-h", "-v", "help"}, InfoRequest::None},
        {{}, InfoRequest::None},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(FindInfoRequest(c.args), c.request) << label;
    }
}

}  // namespace
}  // namespace fantaro
