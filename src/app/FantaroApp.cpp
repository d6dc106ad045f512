// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FantaroApp.h"

#include <QFile>
#include <QMessageBox>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <functional>

#include "app/AboutDlg.h"
#include "app/DesktopIntegration.h"
#include "app/HelpFile.h"
#include "app/QtTranslations.h"
#include "app/Resource.h"
#include "canvas/DocumentFile.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FolderMemory.h"
#include "frame/MainFrame.h"
#include "frame/HistoryControls.h"
#include "canvas/HistoryFile.h"
#include "platform/CommandLine.h"
#include "platform/DocTemplate.h"
#include "platform/FileName.h"
#include "app/InstalledCopy.h"
#include "platform/qt/Framework.h"
#include "platform/qt/ViewHost.h"

// Resources of a static library must be pulled in by name.
static void InitResources() {
    Q_INIT_RESOURCE(fantaro);
    Q_INIT_RESOURCE(toolbar);
}

namespace fantaro {

namespace {

std::string ReadResource(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

QString FileNameOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(BaseNameOf(path)));
}

// Calls done once the window has been put on screen and painted, or after a second at most
// (a window that starts minimised is never exposed).
void AfterFirstExpose(QWidget* window, const std::function<void()>& done) {
    class Watch : public QObject {
    public:
        Watch(QWindow* handle, std::function<void()> done) : QObject(handle), m_done(std::move(done)) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* handle = static_cast<QWindow*>(watched);
            if (event->type() == QEvent::Expose && handle->isExposed()) {
                // After this event: the expose paints the window and flushes it first.
                QTimer::singleShot(0, parent(), m_done);
                deleteLater();
                handle->removeEventFilter(this);
            }
            return false;
        }

    private:
        std::function<void()> m_done;
    };
    QTimer::singleShot(1000, window, done);
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || handle->isExposed()) {
        QTimer::singleShot(0, window, done);
        return;
    }
    handle->installEventFilter(new Watch(handle, done));
}

DesktopIcons Icons() {
    return DesktopIcons{ReadResource(":/icons/fantaro.svg"), ReadResource(":/icons/fantaro-document.svg")};
}

// Writes the desktop registration of the document type for the running executable. An
// installed copy has its registration in the system folders already: a per-user one would
// shadow it and outlive the package, so what earlier starts wrote is taken away instead.
void RegisterDocumentType() {
    const std::string dataHome = ResolveDataHome();
    if (dataHome.empty()) return;
    const std::string exe = ExecutablePath();
    const DesktopStatus status = InstalledEntryIsCurrent(exe, SystemDataDirs())
                                     ? RemoveOwnRegistration(dataHome, Icons())
                                     : RegisterDesktop(dataHome, exe, Icons());
    // Outside the window: the user's session log or terminal is where this can be seen.
    if (!status.entryProblem.empty()) {
        std::fprintf(stderr, "fantaro: the desktop entry was not written: %s\n", status.entryProblem.c_str());
    }
    RefreshCaches(dataHome, status);
}

}  // namespace

CFantaroApp::CFantaroApp() { InitResources(); }

CFantaroApp::~CFantaroApp() {
    if (AfxGetMainWnd() == m_frame.get()) AfxSetMainWnd(nullptr);
    m_frame.reset();
}

bool CFantaroApp::InitInstance(const std::vector<std::string>& args) { return InitInstance(args, Options{}); }

bool CFantaroApp::InitInstance(const std::vector<std::string>& args, const Options& options) {
    const CCommandLineInfo info = ParseCommandLine(args);
    // Every start writes the registration, even one that goes on to remove it.
    if (options.registerDesktop) RegisterDocumentType();

    switch (ChooseStartupAction(info)) {
        case StartupAction::Register:
            return false;
        case StartupAction::Unregister: {
            const std::string dataHome = ResolveDataHome();
            if (options.registerDesktop && !dataHome.empty()) RefreshCaches(dataHome, UnregisterDesktop(dataHome));
            return false;
        }
        case StartupAction::PrintHidden:
            // Nothing prints here: the request opens nothing visible and start-up ends.
            return false;
        case StartupAction::OpenFile:
            CreateFrame();
            if (options.showWindow) {
                // Up at once: the window is shown and painted, blank, before the picture is read.
                m_pendingOpen = info.m_strFileName;
                m_frame->CanvasHost()->SetBlank(true);
            } else {
                OpenDocumentFile(info.m_strFileName);
            }
            break;
        case StartupAction::ShowNew:
            CreateFrame();
            OnFileNew();
            break;
    }
    if (options.showWindow) {
        m_frame->FocusFirstControl();
        m_frame->show();
        m_frame->repaint();
        if (m_pendingOpen) AfterFirstExpose(m_frame.get(), [this] { CompleteStartup(); });
    }
    return true;
}

