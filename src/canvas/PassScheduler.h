// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <deque>
#include <exception>
#include <memory>

#include <opencv2/core.hpp>

#include "canvas/CanvasEvent.h"
#include "canvas/PassWorker.h"
#include "platform/Random.h"
#include "platform/Wnd.h"

namespace fantaro {

// The order in which the canvas's events take effect. One pass at a time may run on the worker
// thread (CPassWorker, whose hand-over rule holds here); whatever comes meanwhile waits and runs
// after it in arrival order, so the result is that of running everything at once.
class PassScheduler {
public:
    struct Queued {
        CanvasEvent event;
        bool fromTick = false;  // a pass the timer asked for, its tick told before it shows
    };

    // What the canvas does for it.
    class Host {
    public:
        // The window a pass can run behind (one that can post), or null: it runs at once.
        [[nodiscard]] virtual IWnd* PassWindow() = 0;
        // A pass goes to the worker: whatever painting shows meanwhile is taken now.
        virtual void PassStarts(IWnd& wnd) = 0;
        // What runs on the worker right before the pass changes the picture; may be empty.
        [[nodiscard]] virtual std::function<void()> BeforePassOnWorker() = 0;
        // What a pass on the worker changes and draws from, the worker's until it is back.
        [[nodiscard]] virtual cv::Mat& PassPicture() = 0;
        [[nodiscard]] virtual CRandom& PassRandom() = 0;
        // Makes the event's change, here and now; may throw.
        virtual void Run(const CanvasEvent& event) = 0;
        // The event took effect (also when it threw half-way): count it and tell.
        virtual void Took(const CanvasEvent& event) = 0;
        virtual void Failed(const std::exception& e) = 0;
        // A pass is back from the worker and is the picture again.
        virtual void PassBack(const Queued& pass) = 0;

    protected:
        ~Host() = default;
    };

    explicit PassScheduler(Host& host) : m_host(host) {}
    PassScheduler(const PassScheduler&) = delete;
    PassScheduler& operator=(const PassScheduler&) = delete;

    // After everything that came before: now when nothing runs or waits.
    void Submit(Queued queued);
    // Now, whatever waits (for load and clear, which settle first).
    void Execute(Queued queued);
    // Waits for the pass in flight and runs what is queued behind it.
    void Settle();
    // Drops what waits: for a canvas that goes, whose picture nobody sees again.
    void Forget() { m_queue.clear(); }

    [[nodiscard]] bool InFlight() const { return m_inFlight; }
    [[nodiscard]] bool Busy() const { return m_inFlight || !m_queue.empty(); }
    [[nodiscard]] bool PassWaiting() const;

private:
    void Start(Queued pass, IWnd& wnd);
    void Collect(bool wait);
    void Drain();

    Host& m_host;
    std::deque<Queued> m_queue;
    bool m_inFlight = false;
    Queued m_flight;  // the pass in flight
    std::shared_ptr<char> m_alive = std::make_shared<char>();  // posted wake-ups check it
    std::unique_ptr<CPassWorker> m_worker;  // last: its thread ends before the rest goes
};

}  // namespace fantaro
