#include "canvas/FantaroDoc.h"

#include "canvas/FolderMemory.h"
#include "platform/CommandIds.h"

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

bool CFantaroDoc::OnCmdMsg(unsigned id) {
    if (id == ID_FILE_OPEN) {
        OnFileOpen();
        return true;
    }
    return CDocument::OnCmdMsg(id);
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
