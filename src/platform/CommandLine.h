// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace fantaro {

// What the command line asks the program to do at start-up.
//
// Grammar (arguments as the program receives them, without the program name):
//   - An argument that begins with "-" or "--" is a switch; the rest is its name, compared
//     without regard to ASCII case. "/" never marks a switch: on Linux it begins an absolute path.
//   - A bare "--" ends the switches: every later argument is taken as it is, so a file whose
//     name begins with "-" can still be named.
//   - Empty arguments name nothing and are skipped.
//   - The first argument that is not a switch is the file name. With "pt" the next three
//     non-switch arguments after the file name are the printer, driver and port; every other
//     non-switch argument is ignored.
//   - Switches, each setting the shell command (the last one wins):
//       p                        FilePrint: print the file name
//       pt                       FilePrintTo: print the file name to printer, driver, port
//       dde                      FileDDE
//       ddenoshow                FileDDENoShow
//       Register, Regserver      AppRegister     ("...PerUser" forms too: sets registerPerUser)
//       Unregister, Unregserver  AppUnregister   (likewise)
//       Embedding                FileNothing, runEmbedded
//       Automation               FileNothing, runAutomated
//       RestartByRestartManager  RestartByRestartManager; the argument right after it, unless
//                                it is a switch, is the restart identifier
//   - Unknown switches are ignored.
//   - With no switch that sets a command, a file name makes FileOpen; none makes FileNew.
class CCommandLineInfo {
public:
    enum class ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        FileDDENoShow,
        AppRegister,
        AppUnregister,
        FileNothing,
        RestartByRestartManager,
    };

    ShellCommand m_nShellCommand = ShellCommand::FileNew;
    std::string m_strFileName;
    // The fields below are read by nothing but the tests. They keep the grammar above whole:
    // a launcher may pass any of these switches, and each one's arguments must be taken
    // away rather than read as a file name.
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
    std::string m_strRestartIdentifier;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    bool m_bRegisterPerUser = false;
};

[[nodiscard]] CCommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

// What start-up does with a parsed command line.
enum class StartupAction {
    ShowNew,      // a new empty document in the shown main window
    OpenFile,     // open the file name, then show the main window
    PrintHidden,  // nothing is printed: start-up ends without showing anything (a launcher's
                  // "print" verb must not open a window)
    Register,     // register the document type, then end start-up
    Unregister,   // remove the registration, then end start-up
};

// FileNothing (Embedding, Automation) has no server to run here, and FileDDE no DDE, so they
// start like FileNew;
// RestartByRestartManager restores nothing, so it opens the file name if there is one.
[[nodiscard]] StartupAction ChooseStartupAction(const CCommandLineInfo& info);

// --help and --version, as Linux programs answer them: the first of the two among the switches
// (same grammar: one or two dashes, any case, not after a bare "--") wins, and the program
// prints and ends before anything else. No other switch is known here.
enum class InfoRequest { None, Help, Version };
[[nodiscard]] InfoRequest FindInfoRequest(const std::vector<std::string>& args);

// The version --version prints.
[[nodiscard]] const char* ProgramVersion();

}  // namespace fantaro
