// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <algorithm>
#include <cassert>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "canvas/CanvasEvent.h"
#include "canvas/CanvasParams.h"
#include "canvas/PassScheduler.h"
#include "pixels/ImageLoad.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/View.h"

namespace fantaro {

class CFantaroDoc;

inline constexpr unsigned ANIMATION_TIMER_ID = 1;

// One line of the text shown while the canvas has no picture.
struct WelcomeLine {
    int x;
    int y;
    bool bold;
    const char* text;
};
extern const std::array<WelcomeLine, 7> kWelcomeLines;

// The canvas: owns the picture, drifts it on the timer, takes strokes and filters.
// Every change of the picture or the generator is a CanvasEvent that the canvas runs in
// arrival order; the change count and onEvent see each one, in that order, as it takes effect.
// In a window that can post (the Qt host), a pass runs on a worker thread, in place, while
// painting shows a client-sized copy of the picture taken as the pass started; the events that
// come meanwhile wait in a queue and run after it, so the result is that of running everything
// at once. Without such a window all runs at once.
class CFantaroView : public CView, private PassScheduler::Host {
public:
    ~CFantaroView() override;

    void OnUpdate(CView* sender, long hint) override;
    void OnDraw(CDC& dc) override;
    void OnTimer(unsigned id) override;
    void OnLButtonDown(CPoint point) override;
    void OnLButtonUp(CPoint point) override;
    void OnMouseMove(CPoint point) override;
    void OnDestroy() override;

    // What is in flight posts to the window it was started in: settle before another comes.
    void AttachWnd(IWnd* wnd) override;

    void ReleaseImage();
    // A filter or a contrast change, after everything that came before (now when nothing waits).
    void ApplyFilter(Filter filter);
    void ApplyGamma(float fGamma);
    // Waits for the pass in flight and runs what is queued behind it. After it, m_image and
    // the generator are final: for whoever reads or replaces the picture as a whole.
    void Settle();
    // True while a pass runs or anything waits for it.
    [[nodiscard]] bool Busy() const { return m_scheduler.Busy(); }
    // True while a pass waits behind the running one: ticks then count nothing (no pile-up).
    [[nodiscard]] bool PassWaiting() const { return m_scheduler.PassWaiting(); }

    // The generator the canvas draws from: the process's unless another is handed over. Settles
    // first, since what is in flight draws from the old one.
    void UseRandom(CRandom& random);
    [[nodiscard]] CRandom& Random() const { return *m_random; }

    // Steering the drift. Each is one explicit call, so that a later command queue can carry it.
    // Paused, a tick runs no pass and the elapsed count stays; everything else still works.
    void Pause() { m_bPaused = true; }
    void Resume() { m_bPaused = false; }
    [[nodiscard]] bool IsPaused() const { return m_bPaused; }
    // One pass now, with the draws the timer would make, then the elapsed count starts again.
    // False without a picture.
    bool Step();
    // Reads the opened picture again as opening does (after the pass in flight); the elapsed
    // count, the parameters and the generator stay. False, with the picture kept, when the file
    // cannot be read any more.
    bool Revert();
    // Runs an event in its turn, as if it had come from the timer, the mouse or the panel: for
    // replaying what onEvent told, on a canvas that starts where the told one started.
    void Apply(CanvasEvent event) { m_scheduler.Submit(Queued{std::move(event)}); }
    // Counts every change of the shown picture: passes, strokes, filters, revert, load, clear.
    [[nodiscard]] unsigned long long ChangeCount() const { return m_nChanges; }
    // After every event has taken effect, in order, the change count already moved: a pass when
    // it is back from the worker. For whoever keeps what happened (a history).
    std::function<void(const CanvasEvent&)> onEvent;

    // Called after every tick, paused or not, and after a load or clear has replaced the
    // picture (with its hint); both are for the frame, which records and updates commands.
    std::function<void()> onTicked;
    std::function<void(long hint)> onReplaced;
    // Called when a pass the timer asked for has come back from the worker and become m_image,
    // between ticks: the tick that asked for it has been told already.
    std::function<void()> onPassShown;
    // Right before any change touches the picture's pixels, on the thread that makes it (the
    // worker's, for a pass behind the window): for whoever still has to copy the picture as it
    // was (the history's checkpoint), without holding up the window's thread.
    std::function<void()> beforeChange;

