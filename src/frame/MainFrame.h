// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <memory>

#include "platform/CmdTarget.h"

class QAction;
class QLabel;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QToolBar;

namespace fantaro {

class CFantaroDoc;
class CFantaroView;
struct LoadReport;
class CSliderForm;
class CSliderView;
class CView;
class CViewHost;
class CDriftControls;
class CHistoryControls;

// The main window: menu, accelerators, a dockable toolbar, a status bar, and a splitter with
// the control panel (250 pixels) on the left and the canvas on the right. It owns both views
// and hands the panel its way to the canvas.
class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    // app receives the commands that nothing nearer handles.
    CMainFrame(CFantaroDoc& document, CCmdTarget& app);
    ~CMainFrame() override;

    // Routes a command: active view, its document, this frame, then the application.
    bool OnCommand(unsigned id);
    bool OnCmdMsg(unsigned id) override;

    [[nodiscard]] CView* ActiveView() const { return m_pActiveView; }
    [[nodiscard]] CSliderView& PanelView() const { return *m_sliderView; }
    [[nodiscard]] CFantaroView& CanvasView() const { return *m_canvasView; }
    [[nodiscard]] CViewHost* CanvasHost() const { return m_canvasHost; }
    // The keyboard goes to the panel's first slider, so its keys work at once.
    void FocusFirstControl();
    [[nodiscard]] CSliderForm* SliderForm() const { return m_sliderForm; }
    [[nodiscard]] QSplitter* Splitter() const { return m_splitter; }
    [[nodiscard]] QToolBar* ToolBar() const { return m_toolBar; }
    [[nodiscard]] QToolBar* AnimationToolBar() const { return m_animationBar; }
    // The animation menu's commands, their questions and the recording.
    [[nodiscard]] CDriftControls& Drift() const { return *m_drift; }
    // The history: its commands, the timeline and what it keeps.
    [[nodiscard]] CHistoryControls& HistoryBar() const { return *m_history; }
    // The status-bar pane that shows the pause and the recording; hidden while neither is on.
    [[nodiscard]] QLabel* DriftPane() const { return m_driftPane; }
    [[nodiscard]] QStatusBar* StatusBar() const { return m_statusBar; }
    // The one action of a command, shared by its menu item, keys and toolbar button.
    [[nodiscard]] QAction* CommandAction(unsigned id) const;
    [[nodiscard]] QLabel* MessageLabel() const { return m_messageLabel; }

    // Opens each dropped file in turn; set by the application.
    std::function<void(const std::string&)> openDroppedFile;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCreateClient();
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QToolBar* BuildToolBar(const QString& title, const QString& name, const unsigned* ids, size_t count);
    void CreateStatusBar();
    void UpdateTitle();
    void UpdateLockIndicators();
    void ShowLoadProblem(const LoadReport& report);
    void SetActiveView(CView* view);
    void SwitchPane();

    CFantaroDoc& m_document;
    CCmdTarget& m_app;
    std::unique_ptr<CSliderView> m_sliderView;
    std::unique_ptr<CFantaroView> m_canvasView;
    QSplitter* m_splitter = nullptr;
    CSliderForm* m_sliderForm = nullptr;
    QScrollArea* m_panelArea = nullptr;
    CViewHost* m_canvasHost = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_animationBar = nullptr;
    QLabel* m_driftPane = nullptr;
    QStatusBar* m_statusBar = nullptr;
    CView* m_pActiveView = nullptr;
    std::map<unsigned, QAction*> m_actions;
    QLabel* m_messageLabel = nullptr;
    std::array<QLabel*, 3> m_indicators{};
    // After the canvas, so that it ends first: it finishes a recording from the canvas.
    std::unique_ptr<CDriftControls> m_drift;
    // After the recording's controls: it wraps the canvas's calls they set, and goes first.
    std::unique_ptr<CHistoryControls> m_history;
};

}  // namespace fantaro
