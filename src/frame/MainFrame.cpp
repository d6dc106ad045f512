// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/MainFrame.h"

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/HistoryControls.h"
#include "frame/Wording.h"
#include "panel/SliderView.h"
#include "pixels/PixelBudget.h"
#include "panel/qt/SliderForm.h"
#include "platform/DocTemplate.h"
#include "platform/qt/LockKeys.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {

namespace {
constexpr int kPanelWidth = 250;
constexpr int kLockPollMs = 250;
}  // namespace

CMainFrame::CMainFrame(CFantaroDoc& document, CCmdTarget& app) : m_document(document), m_app(app) {
    setWindowIcon(QIcon(QStringLiteral(":/icons/fantaro.svg")));
    OnCreateClient();
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    m_drift = std::make_unique<CDriftControls>(*this, m_document, *m_canvasView, m_actions, *m_driftPane);
    m_history = std::make_unique<CHistoryControls>(*this, m_document, *m_canvasView, m_actions, *m_animationBar,
                                                   *m_statusBar);
    m_history->onChanged = [this] { m_drift->UpdateCommands(); };
    // In the idle text's place, as a load's problem: a temporary message would be gone at the
    // first menu prompt.
    m_drift->say = [this](const QString& text) {
        if (m_messageLabel != nullptr) m_messageLabel->setText(text);
    };
    // Space pauses, except on a focused button, which it presses.
    for (QAbstractButton* button : m_sliderForm->findChildren<QAbstractButton*>()) button->installEventFilter(m_drift.get());
    setAcceptDrops(true);
    resize(1100, 760);
    m_document.onTitleChanged = [this] { UpdateTitle(); };
    UpdateTitle();
    // Said where a user who set it looks; the budget goes on without it.
    if (const std::string bad = MaxPixelsVariableProblem(); !bad.empty()) {
        std::fprintf(stderr, "fantaro: %s; the default limit applies\n", bad.c_str());
    }
}

CMainFrame::~CMainFrame() {
    m_document.onTitleChanged = nullptr;
    m_canvasView->onLoaded = nullptr;
    m_canvasView->onFailed = nullptr;
    m_history.reset();
    m_drift.reset();
    // The pane widgets go first: the canvas's host tells its view that the window is gone.
    delete m_splitter;
    m_splitter = nullptr;
    m_document.RemoveView(m_sliderView.get());
    m_document.RemoveView(m_canvasView.get());
}

void CMainFrame::OnCreateClient() {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(true);

    // Looked up on every message, as the panel requires: null once the canvas is gone.
    m_sliderView = std::make_unique<CSliderView>([this] { return m_canvasView.get(); });
    m_canvasView = std::make_unique<CFantaroView>();
    // The panel is the first view of the document, the canvas the second.
    m_document.AddView(m_sliderView.get());
    m_document.AddView(m_canvasView.get());

    m_sliderForm = new CSliderForm(*m_sliderView);
    m_panelArea = new QScrollArea(m_splitter);
    m_panelArea->setObjectName(QStringLiteral("panel"));
    m_panelArea->setFrameShape(QFrame::NoFrame);
    m_panelArea->setWidget(m_sliderForm);
    m_panelArea->setWidgetResizable(false);
    m_panelArea->setMinimumWidth(0);
    // The scroll area and the canvas are no Tab stops: neither could show the focus, and F6
    // reaches the canvas. A click still focuses the canvas.
    m_panelArea->setFocusPolicy(Qt::NoFocus);

    m_canvasHost = new CViewHost(m_canvasView.get(), m_splitter);
    m_canvasHost->setObjectName(QStringLiteral("canvas"));
    m_canvasHost->setFocusPolicy(Qt::ClickFocus);

    m_splitter->addWidget(m_panelArea);
    m_splitter->addWidget(m_canvasHost);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kPanelWidth, 500});
    setCentralWidget(m_splitter);

    m_canvasView->onLoaded = [this](const LoadReport& report) { ShowLoadProblem(report); };
    // Called from inside the canvas: a label's text only, nothing that runs an event loop.
    m_canvasView->onFailed = [this](const CFantaroView::Failure& failure) {
        if (m_messageLabel == nullptr) return;
        m_messageLabel->setText(QString::fromUtf8(failure.outOfMemory ? kWorkOutOfMemory : kWorkFailed));
    };

    connect(m_canvasHost, &CViewHost::activated, this, [this] { SetActiveView(m_canvasView.get()); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && m_panelArea->isAncestorOf(now)) SetActiveView(m_sliderView.get());
    });
    // With no active view yet, the first pane is the active one.
    SetActiveView(m_sliderView.get());
}

