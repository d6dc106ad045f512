// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace fantaro {

class CFantaroApp;

// SIGTERM, SIGINT and SIGHUP (logging out, shutting down, Ctrl+C in a terminal) quit the
// program as File > Exit does, so a recording is finished under its name first. The handler
// only writes the signal into a pipe; the event loop reads it, answers any open dialog with
// its cancel and then quits. A signal ignored when the program started (nohup) stays ignored.
// One per process.
class CQuitOnSignals : public QObject {
public:
    explicit CQuitOnSignals(std::function<void()> quit);
    ~CQuitOnSignals() override;
    CQuitOnSignals(const CQuitOnSignals&) = delete;
    CQuitOnSignals& operator=(const CQuitOnSignals&) = delete;

    // File > Exit of the application's window, or the end of the event loop when there is none.
    [[nodiscard]] static std::function<void()> ExitOf(CFantaroApp& app);

private:
    void OnSignal();
    void QuitWhenNoDialog();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace fantaro
