// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <functional>

#include <opencv2/core.hpp>

#include "pixels/ImageLoad.h"
#include "platform/View.h"

namespace fantaro {

class CFantaroDoc;

inline constexpr unsigned ANIMATION_TIMER_ID = 1;
inline constexpr int ANIMATION_TICK_MS = 20;

// One line of the text shown while the canvas has no picture.
struct WelcomeLine {
    int x;
    int y;
    bool bold;
    const char* text;
};
extern const std::array<WelcomeLine, 7> kWelcomeLines;

// The canvas: owns the picture, drifts it on the timer, takes strokes and filters.
class CFantaroView : public CView {
public:
    ~CFantaroView() override;

    void OnUpdate(CView* sender, long hint) override;
    void OnDraw(CDC& dc) override;
    void OnTimer(unsigned id) override;
    void OnLButtonDown(CPoint point) override;
    void OnLButtonUp(CPoint point) override;
    void OnMouseMove(CPoint point) override;
    void OnDestroy() override;

    void ReleaseImage();
    void ApplyGamma(float fGamma);

    // Steering the drift. Each is one explicit call, so that a later command queue can carry it.
    // Paused, a tick runs no pass and the elapsed count stays; everything else still works.
    void Pause() { m_bPaused = true; }
    void Resume() { m_bPaused = false; }
    [[nodiscard]] bool IsPaused() const { return m_bPaused; }
    // One pass now, with the draws the timer would make, then the elapsed count starts again.
    // False without a picture.
    bool Step();
    // Reads the opened picture again as opening does; the elapsed count, the parameters and the
    // generator stay. False, with the picture kept, when the file cannot be read any more.
    bool Revert();
    // Told that the picture's pixels changed outside a pass (strokes, filters).
    void MarkChanged() { ++m_nChanges; }
    // Counts every change of the shown picture: passes, strokes, filters, revert, load, clear.
    [[nodiscard]] unsigned long long ChangeCount() const { return m_nChanges; }

    // Called after every tick, paused or not, and after a load or clear has replaced the
    // picture (with its hint); both are for the frame, which records and updates commands.
    std::function<void()> onTicked;
    std::function<void(long hint)> onReplaced;

    [[nodiscard]] bool HasImage() const;
    [[nodiscard]] CFantaroDoc* GetFantaroDoc() const;

    cv::Mat m_image;
    LoadReport m_lastLoad;  // why the last picture opened did not load, for the status bar
    std::function<void(const LoadReport&)> onLoaded;  // after every attempt to load
    bool m_bDrawing = false;
    CPoint m_ptPrev;
    cv::Scalar m_penColor{0, 0, 0, 0};
    // The panel sets these at every initial update; its start values until then.
    int m_nInterval = 300;
    int m_nElapsed = 0;
    int m_nShake = 6;
    int m_nSwirl = 0;
    int m_nNoise = 0;

private:
    bool m_bPaused = false;
    unsigned long long m_nChanges = 0;
};

// A client position mapped into the image that is stretched over a client of size w x h.
[[nodiscard]] cv::Point ClientToImage(CPoint client, int cols, int rows, int w, int h);

}  // namespace fantaro
