#include "frame/MainFrame.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollArea>
#include <QApplication>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/Resource.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "panel/SliderView.h"
#include "panel/qt/SliderForm.h"
#include "platform/DocTemplate.h"
#include "platform/qt/Framework.h"
#include "platform/qt/LockKeys.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {

namespace {
constexpr int kPanelWidth = 250;
constexpr int kLockPollMs = 250;

CFantaroView* LookUpCanvas() {
    auto* frame = qobject_cast<CMainFrame*>(AfxGetMainWnd());
    return frame != nullptr ? frame->m_pCanvasView : nullptr;
}
}  // namespace

CMainFrame::CMainFrame(CFantaroDoc& document, CCmdTarget& app) : m_document(document), m_app(app) {
    setWindowIcon(QIcon(QStringLiteral(":/icons/fantaro.svg")));
    OnCreateClient();
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();
    setAcceptDrops(true);
    resize(1100, 760);
    m_document.onTitleChanged = [this] { UpdateTitle(); };
    UpdateTitle();
}

CMainFrame::~CMainFrame() {
    m_document.onTitleChanged = nullptr;
    // The pane widgets go first: the canvas's host tells its view that the window is gone.
    delete m_wndSplitter;
    m_wndSplitter = nullptr;
    m_document.RemoveView(m_sliderView.get());
    m_document.RemoveView(m_canvasView.get());
}

void CMainFrame::OnCreateClient() {
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndSplitter->setObjectName(QStringLiteral("splitter"));
    m_wndSplitter->setChildrenCollapsible(true);

    m_sliderView = std::make_unique<CSliderView>(&LookUpCanvas);
    m_canvasView = std::make_unique<CFantaroView>();
    // The panel is the first view of the document, the canvas the second.
    m_document.AddView(m_sliderView.get());
    m_document.AddView(m_canvasView.get());

    m_sliderForm = new CSliderForm(*m_sliderView);
    m_panelArea = new QScrollArea(m_wndSplitter);
    m_panelArea->setObjectName(QStringLiteral("panel"));
    m_panelArea->setFrameShape(QFrame::NoFrame);
    m_panelArea->setWidget(m_sliderForm);
    m_panelArea->setWidgetResizable(false);
    m_panelArea->setMinimumWidth(0);

    m_canvasHost = new CViewHost(m_canvasView.get(), m_wndSplitter);
    m_canvasHost->setObjectName(QStringLiteral("canvas"));

    m_wndSplitter->addWidget(m_panelArea);
    m_wndSplitter->addWidget(m_canvasHost);
    m_wndSplitter->setStretchFactor(0, 0);
    m_wndSplitter->setStretchFactor(1, 1);
    m_wndSplitter->setSizes({kPanelWidth, 500});
    setCentralWidget(m_wndSplitter);

    m_pSliderView = m_sliderView.get();
    m_pCanvasView = m_canvasView.get();
    m_canvasView->onLoaded = [this](const LoadReport& report) { ShowLoadProblem(report); };

    connect(m_canvasHost, &CViewHost::activated, this, [this] { SetActiveView(m_pCanvasView); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && m_panelArea->isAncestorOf(now)) SetActiveView(m_pSliderView);
    });
    // With no active view yet, the first pane is the active one.
    SetActiveView(m_pSliderView);
}

void CMainFrame::CreateActions() {
    for (const MenuPopup& popup : kMenu) {
        for (int i = 0; i < popup.count; ++i) {
            const MenuItem& item = popup.items[static_cast<size_t>(i)];
            if (item.id == 0) continue;
            auto* action = new QAction(QString::fromUtf8(item.text), this);
            if (const CommandString* s = FindCommandString(item.id)) action->setStatusTip(QString::fromUtf8(s->prompt));
            const unsigned id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            m_menuActions[id] = action;
        }
    }
    for (unsigned id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        m_menuActions[id]->setCheckable(true);
        m_menuActions[id]->setChecked(true);
    }
}

void CMainFrame::CreateMenus() {
    for (const MenuPopup& popup : kMenu) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.text));
        for (int i = 0; i < popup.count; ++i) {
            const MenuItem& item = popup.items[static_cast<size_t>(i)];
            if (item.id == 0) {
                menu->addSeparator();
            } else {
                menu->addAction(m_menuActions[item.id]);
            }
        }
    }
}

