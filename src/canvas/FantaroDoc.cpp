// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/FantaroDoc.h"

#include "platform/CommandIds.h"

namespace fantaro {

bool CFantaroDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return false;
    // HINT_CLEAR makes each view drop its picture and stop the drift; the base class has already
    // reset the document by this point.
    UpdateAllViews(nullptr, HINT_CLEAR);
    return true;
}

bool CFantaroDoc::OnOpenDocument(const std::string& path) {
    // Only the path is stored here. The views read the file when they get HINT_LOAD, so this
    // returns true even when that read later fails.
    m_strImagePath = path;
    UpdateAllViews(nullptr, HINT_LOAD);
    return true;
}

bool CFantaroDoc::OnCmdMsg(unsigned id) {
    switch (id) {
        case ID_FILE_OPEN: OnFileOpen(); return true;
        case ID_FILE_SAVE: DoFileSave(m_promptSaveAs); return true;
        default: return CDocument::OnCmdMsg(id);
    }
}

void CFantaroDoc::OnFileOpen() {
    // Only the first File > Open starts in the executable's folder. Later ones start wherever
    // Remember last pointed.
    if (!m_openedBefore) {
        m_folders.ResetToExecutableFolder();
        m_openedBefore = true;
    }
    OpenDialogRequest request{"bmp", kOpenDialogFilter, m_folders.Current()};
    // With no dialog callback set, the command ends here, though the folder reset above has
    // already happened.
    if (!m_showOpenDialog) return;
    const std::optional<std::string> chosen = m_showOpenDialog(request);
    // A cancel or an empty answer leaves the document and the remembered folder unchanged.
    if (!chosen || chosen->empty()) return;
    OnOpenDocument(*chosen);
    m_folders.Remember(*chosen);
}

}  // namespace fantaro