void CMainFrame::CreateActions() {
    for (const CommandDef& command : kCommands) {
        auto* action = new QAction(this);
        if (command.text != nullptr) action->setText(QString::fromUtf8(command.text));
        QList<QKeySequence> keys;
        for (const char* k : command.keys) {
            if (k != nullptr) keys << QKeySequence(QString::fromLatin1(k));
        }
        // The menu shows the first key; every key works from either pane while the window is active.
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        if (command.prompt != nullptr) action->setStatusTip(QString::fromUtf8(command.prompt));
        if (command.tooltip != nullptr) action->setToolTip(QString::fromUtf8(command.tooltip));
        if (command.toolbarLabel != nullptr) action->setIconText(QString::fromUtf8(command.toolbarLabel));
        const unsigned id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        addAction(action);  // keys-only commands live on the window itself
        m_actions[id] = action;
    }
    for (unsigned id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_ANIM_BAR}) {
        m_actions[id]->setCheckable(true);
        m_actions[id]->setChecked(true);
    }
}

void CMainFrame::CreateMenus() {
    for (const MenuPopup& popup : kMenu) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.text));
        for (int i = 0; i < popup.Count(); ++i) {
            const unsigned id = popup.items[static_cast<size_t>(i)];
            if (id == 0) {
                menu->addSeparator();
            } else {
                menu->addAction(m_actions[id]);
            }
        }
    }
}

void CMainFrame::CreateToolBar() {
    m_toolBar = BuildToolBar(QStringLiteral("Toolbar"), QStringLiteral("toolbar"), kToolbar.data(), kToolbar.size());
    // The View item shows the toolbar's own state, however the toolbar was shown or closed.
    connect(m_toolBar->toggleViewAction(), &QAction::toggled, m_actions[ID_VIEW_TOOLBAR], &QAction::setChecked);
    // A row of its own: the main toolbar's row stays as it was, and hiding either bar gives the
    // canvas its height back.
    addToolBarBreak(Qt::TopToolBarArea);
    m_animationBar = BuildToolBar(QString::fromUtf8("アニメーション"), QStringLiteral("animationToolbar"),
                                  kAnimationToolbar.data(), kAnimationToolbar.size());
    connect(m_animationBar->toggleViewAction(), &QAction::toggled, m_actions[ID_VIEW_ANIM_BAR], &QAction::setChecked);
}

QToolBar* CMainFrame::BuildToolBar(const QString& title, const QString& name, const unsigned* ids, size_t count) {
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(name);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    std::vector<QAction*> buttons;
    for (size_t i = 0; i < count; ++i) {
        const unsigned id = ids[i];
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* action = m_actions[id];
        bar->addAction(action);
        buttons.push_back(action);
        // The icon goes on the button, not the action: an icon on the action would widen the
        // menus by an icon column even where it is hidden there. The button takes everything
        // else from the action whenever it changes, so the icon is put back each time.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        const CommandDef* command = FindCommand(id);
        if (button != nullptr && command != nullptr && command->icon != nullptr) {
            const QIcon icon(QString::fromUtf8(command->icon));
            button->setIcon(icon);
            connect(action, &QAction::changed, button, [button, icon] { button->setIcon(icon); });
        }
    }
    addToolBar(Qt::TopToolBarArea, bar);

    // All buttons take the size of the largest, so the labels line up as one row of equals.
    QSize size;
    for (QAction* action : buttons) {
        if (QWidget* w = bar->widgetForAction(action)) size = size.expandedTo(w->sizeHint());
    }
    for (QAction* action : buttons) {
        if (QWidget* w = bar->widgetForAction(action)) w->setFixedSize(size);
    }
    return bar;
}

