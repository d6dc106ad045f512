#include "canvas/FantaroDoc.h"

#include "canvas/FolderMemory.h"

namespace fantaro {

bool CFantaroDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return false;
    UpdateAllViews(nullptr, HINT_CLEAR);
    return true;
}

bool CFantaroDoc::OnOpenDocument(const std::string& path) {
    m_strImagePath = path;
    UpdateAllViews(nullptr, HINT_LOAD);
    return true;
}

void CFantaroDoc::OnFileOpen() {
    if (m_pInitialDir == nullptr) m_pInitialDir = &GetExeFolder();
    OpenDialogRequest request{"bmp", kOpenDialogFilter, *m_pInitialDir};
    if (!m_showOpenDialog) return;
    const std::optional<std::string> chosen = m_showOpenDialog(request);
    if (!chosen || chosen->empty()) return;
    OnOpenDocument(*chosen);
    RememberFolder(*chosen);
}

}  // namespace fantaro
