// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/FantaroView.h"

#include <opencv2/imgproc.hpp>

#include "pixels/AnimationPass.h"
#include "canvas/FantaroDoc.h"
#include "pixels/Filters.h"
#include "pixels/ImageLoad.h"
#include "platform/Random.h"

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

CFantaroView::~CFantaroView() { ReleaseImage(); }

CFantaroDoc* CFantaroView::GetFantaroDoc() const { return dynamic_cast<CFantaroDoc*>(GetDocument()); }

bool CFantaroView::HasImage() const { return !m_image.empty(); }

void CFantaroView::ReleaseImage() { m_image.release(); }

void CFantaroView::OnUpdate(CView* sender, long hint) {
    (void)sender;
    CFantaroDoc* doc = GetFantaroDoc();
    if (doc == nullptr) return;
    IWnd* wnd = GetWnd();
    if (hint == HINT_CLEAR) {
        if (wnd != nullptr) wnd->KillTimer(ANIMATION_TIMER_ID);
        ReleaseImage();
        m_lastLoad = {};
    } else if (hint == HINT_LOAD) {
        ReleaseImage();
        LoadResult loaded = LoadCanvasPicture(doc->m_strImagePath);
        m_image = loaded.image;
        m_lastLoad = loaded.report;
        if (onLoaded) onLoaded(m_lastLoad);
        if (wnd != nullptr) {
            wnd->KillTimer(ANIMATION_TIMER_ID);
            wnd->SetTimer(ANIMATION_TIMER_ID, ANIMATION_TICK_MS);
        }
    } else if (hint != 0) {
        return;
    }
    if (hint != 0) ++m_nChanges;
    Invalidate();
    if (hint != 0 && onReplaced) onReplaced(hint);
}

void CFantaroView::OnDraw(CDC& dc) {
    if (GetDocument() == nullptr) return;
    const CRect rect = GetWnd() != nullptr ? GetWnd()->GetClientRect() : CRect{};
    if (HasImage()) {
        dc.DrawImage(m_image, rect.right, rect.bottom);
        return;
    }
    dc.FillSolidRect(rect, RGB(255, 255, 255));
    for (const WelcomeLine& line : kWelcomeLines) dc.TextOut(line.x, line.y, line.text, line.bold);
}

void CFantaroView::OnTimer(unsigned id) {
    (void)id;
    if (!m_bPaused) {
        m_nElapsed += ANIMATION_TICK_MS;
        if (m_nElapsed >= m_nInterval) {
            RunPass(m_image, PassParams{m_nShake, m_nSwirl, m_nNoise}, ProcessRandom());
            m_nElapsed = 0;
            ++m_nChanges;
        }
    }
    // Paused, strokes and filters still have to show.
    Invalidate();
    if (onTicked) onTicked();
}

bool CFantaroView::Step() {
    if (!HasImage()) return false;
    RunPass(m_image, PassParams{m_nShake, m_nSwirl, m_nNoise}, ProcessRandom());
    m_nElapsed = 0;
    ++m_nChanges;
    Invalidate();
    return true;
}

bool CFantaroView::Revert() {
    CFantaroDoc* doc = GetFantaroDoc();
    if (doc == nullptr || doc->m_strImagePath.empty()) return false;
    cv::Mat fresh = LoadCanvasImage(doc->m_strImagePath);
    if (fresh.empty()) return false;
    m_image = std::move(fresh);
    ++m_nChanges;
    Invalidate();
    return true;
}

void CFantaroView::OnLButtonDown(CPoint point) {
    m_ptPrev = point;
    m_bDrawing = true;
    CRandom& rng = ProcessRandom();
    const int d1 = rng.Next();
    const int d2 = rng.Next();
    const int d3 = rng.Next();
    m_penColor = cv::Scalar(d1 % 256, d2 % 256, d3 % 256, 0);
}

void CFantaroView::OnLButtonUp(CPoint point) {
    (void)point;
    m_bDrawing = false;
}

cv::Point ClientToImage(CPoint client, int cols, int rows, int w, int h) {
    // 64-bit products: a wide picture times a wide client overflows 32 bits.
    const long long x = static_cast<long long>(cols) * client.x / w;
    const long long y = static_cast<long long>(rows) * client.y / h;
    return cv::Point(static_cast<int>(x), static_cast<int>(y));
}

void CFantaroView::OnMouseMove(CPoint point) {
    if (!m_bDrawing || !HasImage() || GetWnd() == nullptr) return;
    const CRect rect = GetWnd()->GetClientRect();
    if (rect.right <= 0 || rect.bottom <= 0) return;
    const cv::Point p1 = ClientToImage(m_ptPrev, m_image.cols, m_image.rows, rect.right, rect.bottom);
    const cv::Point p2 = ClientToImage(point, m_image.cols, m_image.rows, rect.right, rect.bottom);
    cv::line(m_image, p1, p2, m_penColor, 10, cv::LINE_8, 0);
    ++m_nChanges;
    m_ptPrev = point;
}

void CFantaroView::OnDestroy() {
    if (GetWnd() != nullptr) GetWnd()->KillTimer(ANIMATION_TIMER_ID);
}

void CFantaroView::ApplyGamma(float fGamma) {
    ApplyLookup(m_image, MakeGammaTable(fGamma));
    ++m_nChanges;
}

}  // namespace fantaro