void CMainFrame::CreateStatusBar() {
    m_statusBar = statusBar();
    m_statusBar->setObjectName(QStringLiteral("statusbar"));
    // The idle text sits under the temporary messages, so it shows whenever no prompt does.
    m_messageLabel = new QLabel(QString::fromUtf8(kIdleMessage), m_statusBar);
    m_statusBar->addWidget(m_messageLabel, 1);
    m_driftPane = new QLabel(m_statusBar);
    m_driftPane->setObjectName(QStringLiteral("driftPane"));
    m_driftPane->setFrameShape(QFrame::Panel);
    m_driftPane->setFrameShadow(QFrame::Sunken);
    m_statusBar->addPermanentWidget(m_driftPane);
    m_driftPane->hide();
    const char* texts[] = {"CAP", "NUM", "SCRL"};
    for (size_t i = 0; i < m_indicators.size(); ++i) {
        auto* label = new QLabel(m_statusBar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromLatin1(texts[i])) + 12);
        label->setProperty("indicatorText", QString::fromLatin1(texts[i]));
        m_statusBar->addPermanentWidget(label);
        m_indicators[i] = label;
    }
    // Only X11 tells us the lock states; elsewhere the panes stay blank rather than lie.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
        timer->start(kLockPollMs);
        UpdateLockIndicators();
    }
}

// The canvas stays empty as for any unreadable file; the reason takes the idle text's place
// until the next load (a temporary message would vanish at the first menu prompt, and one set
// before the window is shown does not hide the idle text).
void CMainFrame::ShowLoadProblem(const LoadReport& report) {
    if (m_messageLabel == nullptr) return;
    m_messageLabel->setText(LoadWords(report));
}

void CMainFrame::UpdateLockIndicators() {
    const LockKeyState state = QueryLockKeys();
    const bool on[] = {state.known && state.caps, state.known && state.num, state.known && state.scroll};
    for (size_t i = 0; i < m_indicators.size(); ++i) {
        const QString text = on[i] ? m_indicators[i]->property("indicatorText").toString() : QString();
        if (m_indicators[i]->text() != text) m_indicators[i]->setText(text);
    }
}

QAction* CMainFrame::CommandAction(unsigned id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

bool CMainFrame::OnCommand(unsigned id) {
    return RouteCommand(id, {m_pActiveView, &m_document, this, &m_app});
}

bool CMainFrame::OnCmdMsg(unsigned id) {
    switch (id) {
        // The items' checked state follows the bars' own (CreateToolBar), and only that.
        case ID_VIEW_TOOLBAR: m_toolBar->toggleViewAction()->trigger(); return true;
        case ID_VIEW_ANIM_BAR: m_animationBar->toggleViewAction()->trigger(); return true;
        case ID_VIEW_STATUS_BAR:
            m_statusBar->setVisible(!m_statusBar->isVisible());
            m_actions[ID_VIEW_STATUS_BAR]->setChecked(m_statusBar->isVisible());
            return true;
        case ID_NEXT_PANE:
        case ID_PREV_PANE:
            // Two panes: forwards and backwards reach the same one.
            SwitchPane();
            return true;
        case ID_EDIT_UNDO:
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_EDIT_PASTE:
            return true;  // nothing to edit: the keys do nothing
        default:
            return m_drift->OnCommand(id) || m_history->OnCommand(id);
    }
}

void CMainFrame::SetActiveView(CView* view) { m_pActiveView = view; }

void CMainFrame::FocusFirstControl() {
    SetActiveView(m_sliderView.get());
    m_sliderForm->Slider(0)->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::SwitchPane() {
    if (m_pActiveView == m_canvasView.get()) {
        SetActiveView(m_sliderView.get());
        m_sliderForm->Slider(0)->setFocus(Qt::TabFocusReason);
    } else {
        SetActiveView(m_canvasView.get());
        m_canvasHost->setFocus(Qt::TabFocusReason);
    }
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(QString::fromStdString(ComposeTitle(m_document.GetTitle(), kFrameTitle)));
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Quitting finishes the recordings properly, or drops them if the user says so.
    m_drift->WaitForFinishing();
    QMainWindow::closeEvent(event);
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // One after the other: the last one stays on the canvas.
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && openDroppedFile) openDroppedFile(QFile::encodeName(url.toLocalFile()).toStdString());
    }
}

}  // namespace fantaro