void CMainFrame::CreateToolBar() {
    m_wndToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_wndToolBar->setIconSize(QSize(16, 16));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    for (const ToolbarItem& item : kToolbar) {
        if (item.id == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        auto* action = new QAction(QIcon(QString::fromUtf8(item.icon)), QString::fromUtf8(item.label), this);
        if (const CommandString* s = FindCommandString(item.id)) {
            action->setStatusTip(QString::fromUtf8(s->prompt));
            action->setToolTip(QString::fromUtf8(s->tooltip));
        }
        const unsigned id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_wndToolBar->addAction(action);
        m_toolbarActions[id] = action;
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    // All buttons take the size of the largest, so the labels line up as one row of equals.
    QSize size;
    for (const auto& [id, action] : m_toolbarActions) {
        if (QWidget* w = m_wndToolBar->widgetForAction(action)) size = size.expandedTo(w->sizeHint());
    }
    for (const auto& [id, action] : m_toolbarActions) {
        if (QWidget* w = m_wndToolBar->widgetForAction(action)) w->setFixedSize(size);
    }
    connect(m_wndToolBar, &QToolBar::visibilityChanged, this,
            [this](bool visible) { m_menuActions[ID_VIEW_TOOLBAR]->setChecked(visible); });
}

void CMainFrame::CreateStatusBar() {
    m_wndStatusBar = statusBar();
    m_wndStatusBar->setObjectName(QStringLiteral("statusbar"));
    // The idle text sits under the temporary messages, so it shows whenever no prompt does.
    m_messageLabel = new QLabel(QString::fromUtf8(kIdleMessage), m_wndStatusBar);
    m_wndStatusBar->addWidget(m_messageLabel, 1);
    const char* texts[] = {"CAP", "NUM", "SCRL"};
    for (size_t i = 0; i < m_indicators.size(); ++i) {
        auto* label = new QLabel(m_wndStatusBar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromLatin1(texts[i])) + 12);
        label->setProperty("indicatorText", QString::fromLatin1(texts[i]));
        m_wndStatusBar->addPermanentWidget(label);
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
    QString text = QString::fromUtf8(kIdleMessage);
    if (report.problem == LoadProblem::TooLarge) {
        text = QString::fromUtf8(kPictureTooLarge).arg(report.width).arg(report.height).arg(report.limit);
    } else if (report.problem == LoadProblem::OutOfMemory) {
        text = QString::fromUtf8(kPictureOutOfMemory);
    }
    m_messageLabel->setText(text);
}

void CMainFrame::UpdateLockIndicators() {
    const LockKeyState state = QueryLockKeys();
    const bool on[] = {state.known && state.caps, state.known && state.num, state.known && state.scroll};
    for (size_t i = 0; i < m_indicators.size(); ++i) {
        const QString text = on[i] ? m_indicators[i]->property("indicatorText").toString() : QString();
        if (m_indicators[i]->text() != text) m_indicators[i]->setText(text);
    }
}

void CMainFrame::CreateAccelerators() {
    for (const Accelerator& acc : kAccelerators) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(acc.keys)), this);
        shortcut->setContext(Qt::WindowShortcut);
        const unsigned id = acc.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }
}

QAction* CMainFrame::MenuAction(unsigned id) const {
    auto it = m_menuActions.find(id);
    return it == m_menuActions.end() ? nullptr : it->second;
}

QAction* CMainFrame::ToolbarAction(unsigned id) const {
    auto it = m_toolbarActions.find(id);
    return it == m_toolbarActions.end() ? nullptr : it->second;
}

bool CMainFrame::OnCommand(unsigned id) {
    return RouteCommand(id, {m_pActiveView, &m_document, this, &m_app});
}

bool CMainFrame::OnCmdMsg(unsigned id) {
    switch (id) {
        case ID_VIEW_TOOLBAR:
            m_wndToolBar->setVisible(!m_wndToolBar->isVisible());
            m_menuActions[ID_VIEW_TOOLBAR]->setChecked(m_wndToolBar->isVisible());
            return true;
        case ID_VIEW_STATUS_BAR:
            m_wndStatusBar->setVisible(!m_wndStatusBar->isVisible());
            m_menuActions[ID_VIEW_STATUS_BAR]->setChecked(m_wndStatusBar->isVisible());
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
            return false;
    }
}

void CMainFrame::SetActiveView(CView* view) { m_pActiveView = view; }

void CMainFrame::SwitchPane() {
    if (m_pActiveView == m_pCanvasView) {
        SetActiveView(m_pSliderView);
        m_sliderForm->Slider(0)->setFocus(Qt::TabFocusReason);
    } else {
        SetActiveView(m_pCanvasView);
        m_canvasHost->setFocus(Qt::TabFocusReason);
    }
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(QString::fromStdString(ComposeTitle(m_document.GetTitle(), kFrameTitle)));
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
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
