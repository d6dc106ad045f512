// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/PassScheduler.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

namespace fantaro {

namespace {
// Set on the worker while it posts its wake-up, which must not run there and then.
thread_local bool t_posting = false;
}  // namespace

// Looks only at what waits in the queue, not at the pass in flight.
bool PassScheduler::PassWaiting() const {
    return std::any_of(m_queue.begin(), m_queue.end(),
                       [](const Queued& q) { return q.event.kind == CanvasEvent::Kind::Pass; });
}

// While anything runs or waits, the event joins the back of the queue so arrival order holds.
void PassScheduler::Submit(Queued queued) {
    if (Busy()) {
        m_queue.push_back(std::move(queued));
        return;
    }
    Execute(std::move(queued));
}

// Does not check Busy; a pass with a window goes to the worker and is counted later in Collect,
// anything else runs now and is counted here, before any failure is reported.
void PassScheduler::Execute(Queued queued) {
    try {
        if (queued.event.kind == CanvasEvent::Kind::Pass) {
            if (IWnd* wnd = m_host.PassWindow()) {
                Start(std::move(queued), *wnd);
                return;
            }
        }
        m_host.Run(queued.event);
    } catch (const std::exception& e) {
        // Half-done pixels are pixels all the same, as for a pass on the worker.
        m_host.Took(queued.event);
        m_host.Failed(e);
        return;
    }
    m_host.Took(queued.event);
}

// The weak pointer lets a wake-up posted after the scheduler is gone find it expired and leave
// this alone.
void PassScheduler::Start(Queued pass, IWnd& wnd) {
    if (!m_worker) m_worker = std::make_unique<CPassWorker>();
    m_host.PassStarts(wnd);
    m_inFlight = true;
    m_flight = std::move(pass);
    IWnd* target = &wnd;
    std::weak_ptr<char> alive = m_alive;
    m_worker->Start(m_host.PassPicture(), m_flight.event.params, m_host.PassRandom(), [this, target, alive] {
        // Post queues (IWnd): the wake-up runs later on the window's thread, never here.
        t_posting = true;
        target->Post([this, alive] {
            assert(!t_posting && "IWnd::Post ran its task on the spot");
            if (!alive.expired()) Collect(false);
        });
        t_posting = false;
    }, m_host.BeforePassOnWorker());
}

// The posted wake-up calls this without waiting, and it returns quietly if the pass is not done
// yet. The event is counted first, then any failure is reported, then the picture is handed back,
// and only after that do the queued events run.
void PassScheduler::Collect(bool wait) {
    if (!m_inFlight) return;
    std::exception_ptr failure;
    if (!m_worker->Take(wait, failure)) return;
    m_inFlight = false;
    m_host.Took(m_flight.event);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            m_host.Failed(e);
        } catch (...) {
            m_host.Failed(std::runtime_error("the pass failed"));
        }
    }
    m_host.PassBack(m_flight);
    Drain();
}

// Stops as soon as an executed event starts another pass; that pass's Collect resumes the
// draining.
void PassScheduler::Drain() {
    while (!m_inFlight && !m_queue.empty()) {
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        Execute(std::move(next));
    }
}

// Loops because draining can start another pass, which is waited for in turn.
void PassScheduler::Settle() {
    while (m_inFlight) Collect(true);
    Drain();
}

}  // namespace fantaro
