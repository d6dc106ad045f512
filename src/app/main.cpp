// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FantaroApp.h"
#include "app/QuitSignals.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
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
// FANTARO_TIMING_FRAMES=1 adds a line as every later paint starts, with the canvas's
// change count (each pass moves it), for bench/window.sh; FANTARO_TIMING_INTERVAL=MS sets the
// speed once the picture shows. FANTARO_TIMING_RECORD=FILE starts recording to FILE then, and
// FANTARO_TIMING_RECORD_STOP=SECONDS stops it that much later: a line with the time stop took
// and the status bar's recording text, and one when the file is written, with what the window
// said of it.
class TimingProbe : public QObject {
public:
    explicit TimingProbe(const fantaro::CFantaroApp& app) : m_app(app) {
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [] { Say("closed"); });
        m_frames = Set("FANTARO_TIMING_FRAMES");
        if (const char* interval = std::getenv("FANTARO_TIMING_INTERVAL")) m_interval = std::atoi(interval);
        if (const char* record = std::getenv("FANTARO_TIMING_RECORD")) m_record = record;
        if (const char* stop = std::getenv("FANTARO_TIMING_RECORD_STOP")) m_stopSeconds = std::atof(stop);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        const fantaro::CMainFrame* frame = m_app.MainFrame();
        if (frame == nullptr || watched != frame->CanvasHost()) return false;
        fantaro::CFantaroView& canvas = frame->CanvasView();
        if (m_pictureShown) {
            if (m_frames) Say("frame", canvas.ChangeCount());
            return false;
        }
        if (!m_painted) Say("painted");
        m_painted = true;
        if (canvas.HasImage()) {
            Say("picture");
            m_pictureShown = true;
            if (m_interval > 0) canvas.SetParam(&fantaro::CanvasParams::interval, m_interval);
            if (!m_record.empty()) StartRecording();
        }
        return false;
    }

private:
    void StartRecording() {
        fantaro::CMainFrame* frame = m_app.MainFrame();
        const std::string path = m_record;
        frame->Drift().askRecordPath = [path](const std::string&) {
            return std::optional<fantaro::CDriftControls::RecordChoice>(fantaro::CDriftControls::RecordChoice{path, false});
        };
        QTimer::singleShot(0, this, [this] {
            m_app.MainFrame()->OnCommand(fantaro::ID_ANIM_RECORD);
            Say("recording");
            if (m_stopSeconds > 0) {
                QTimer::singleShot(static_cast<int>(m_stopSeconds * 1000), this, [this] { StopRecording(); });
            }
        });
    }
    void StopRecording() {
        fantaro::CMainFrame* frame = m_app.MainFrame();
        const std::string pane = frame->DriftPane()->text().toStdString();
        const long long before = Now();
        frame->OnCommand(fantaro::ID_ANIM_RECORD);
        std::fprintf(stderr, "fantaro-timing stopped %lld %lld %s\n", Now(), Now() - before, pane.c_str());
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (m_app.MainFrame()->Drift().Finishing() > 0) return;
            const QLabel* said = m_app.MainFrame()->MessageLabel();
            std::fprintf(stderr, "fantaro-timing written %lld %s\n", Now(),
                         said != nullptr ? said->text().toStdString().c_str() : "");
            poll->deleteLater();
            poll->stop();
        });
        poll->start(20);
    }
    static long long Now() {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    }
    static void Say(const char* what) { std::fprintf(stderr, "fantaro-timing %s %lld\n", what, Now()); }
    static void Say(const char* what, unsigned long long changes) {
        std::fprintf(stderr, "fantaro-timing %s %lld %llu\n", what, Now(), changes);
    }
    const fantaro::CFantaroApp& m_app;
    bool m_painted = false;
    bool m_pictureShown = false;
    bool m_frames = false;
    int m_interval = 0;
    std::string m_record;
    double m_stopSeconds = 0;
};

constexpr const char* kUsage =
    "Usage: fantaro [SWITCH ...] [--] [PICTURE]\n"
    "Opens PICTURE (BMP, PNG or JPEG) in a window and lets it drift: its pixels shake, swirl\n"
    "and gather noise at strengths set by four sliders; drag over it to paint, press a\n"
    "button to apply a filter. Nothing is ever written back to the picture.\n"
    "\n"
    "Switches (one or two dashes, any case; unknown ones are ignored):\n"
    "  --help                 show this text and exit\n"
    "  --version              show the version and exit\n"
    "  -Register              register the .fntr type and the program with the desktop\n"
    "                         under the data home, then exit (also -Regserver, ...PerUser)\n"
    "  -Unregister            remove that registration, then exit (also -Unregserver, ...)\n"
    "  -p, -pt PICTURE        print requests: nothing is printed, the program exits\n"
    "  --                     the next argument is PICTURE even if it begins with '-'\n"
    "\n"
    "FANTARO_MAX_PIXELS caps the pixels of a picture that is opened. Without a display,\n"
    "fantaro-render drifts a picture from the command line. See fantaro(1).\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> rawArgs(argv + 1, argv + argc);
    switch (fantaro::FindInfoRequest(rawArgs)) {
        case fantaro::InfoRequest::Help: std::fputs(kUsage, stdout); return 0;
        case fantaro::InfoRequest::Version: std::printf("fantaro %s\n", fantaro::ProgramVersion()); return 0;
        case fantaro::InfoRequest::None: break;
    }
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
    const fantaro::CQuitOnSignals quitOnSignals(fantaro::CQuitOnSignals::ExitOf(app));
    std::unique_ptr<TimingProbe> probe;
    if (Set("FANTARO_TIMING")) {
        probe = std::make_unique<TimingProbe>(app);
        qapp.installEventFilter(probe.get());
    }
    if (!app.InitInstance(args)) return 0;
    return QApplication::exec();
}
