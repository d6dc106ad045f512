// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HelpFile.h"
#include "platform/CmdTarget.h"

namespace fantaro {

class CFantaroDoc;
class CMainFrame;
class CSingleDocTemplate;

// The application: start-up from the command line, the application's own commands, and the
// one document with its main window.
class CFantaroApp : public CCmdTarget {
public:
    struct Options {
        bool registerDesktop = true;  // tests turn the desktop registration off
        bool showWindow = true;
    };

    CFantaroApp();
    ~CFantaroApp() override;

    // Start-up. False when start-up ends here (a switch that does its work and leaves);
    // true: run the event loop.
    bool InitInstance(const std::vector<std::string>& args);
    bool InitInstance(const std::vector<std::string>& args, const Options& options);

    bool OnCmdMsg(unsigned id) override;
    void OnAppAbout();
    void OnHelpContents();
    void OnRegistryDelete();
    void OnFileNew();
    // The framework's opening of a file: command line, dropped files.
    void OpenDocumentFile(const std::string& path);

    [[nodiscard]] CFantaroDoc& Document() const { return *m_document; }
    [[nodiscard]] CMainFrame* MainFrame() const { return m_frame.get(); }

    // Shows the help document's URL in the desktop's viewer; false when it cannot. Starts as
    // the real call, so that tests can stand in for the desktop.
    std::function<bool(const QUrl& url)> openHelp = OpenWithDesktop;

private:
    void CreateFrame();

public:
    // Reads the picture named on the command line now if start-up still has it to do; start-up
    // does it by itself just after the window's first paint.
    void CompleteStartup();
    [[nodiscard]] bool StartupPending() const { return m_pendingOpen.has_value(); }

private:
    std::optional<std::string> m_pendingOpen;

    std::unique_ptr<CFantaroDoc> m_document;
    std::unique_ptr<CSingleDocTemplate> m_template;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace fantaro