    [[nodiscard]] bool HasImage() const;
    [[nodiscard]] CFantaroDoc* GetFantaroDoc() const;

    // The picture, settled: read it after Settle, or from a callback between events, never
    // while a pass runs (the worker's then; asserted in debug builds). Changes go through the
    // events above.
    [[nodiscard]] const cv::Mat& Picture() const {
        assert(!m_scheduler.InFlight() && "the picture is the worker's while a pass runs");
        return m_image;
    }
    // Shown instead of the picture, stretched over the client as the picture is, until the next
    // event takes effect or it is cleared: a quick look at another moment while a timeline is
    // dragged. Changes nothing of the canvas's state.
    void ShowPreview(cv::Mat preview);
    void ClearPreview();
    [[nodiscard]] bool ShowsPreview() const { return !m_preview.empty(); }
    // Why the last picture opened did not load, for the status bar.
    [[nodiscard]] const LoadReport& LastLoad() const { return m_lastLoad; }
    std::function<void(const LoadReport&)> onLoaded;  // after every attempt to load

    // An edit or pass that threw (out of memory, mostly): the picture keeps what it had done,
    // the change is counted and what was queued behind still runs. The window says so; the
    // renderer stops.
    struct Failure {
        bool outOfMemory = false;
        std::string what;
    };
    std::function<void(const Failure&)> onFailed;
    [[nodiscard]] const std::optional<Failure>& LastFailure() const { return m_lastFailure; }
    bool m_bDrawing = false;
    CPoint m_ptPrev;
    cv::Scalar m_penColor{0, 0, 0, 0};

    // The parameters: the panel and the renderer set them here (the panel at every initial
    // update). A pass takes them when it is asked for, so a change needs no queueing.
    [[nodiscard]] const CanvasParams& Params() const { return m_params; }
    void SetParams(const CanvasParams& params) { m_params = params; }
    void SetParam(int CanvasParams::*param, int value) { m_params.*param = value; }
    // Milliseconds of drift since the last pass.
    [[nodiscard]] int Elapsed() const { return m_nElapsed; }
    void SetElapsed(int ms) { m_nElapsed = ms; }

private:
    using Queued = PassScheduler::Queued;
    // What the scheduler asks of the canvas.
    IWnd* PassWindow() override;
    void PassStarts(IWnd& wnd) override;
    std::function<void()> BeforePassOnWorker() override { return beforeChange; }
    cv::Mat& PassPicture() override { return m_image; }
    CRandom& PassRandom() override { return *m_random; }
    // Makes the event's change, here and now.
    void Run(const CanvasEvent& event) override;
    // The one place where an event that took effect is counted and told.
    void Took(const CanvasEvent& event) override;
    void Failed(const std::exception& e) override;
    void PassBack(const Queued& pass) override;

    // Its pixels are the worker's while a pass runs; its size and type may be read at any time.
    cv::Mat m_image;
    LoadReport m_lastLoad;
    CanvasParams m_params;
    int m_nElapsed = 0;
    bool m_bPaused = false;
    std::optional<Failure> m_lastFailure;
    unsigned long long m_nChanges = 0;
    CRandom* m_random = &ProcessRandom();
    cv::Mat m_preview;
    bool m_restoredIntoEmpty = false;  // the last Restore found no picture: the timer starts
    cv::Mat m_shown;  // what painting shows while a pass runs: the picture, stretched to the client
    CRect m_paintArea;  // the pixels the last paint of the picture filled (device pixels)
    PassScheduler m_scheduler{*this};  // last: its worker's thread ends before the rest goes
};

// A client position mapped into the image that is stretched over a client of size w x h.
[[nodiscard]] cv::Point ClientToImage(CPoint client, int cols, int rows, int w, int h);

}  // namespace fantaro
