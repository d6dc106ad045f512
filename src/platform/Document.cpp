// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Document.h"

#include <algorithm>

#include "platform/FileName.h"
#include "platform/View.h"

namespace fantaro {

CView::~CView() {
    // The view leaves its document's list, so the document never keeps a pointer to a destroyed
    // view.
    if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

void CView::OnUpdate(CView* sender, long hint) {
    (void)sender;
    (void)hint;
    // By default any hint just repaints the view.
    Invalidate();
}

CDocument::~CDocument() {
    // Clearing the back pointers keeps views that outlive the document from calling RemoveView on
    // it.
    for (CView* view : m_views) view->m_pDocument = nullptr;
}

void CDocument::AddView(CView* view) {
    // Null and a view already here are ignored, so the list holds no duplicates.
    if (view == nullptr || view->m_pDocument == this) return;
    // A view belongs to one document at a time; it leaves the old one first.
    if (view->m_pDocument != nullptr) view->m_pDocument->RemoveView(view);
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    // A view not in the list is left untouched.
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, long hint) {
    // A copy: a view may detach itself while it handles the hint.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        // The sender is skipped.
        if (view != sender) view->OnUpdate(sender, hint);
    }
}

bool CDocument::OnNewDocument() {
    // Only the path is cleared; the title is left for the caller to set.
    m_strPathName.clear();
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    (void)path;
    return true;
}

void CDocument::SetPathName(const std::string& path) {
    m_strPathName = path;
    // The title is what follows the last '/', e.g. "/x/y/a.bmp" gives "a.bmp".
    SetTitle(BaseNameOf(path));
}

void CDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    if (onTitleChanged) onTitleChanged();
}

}  // namespace fantaro
