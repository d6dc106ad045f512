// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/CmdTarget.h"
#include "platform/DC.h"
#include "platform/Wnd.h"

namespace fantaro {

class CDocument;

// A view of a document. It knows its window only through IWnd, which its host attaches.
class CView : public CCmdTarget {
public:
    CView() = default;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;
    virtual ~CView();

    [[nodiscard]] CDocument* GetDocument() const { return m_pDocument; }
    [[nodiscard]] IWnd* GetWnd() const { return m_pWnd; }
    virtual void AttachWnd(IWnd* wnd) { m_pWnd = wnd; }

    // The framework's initial update: hint 0, which views take as "repaint".
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
    virtual void OnUpdate(CView* sender, long hint);
    virtual void OnDraw(CDC& dc) { (void)dc; }

    // Window messages that a host passes on. Positions are client coordinates.
    virtual void OnTimer(unsigned id) { (void)id; }
    virtual void OnLButtonDown(CPoint point) { (void)point; }
    virtual void OnLButtonUp(CPoint point) { (void)point; }
    virtual void OnMouseMove(CPoint point) { (void)point; }
    virtual void OnDestroy() {}

protected:
    void Invalidate() {
        if (m_pWnd != nullptr) m_pWnd->Invalidate();
    }

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
    IWnd* m_pWnd = nullptr;
};

}  // namespace fantaro
