// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuitSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "app/FantaroApp.h"
#include "frame/MainFrame.h"
#include "platform/CommandIds.h"

namespace fantaro {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

// Async-signal-safe: one byte into a non-blocking pipe; a full pipe already says enough.
extern "C" void WakeEventLoop(int sig) {
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    (void)!write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CQuitOnSignals::CQuitOnSignals(std::function<void()> quit) : m_quit(std::move(quit)) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnSignal(); });
    for (const int sig : kSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = WakeEventLoop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
}

CQuitOnSignals::~CQuitOnSignals() {
    for (const int sig : kSignals) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == WakeEventLoop) {
            std::signal(sig, SIG_DFL);
        }
    }
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

std::function<void()> CQuitOnSignals::ExitOf(CFantaroApp& app) {
    return [&app] {
        if (CMainFrame* frame = app.MainFrame(); frame != nullptr && frame->isVisible()) {
            frame->OnCommand(ID_APP_EXIT);
        } else {
            QCoreApplication::quit();
        }
    };
}

void CQuitOnSignals::OnSignal() {
    char bytes[64];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    QuitWhenNoDialog();
}

// A dialog runs its own event loop inside the command that opened it: it is closed (its
// cancel), and the quit waits until that command has returned to the main loop.
void CQuitOnSignals::QuitWhenNoDialog() {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    if (QApplication::activeModalWidget() != nullptr || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, [this] { QuitWhenNoDialog(); });
        return;
    }
    m_quit();
}

}  // namespace fantaro
