// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DocTemplate.h"

#include <filesystem>
#include <system_error>

#include "platform/Document.h"
#include "platform/View.h"

namespace fantaro {

void CSingleDocTemplate::InitialUpdateFrame() {
    // The views are copied, so a view that attaches or detaches views in its initial update does
    // not disturb the loop.
    const std::vector<CView*> views = m_document.GetViews();
    for (CView* view : views) view->OnInitialUpdate();
}

bool CSingleDocTemplate::OnFileNew() {
    // The title is set before OnNewDocument, so onTitleChanged fires even when OnNewDocument then
    // refuses and no view is updated.
    m_document.SetTitle(m_untitled);
    if (!m_document.OnNewDocument()) return false;
    InitialUpdateFrame();
    return true;
}

CSingleDocTemplate::OpenResult CSingleDocTemplate::OpenDocumentFile(const std::string& path) {
    // Comparing normalised absolute forms makes "./a.bmp" and its full path the same file;
    // symbolic links are not followed.
    const std::string absolute = MakeAbsolutePath(path);
    // Linux paths are case-sensitive: two names that differ only in case are two files.
    if (!absolute.empty() && absolute == m_document.GetPathName()) {
        if (activateFrame) activateFrame();
        return OpenResult::AlreadyOpen;
    }
    m_document.OnOpenDocument(absolute);
    // This also sets the title to the file's base name.
    m_document.SetPathName(absolute);
    InitialUpdateFrame();
    return OpenResult::Opened;
}

std::string MakeAbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    // When the absolute form cannot be had, the path as given is normalised instead.
    if (ec) p = std::filesystem::path(path);
    // For example "/x/./y/../a.bmp" becomes "/x/a.bmp".
    return p.lexically_normal().string();
}

std::string ComposeTitle(const std::string& documentTitle, const std::string& appTitle) {
    // Without a document title the caption is the application title alone.
    if (documentTitle.empty()) return appTitle;
    return documentTitle + " - " + appTitle;
}

}  // namespace fantaro
