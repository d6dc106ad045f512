#include "platform/Document.h"

#include <algorithm>
#include <cctype>
#include <fstream>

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
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out);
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

bool CDocument::DoFileSave(const SaveAsPrompt& askPath) {
    std::string target = m_strPathName;
    if (!IsDocumentFile(target)) {
        if (!askPath) return false;
        std::string suggested = m_strTitle;
        const auto dot = suggested.find_last_of('.');
        if (dot != std::string::npos && dot != 0) suggested.erase(dot);
        const std::optional<std::string> chosen = askPath(suggested + kDocumentExtension);
        if (!chosen || chosen->empty()) return false;
        target = *chosen;
        // Whatever name was typed, what we write is a document file, never a picture.
        if (!IsDocumentFile(target)) target += kDocumentExtension;
    }
    if (!OnSaveDocument(target)) return false;
    SetPathName(target);
    return true;
}

}  // namespace fantaro

namespace fantaro {

bool CDocument::OnCmdMsg(unsigned id) {
    if (id != ID_FILE_SAVE) return false;
    DoFileSave(m_promptSaveAs);
    return true;
}

}  // namespace fantaro
