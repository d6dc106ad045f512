// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/FantaroView.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>


#include "pixels/AnimationPass.h"
#include "canvas/CanvasStep.h"
#include "canvas/FantaroDoc.h"
#include "pixels/Filters.h"
#include "pixels/ImageLoad.h"
#include "platform/OutOfMemory.h"
#include "platform/Random.h"
#include "platform/Stretch.h"

namespace fantaro {

const std::array<WelcomeLine, 7> kWelcomeLines = {{
    {20, 20, false, "このデジタルアートツールは、"},
    {20, 60, false, "「ファイル」→「開く」メニューで画像を読み込んだら、"},
    {20, 100, false, "画像がアニメーションするように加工されます。"},
    {20, 140, true, "直接画像にマウスをドラッグして、文字などの図形を描けます。"},
    {20, 180, false, "こうすることによって元の画像が別のものに見えてきて、"},
    {20, 220, false, "アイデアを発想する手助けをします。"},
    {20, 260, false, "初めての方は画像を開いてスライダーを順に左端にしてみてください。"},
}};

CFantaroView::~CFantaroView() {
    // What waits would change a picture nobody sees again; the pass in flight must end first.
    m_scheduler.Forget();
    ReleaseImage();
}

CFantaroDoc* CFantaroView::GetFantaroDoc() const { return dynamic_cast<CFantaroDoc*>(GetDocument()); }

bool CFantaroView::HasImage() const { return !m_image.empty(); }

void CFantaroView::ReleaseImage() {
    Settle();
    m_image.release();
    m_shown.release();
}

void CFantaroView::AttachWnd(IWnd* wnd) {
    Settle();
    CView::AttachWnd(wnd);
}

void CFantaroView::UseRandom(CRandom& random) {
    Settle();
    m_random = &random;
}

IWnd* CFantaroView::PassWindow() {
    // An empty picture takes its (draw-free) pass at once, as it always did.
    IWnd* wnd = GetWnd();
    return wnd != nullptr && wnd->CanPost() && HasImage() ? wnd : nullptr;
}

void CFantaroView::Run(const CanvasEvent& event) {
    if (beforeChange) beforeChange();
    if (event.kind == CanvasEvent::Kind::Restore) m_restoredIntoEmpty = m_image.empty();
    RunCanvasEvent(event, m_image, *m_random, m_penColor);
    if (event.kind == CanvasEvent::Kind::Clear) m_shown.release();
}

void CFantaroView::Took(const CanvasEvent& event) {
    m_preview.release();
    if (event.kind == CanvasEvent::Kind::Restore) {
        // A moment put back into an empty window drifts as a loaded picture does; any shows.
        if (IWnd* wnd = GetWnd(); wnd != nullptr && m_restoredIntoEmpty && !m_image.empty()) {
            wnd->KillTimer(ANIMATION_TIMER_ID);
            wnd->SetTimer(ANIMATION_TIMER_ID, kTickMs);
        }
        Invalidate();
    }
    if (event.ChangesPicture()) ++m_nChanges;
    if (onEvent) onEvent(event);
}

void CFantaroView::Failed(const std::exception& e) {
    m_lastFailure = Failure{IsOutOfMemory(e), FailureText(e)};
    if (onFailed) onFailed(*m_lastFailure);
}

// The picture as w x h pixels of the screen show it, with the screen stretch's own mapping, so that
// painting this copy 1:1 shows the very pixels a paint of the picture would.
static void StretchForClient(const cv::Mat& picture, int w, int h, cv::Mat& out) {
    if (w <= 0 || h <= 0) {
        out.release();
        return;
    }
    out.create(h, w, picture.type());
    const std::size_t px = picture.elemSize();
    std::vector<std::size_t> from(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
        from[static_cast<std::size_t>(x)] = static_cast<std::size_t>(NearestSource(x, picture.cols, w)) * px;
    }
    for (int y = 0; y < h; ++y) {
        const uchar* src = picture.ptr<uchar>(NearestSource(y, picture.rows, h));
        uchar* dst = out.ptr<uchar>(y);
        for (const std::size_t offset : from) {
            std::memcpy(dst, src + offset, px);
            dst += px;
        }
    }
}

void CFantaroView::PassStarts(IWnd& wnd) {
    // A client-sized copy costs about one paint; the whole picture would cost far more. It is
    // made at the size the last paint filled, device pixels on a dense screen, so that it lands
    // one to one and stays as sharp as the picture.
    const CRect client = wnd.GetClientRect();
    const CRect area = m_paintArea.right > 0 && m_paintArea.bottom > 0 ? m_paintArea : client;
    StretchForClient(m_image, area.right, area.bottom, m_shown);
}

void CFantaroView::PassBack(const Queued& pass) {
    if (pass.fromTick && onPassShown) onPassShown();
    Invalidate();
}

void CFantaroView::Settle() { m_scheduler.Settle(); }

void CFantaroView::ApplyFilter(Filter filter) { m_scheduler.Submit(Queued{CanvasEvent::MakeFilter(filter)}); }

void CFantaroView::ApplyGamma(float fGamma) { m_scheduler.Submit(Queued{CanvasEvent::MakeGamma(fGamma)}); }

void CFantaroView::OnUpdate(CView* sender, long hint) {
    (void)sender;
    CFantaroDoc* doc = GetFantaroDoc();
    if (doc == nullptr) return;
    IWnd* wnd = GetWnd();
    if (hint != 0) Settle();
    if (hint == HINT_CLEAR) {
        if (wnd != nullptr) wnd->KillTimer(ANIMATION_TIMER_ID);
        m_scheduler.Execute(Queued{CanvasEvent::Make(CanvasEvent::Kind::Clear)});
        m_lastLoad = {};
    } else if (hint == HINT_LOAD) {
        ReleaseImage();  // before the new one is read: both need not fit at once
        LoadResult loaded = LoadCanvasPicture(doc->m_strImagePath);
        m_lastLoad = loaded.report;
        m_scheduler.Execute(Queued{CanvasEvent::MakePicture(CanvasEvent::Kind::Load, std::move(loaded.image))});
        if (onLoaded) onLoaded(m_lastLoad);
        if (wnd != nullptr) {
            wnd->KillTimer(ANIMATION_TIMER_ID);
            wnd->SetTimer(ANIMATION_TIMER_ID, kTickMs);
        }
    } else if (hint != 0) {
        return;
    }
    Invalidate();
    if (hint != 0 && onReplaced) onReplaced(hint);
}

void CFantaroView::OnDraw(CDC& dc) {
    if (GetDocument() == nullptr) return;
    const CRect rect = GetWnd() != nullptr ? GetWnd()->GetClientRect() : CRect{};
    if (HasImage()) {
        if (!m_preview.empty()) {
            dc.DrawImage(m_preview, rect.right, rect.bottom);
            return;
        }
        if (m_scheduler.InFlight()) {
            if (!m_shown.empty()) dc.DrawImage(m_shown, rect.right, rect.bottom);
            return;
        }
        m_paintArea = dc.ImageArea(rect.right, rect.bottom);
        dc.DrawImage(m_image, rect.right, rect.bottom);
        return;
    }
    dc.FillSolidRect(rect, RGB(255, 255, 255));
    for (const WelcomeLine& line : kWelcomeLines) dc.TextOut(line.x, line.y, line.text, line.bold);
}

void CFantaroView::ShowPreview(cv::Mat preview) {
    m_preview = std::move(preview);
    Invalidate();
}

void CFantaroView::ClearPreview() {
    if (m_preview.empty()) return;
    m_preview.release();
    Invalidate();
}

void CFantaroView::OnTimer(unsigned id) {
    (void)id;
    // A tick while a pass already waits for the running one counts nothing, as a tick lost
    // while the pass ran on this thread did.
    if (!m_bPaused && !PassWaiting()) {
        m_nElapsed += kTickMs;
        if (m_nElapsed >= m_params.interval) {
            m_scheduler.Submit(Queued{CanvasEvent::MakePass(m_params), true});
            m_nElapsed = 0;
        }
    }
    // Paused, strokes and filters still have to show.
    Invalidate();
    if (onTicked) onTicked();
}

bool CFantaroView::Step() {
    if (!HasImage()) return false;
    m_scheduler.Submit(Queued{CanvasEvent::MakePass(m_params)});
    m_nElapsed = 0;
    Invalidate();
    return true;
}

bool CFantaroView::Revert() {
    CFantaroDoc* doc = GetFantaroDoc();
    if (doc == nullptr || doc->m_strImagePath.empty()) return false;
    Settle();
    cv::Mat fresh = LoadCanvasImage(doc->m_strImagePath);
    if (fresh.empty()) return false;
    m_scheduler.Execute(Queued{CanvasEvent::MakePicture(CanvasEvent::Kind::Revert, std::move(fresh))});
    Invalidate();
    return true;
}

void CFantaroView::OnLButtonDown(CPoint point) {
    m_ptPrev = point;
    m_bDrawing = true;
    m_scheduler.Submit(Queued{CanvasEvent::Make(CanvasEvent::Kind::StrokePress)});
}

void CFantaroView::OnLButtonUp(CPoint point) {
    (void)point;
    if (m_bDrawing) m_scheduler.Submit(Queued{CanvasEvent::Make(CanvasEvent::Kind::StrokeRelease)});
    m_bDrawing = false;
}

cv::Point ClientToImage(CPoint client, int cols, int rows, int w, int h) {
    return cv::Point(NearestSource(client.x, cols, w), NearestSource(client.y, rows, h));
}

void CFantaroView::OnMouseMove(CPoint point) {
    if (!m_bDrawing || !HasImage() || GetWnd() == nullptr) return;
    const CRect rect = GetWnd()->GetClientRect();
    if (rect.right <= 0 || rect.bottom <= 0) return;
    const cv::Point p1 = ClientToImage(m_ptPrev, m_image.cols, m_image.rows, rect.right, rect.bottom);
    const cv::Point p2 = ClientToImage(point, m_image.cols, m_image.rows, rect.right, rect.bottom);
    // Mapped now, with the client of this moment; drawn in its turn, in the press's colour.
    m_scheduler.Submit(Queued{CanvasEvent::MakeSegment(p1, p2)});
    m_ptPrev = point;
}

void CFantaroView::OnDestroy() {
    // The worker's wake-up goes to this window: nothing may be in flight once it is gone.
    Settle();
    if (GetWnd() != nullptr) GetWnd()->KillTimer(ANIMATION_TIMER_ID);
}

}  // namespace fantaro
