// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/FantaroApp.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "platform/qt/ViewHost.h"
#include "platform/CommandLine.h"
#include "platform/qt/LockKeys.h"

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// True when a window can be shown; Qt would abort the process otherwise.
bool DisplayAvailable() {
    if (Set("QT_QPA_PLATFORM")) return true;
    if (Set("WAYLAND_DISPLAY")) return true;
    return Set("DISPLAY") && fantaro::X11DisplayReachable();
}

// FANTARO_TIMING=1: one line on stderr at the window's first paint, at the first paint that
// shows a picture, and when the last window closes, each with the wall clock in nanoseconds,
// for bench/startup.sh to measure from launch.
class TimingProbe : public QObject {
public:
    explicit TimingProbe(const fantaro::CFantaroApp& app) : m_app(app) {
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [] { Say("closed"); });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_pictureShown) return false;
        const fantaro::CMainFrame* frame = m_app.MainFrame();
        if (frame == nullptr || watched != frame->CanvasHost()) return false;
        if (!m_painted) Say("painted");
        m_painted = true;
        if (frame->CanvasView().HasImage()) {
            Say("picture");
            m_pictureShown = true;
        }
        return false;
    }

private:
    static void Say(const char* what) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::fprintf(stderr, "fantaro-timing %s %lld\n", what,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    }
    const fantaro::CFantaroApp& m_app;
    bool m_painted = false;
    bool m_pictureShown = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> rawArgs(argv + 1, argv + argc);
    const fantaro::StartupAction action = fantaro::ChooseStartupAction(fantaro::ParseCommandLine(rawArgs));
    const bool needsWindow = action != fantaro::StartupAction::Register &&
                             action != fantaro::StartupAction::Unregister &&
                             action != fantaro::StartupAction::PrintHidden;
    if (needsWindow && !DisplayAvailable()) {
        std::fprintf(stderr,
                     "fantaro: no display to open a window on (DISPLAY is not set or unreachable); "
                     "to drift a picture without one, use fantaro-render INPUT OUTPUT [STEP ...]\n");
        return 1;
    }
    if (!needsWindow) {
        // These switches do their work and end: no window, no display needed.
        fantaro::CFantaroApp app;
        app.InitInstance(rawArgs);
        return 0;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fantaro"));
    // Qt has taken its own options (-style, -platform ...) out of argc/argv by now. The rest
    // stays as raw bytes: a file name need not be valid UTF-8 to be opened.
    const std::vector<std::string> args(argv + 1, argv + argc);

    fantaro::CFantaroApp app;
    std::unique_ptr<TimingProbe> probe;
    if (Set("FANTARO_TIMING")) {
        probe = std::make_unique<TimingProbe>(app);
        qapp.installEventFilter(probe.get());
    }
    if (!app.InitInstance(args)) return 0;
    return QApplication::exec();
}