void CFantaroApp::CompleteStartup() {
    if (!m_pendingOpen || !m_frame) return;
    const std::string path = std::move(*m_pendingOpen);
    m_pendingOpen.reset();
    m_frame->CanvasHost()->SetBlank(false);
    OpenDocumentFile(path);
}

void CFantaroApp::CreateFrame() {
    InstallQtTranslations();
    m_document = std::make_unique<CFantaroDoc>();
    m_template = std::make_unique<CSingleDocTemplate>(*m_document, kUntitled);
    m_frame = std::make_unique<CMainFrame>(*m_document, *this);
    AfxSetMainWnd(m_frame.get());
    CMainFrame* frame = m_frame.get();
    m_document->m_showOpenDialog = [frame](const OpenDialogRequest& request) {
        return ShowOpenDialog(frame, request);
    };
    m_document->m_promptSaveAs = [this, frame](const std::string& suggested) {
        const SaveDialogRequest request{suggested, m_document->Folders().Current(), kDocumentFilesFilter,
                                        std::string(kDocumentExtension + 1)};
        return ShowSaveDocumentDialog(frame, request);
    };
    m_document->m_confirmReplace = [frame](const std::string& path) {
        const QString text = QString::fromUtf8(kSaveReplaceQuestion).arg(FileNameOf(path));
        return QMessageBox::question(frame, QString::fromUtf8(kAppName), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    m_document->m_reportSaveProblem = [frame](const std::string& path, CFantaroDoc::SaveProblem problem) {
        const char* text = problem == CFantaroDoc::SaveProblem::NotAnEmptyDocument ? kSaveRefused : kSaveFailed;
        QMessageBox::warning(frame, QString::fromUtf8(kAppName), QString::fromUtf8(text).arg(FileNameOf(path)));
    };
    m_template->activateFrame = [frame] {
        frame->raise();
        frame->activateWindow();
    };
    frame->openDroppedFile = [this](const std::string& path) { OpenDocumentFile(path); };
}

bool CFantaroApp::OnCmdMsg(unsigned id) {
    switch (id) {
        case ID_APP_ABOUT: OnAppAbout(); return true;
        case ID_FILE_NEW: OnFileNew(); return true;
        case ID_REGISTRY_DELETE: OnRegistryDelete(); return true;
        case ID_HELP_CONTENTS: OnHelpContents(); return true;
        case ID_APP_EXIT:
            if (m_frame) m_frame->close();
            return true;
        default: return false;
    }
}

void CFantaroApp::OnAppAbout() {
    CAboutDlg dlg(m_frame.get());
    dlg.exec();
}

void CFantaroApp::OnHelpContents() {
    // Also puts File > Open's folder back to the executable's.
    if (!m_document) return;
    const std::vector<std::string> candidates = HelpCandidates(m_document->Folders().ResetToExecutableFolder());
    const std::string path = FirstExistingFile(candidates);
    QString problem;
    if (path.empty()) {
        QStringList looked;
        for (const std::string& candidate : candidates) looked << QFile::decodeName(candidate.c_str());
        problem = QString::fromUtf8(kHelpMissing).arg(looked.join(QStringLiteral("、")));
    } else if (!openHelp(QUrl::fromLocalFile(QFile::decodeName(path.c_str())))) {
        // Handed over as a file URL, never through a shell; without a viewer the user can still
        // open the file by hand.
        problem = QString::fromUtf8(kHelpNoViewer).arg(QFile::decodeName(path.c_str()));
    }
    if (!problem.isEmpty() && m_frame) m_frame->statusBar()->showMessage(problem);
}

void CFantaroApp::OnRegistryDelete() {
    // The registration stays: there is nothing else of ours to remove.
    QMessageBox::warning(m_frame.get(), QString::fromUtf8(kAppName), QString::fromUtf8(kRegistryDeleted));
}

void CFantaroApp::OnFileNew() {
    if (m_template) m_template->OnFileNew();
    if (m_frame) m_frame->FocusFirstControl();
}

void CFantaroApp::OpenDocumentFile(const std::string& path) {
    // A history file (by its first bytes, whatever its name) goes on from its last moment.
    if (m_frame && IsHistoryFile(path)) {
        m_frame->HistoryBar().OpenFile(path);
        return;
    }
    if (m_template) m_template->OpenDocumentFile(path);
}

}  // namespace fantaro
