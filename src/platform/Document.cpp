#include "platform/Document.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CommandIds.h"
#include "platform/View.h"

namespace fantaro {

CView::~CView() {
    if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

void CView::OnUpdate(CView* sender, long hint) {
    (void)sender;
    (void)hint;
    Invalidate();
}

CDocument::~CDocument() {
    for (CView* view : m_views) view->m_pDocument = nullptr;
}

void CDocument::AddView(CView* view) {
    if (view == nullptr || view->m_pDocument == this) return;
    if (view->m_pDocument != nullptr) view->m_pDocument->RemoveView(view);
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, long hint) {
    // A copy: a view may detach itself while it handles the hint.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (view != sender) view->OnUpdate(sender, hint);
    }
}

bool CDocument::OnNewDocument() {
    m_strPathName.clear();
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    (void)path;
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
    // A new file beside path, renamed over it: a link at path is replaced, never written
    // through, and a failed write leaves whatever was there.
    const auto slash = path.find_last_of('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                       ".fantaro-save-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat old {};
    const mode_t mode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                                                 : (0666 & ~mask);
    const bool written = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void CDocument::SetPathName(const std::string& path) {
    m_strPathName = path;
    const auto slash = path.find_last_of('/');
    SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
}

void CDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    if (onTitleChanged) onTitleChanged();
}

bool IsDocumentFile(const std::string& path) {
    const std::string ext = kDocumentExtension;
    if (path.size() <= ext.size()) return false;
    return std::equal(ext.rbegin(), ext.rend(), path.rbegin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

SaveTarget InspectSaveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? SaveTarget::Missing : SaveTarget::Occupied;
    return S_ISREG(st.st_mode) && st.st_size == 0 ? SaveTarget::EmptyFile : SaveTarget::Occupied;
}

bool CDocument::DoFileSave(const SaveAsPrompt& askPath) {
    // The document's own file is rewritten without a question only while it is one of ours.
    if (IsDocumentFile(m_strPathName) && InspectSaveTarget(m_strPathName) != SaveTarget::Occupied) {
        if (OnSaveDocument(m_strPathName)) return true;
        if (m_reportSaveProblem) m_reportSaveProblem(m_strPathName, SaveProblem::WriteFailed);
    }
    if (!askPath) return false;
    std::string suggested = m_strTitle;
    const auto dot = suggested.find_last_of('.');
    if (dot != std::string::npos && dot != 0) suggested.erase(dot);
    suggested += kDocumentExtension;
    for (;;) {
        const std::optional<std::string> chosen = askPath(suggested);
        if (!chosen || chosen->empty()) return false;
        std::string target = *chosen;
        // Whatever name was typed, what we write is a document file, never a picture; the
        // questions below name that file.
        if (!IsDocumentFile(target)) target += kDocumentExtension;
        const SaveTarget state = InspectSaveTarget(target);
        std::optional<SaveProblem> problem;
        if (state == SaveTarget::Occupied) {
            problem = SaveProblem::NotAnEmptyDocument;
        } else if (state == SaveTarget::EmptyFile && m_confirmReplace && !m_confirmReplace(target)) {
            continue;
        } else if (OnSaveDocument(target)) {
            SetPathName(target);
            return true;
        } else {
            problem = SaveProblem::WriteFailed;
        }
        if (!m_reportSaveProblem) return false;
        m_reportSaveProblem(target, *problem);
        const auto slash = target.find_last_of('/');
        suggested = slash == std::string::npos ? target : target.substr(slash + 1);
    }
}

}  // namespace fantaro

namespace fantaro {

bool CDocument::OnCmdMsg(unsigned id) {
    if (id != ID_FILE_SAVE) return false;
    DoFileSave(m_promptSaveAs);
    return true;
}

}  // namespace fantaro
