// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

#include <cstddef>

namespace fantaro {
namespace {

using Cmd = CCommandLineInfo::ShellCommand;

// Folds only ASCII A to Z; other bytes compare as they are. Both strings must end together: "P"
// matches "p", but "pt" does not match "p".
[[nodiscard]] bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// A lone "-" is a switch too; its name is empty, matches nothing and is ignored.
[[nodiscard]] bool IsSwitch(const std::string& arg) { return !arg.empty() && arg[0] == '-'; }

// Strips two dashes when the second character is also a dash, otherwise one: "--help" and "-help"
// both give "help", "---x" gives "-x".
[[nodiscard]] std::string SwitchName(const std::string& arg) {
    const std::size_t dashes = (arg.size() >= 2 && arg[1] == '-') ? 2 : 1;
    return arg.substr(dashes);
}

// Applies one switch; returns true when the next argument is the restart identifier.
bool ApplySwitch(const std::string& name, CCommandLineInfo& info) {
    // Names are tried in turn; an unknown name changes nothing and returns false.
    if (EqualsNoCase(name, "p")) {
        info.m_nShellCommand = Cmd::FilePrint;
    } else if (EqualsNoCase(name, "pt")) {
        info.m_nShellCommand = Cmd::FilePrintTo;
    } else if (EqualsNoCase(name, "dde")) {
        info.m_nShellCommand = Cmd::FileDDE;
    } else if (EqualsNoCase(name, "ddenoshow")) {
        info.m_nShellCommand = Cmd::FileDDENoShow;
    } else if (EqualsNoCase(name, "Register") || EqualsNoCase(name, "Regserver")) {
        info.m_nShellCommand = Cmd::AppRegister;
    } else if (EqualsNoCase(name, "RegisterPerUser") || EqualsNoCase(name, "RegserverPerUser")) {
        info.m_nShellCommand = Cmd::AppRegister;
        info.m_bRegisterPerUser = true;
    } else if (EqualsNoCase(name, "Unregister") || EqualsNoCase(name, "Unregserver")) {
        info.m_nShellCommand = Cmd::AppUnregister;
    } else if (EqualsNoCase(name, "UnregisterPerUser") ||
               EqualsNoCase(name, "UnregserverPerUser")) {
        info.m_nShellCommand = Cmd::AppUnregister;
        info.m_bRegisterPerUser = true;
    } else if (EqualsNoCase(name, "Embedding")) {
        info.m_nShellCommand = Cmd::FileNothing;
        info.m_bRunEmbedded = true;
    } else if (EqualsNoCase(name, "Automation")) {
        info.m_nShellCommand = Cmd::FileNothing;
        info.m_bRunAutomated = true;
    } else if (EqualsNoCase(name, "RestartByRestartManager")) {
        // The only switch returning true, so ParseCommandLine takes the next argument as its
        // identifier.
        info.m_nShellCommand = Cmd::RestartByRestartManager;
        return true;
    }
    return false;
}

void ApplyPlain(const std::string& arg, CCommandLineInfo& info, bool& haveFile) {
    if (!haveFile) {
        info.m_strFileName = arg;
        haveFile = true;
        return;
    }
    // The command is read when each argument arrives, so printer, driver and port must come after
    // "pt": in "a b -pt c", "b" is dropped and "c" becomes the printer.
    if (info.m_nShellCommand != Cmd::FilePrintTo) return;
    if (info.m_strPrinterName.empty()) {
        info.m_strPrinterName = arg;
    } else if (info.m_strDriverName.empty()) {
        info.m_strDriverName = arg;
    } else if (info.m_strPortName.empty()) {
        // Once all three are filled, further plain arguments are dropped.
        info.m_strPortName = arg;
    }
}

}  // namespace

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args) {
    CCommandLineInfo info;
    bool haveFile = false;
    bool switchesEnded = false;
    bool expectRestartId = false;
    for (const std::string& arg : args) {
        if (arg.empty()) continue;
        // Only the first "--" ends switches; a later "--" is a plain argument, for instance a file
        // name.
        if (!switchesEnded && arg == "--") {
            switchesEnded = true;
            // A restart identifier still awaited is given up, so the argument after "--" is read
            // as a plain one.
            expectRestartId = false;
            continue;
        }
        const bool isSwitch = !switchesEnded && IsSwitch(arg);
        if (expectRestartId) {
            expectRestartId = false;
            // When a switch follows RestartByRestartManager, no identifier is taken and the switch
            // is applied as usual.
            if (!isSwitch) {
                info.m_strRestartIdentifier = arg;
                continue;
            }
        }
        if (isSwitch) {
            expectRestartId = ApplySwitch(SwitchName(arg), info);
        } else {
            ApplyPlain(arg, info, haveFile);
        }
    }
    // FileNew is only the default, so any command-setting switch wins: "-p doc" stays FilePrint.
    if (info.m_nShellCommand == Cmd::FileNew && haveFile) info.m_nShellCommand = Cmd::FileOpen;
    return info;
}

StartupAction ChooseStartupAction(const CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case Cmd::FileNew:
        case Cmd::FileNothing:
            return StartupAction::ShowNew;
        case Cmd::FileOpen:
            return StartupAction::OpenFile;
        case Cmd::FilePrint:
        case Cmd::FilePrintTo:
            return StartupAction::PrintHidden;
        case Cmd::FileDDE:
        case Cmd::FileDDENoShow:
            return StartupAction::ShowNew;  // no DDE on this platform
        case Cmd::AppRegister:
            return StartupAction::Register;
        case Cmd::AppUnregister:
            return StartupAction::Unregister;
        case Cmd::RestartByRestartManager:
            // With no file name, "-RestartByRestartManager id" starts like a plain launch.
            return info.m_strFileName.empty() ? StartupAction::ShowNew : StartupAction::OpenFile;
    }
    // Reached only for a value outside the enum's list.
    return StartupAction::ShowNew;
}

// Scans in order, so "-version -help" gives Version; a bare "--" stops the scan.
InfoRequest FindInfoRequest(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (!IsSwitch(arg)) continue;
        const std::string name = SwitchName(arg);
        if (EqualsNoCase(name, "help")) return InfoRequest::Help;
        if (EqualsNoCase(name, "version")) return InfoRequest::Version;
    }
    return InfoRequest::None;
}

const char* ProgramVersion() { return FANTARO_VERSION; }

}  // namespace fantaro
