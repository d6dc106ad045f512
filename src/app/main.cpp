#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/FantaroApp.h"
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
    if (!app.InitInstance(args)) return 0;
    return QApplication::exec();
}
