// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppFixture.h"

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolBar>

#include "app/Resource.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "panel/qt/SliderForm.h"
#include "pixels/PictureCodec.h"
#include "platform/qt/ViewHost.h"
#include "Input.h"

namespace fantaro::test {

ModalGuard::ModalGuard() {
    // Every 20 ms, closes whatever modal widget is active and counts it. A QDialog is rejected so
    // that its exec call returns; anything else is closed.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        ++m_closed;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    });
    m_timer.start(20);
}

bool AppTest::Start(const std::vector<std::string>& args, bool completeStartup) {
    // Stopping first lets one test start the program again. The guard is made before the app, so a
    // dialog opened during start-up is closed too.
    Stop();
    m_guard = std::make_unique<ModalGuard>();
    m_app = std::make_unique<CFantaroApp>();
    CFantaroApp::Options options;
    options.registerDesktop = false;
    options.showWindow = true;
    if (!m_app->InitInstance(args, options)) return false;
    CMainFrame* frame = m_app->MainFrame();
    if (frame == nullptr) return false;
    // The picture named on the command line is read just after the first paint; here, now.
    if (completeStartup) m_app->CompleteStartup();
    // Before the first tick can come: what the test sees next is the picture as it was read.
    m_driftingAtStart = Host().IsTimerRunning(ANIMATION_TIMER_ID);
    // Runs after the drift was read, since killing the timer first would make DriftingAtStart
    // always false.
    Freeze();
    frame->activateWindow();
    // Shortcuts of the window only fire while it is the active one.
    const QDeadlineTimer deadline(5000);
    // Polls in 10 ms slices for at most 5 s. A window that never activates is reported, but Start
    // still returns true.
    while (QApplication::activeWindow() != frame && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(QApplication::activeWindow(), frame) << "the main window never became active";
    return true;
}

void AppTest::Stop() {
    // Checked before the guard goes, so any dialog it closed during the test fails that test.
    if (m_guard) {
        EXPECT_EQ(m_guard->Closed(), 0) << "a dialog opened";
    }
    // The app goes before the guard. Settle then delivers deferred deletes, so nothing of this run
    // lingers into the next Start.
    m_app.reset();
    m_guard.reset();
    Settle();
}

void AppTest::TearDown() { Stop(); }

CMainFrame& AppTest::Frame() const { return *m_app->MainFrame(); }
CFantaroDoc& AppTest::Doc() const { return m_app->Document(); }
CFantaroView& AppTest::Canvas() const { return Frame().CanvasView(); }
CViewHost& AppTest::Host() const { return *Frame().CanvasHost(); }
CSliderForm& AppTest::Panel() const { return *Frame().SliderForm(); }
QSlider& AppTest::Slider(int index) const { return *Panel().Slider(index); }
std::vector<int> AppTest::SliderValues() const {
    return {Slider(0).value(), Slider(1).value(), Slider(2).value(), Slider(3).value()};
}
std::string AppTest::Title() const { return Frame().windowTitle().toStdString(); }

QAction* AppTest::MenuItem(unsigned id) const {
    QAction* command = Frame().CommandAction(id);
    // Searches only the menus directly on the menu bar, so a command held only by the toolbar or
    // by a submenu gives null.
    for (QAction* popup : Frame().menuBar()->actions()) {
        if (popup->menu() != nullptr && popup->menu()->actions().contains(command)) return command;
    }
    return nullptr;
}

void AppTest::TriggerMenuItem(unsigned id) const {
    QAction* item = MenuItem(id);
    // ASSERT leaves only this helper; the calling test runs on after the failure is recorded.
    ASSERT_NE(item, nullptr) << "no menu item " << id;
    item->trigger();
}

void AppTest::ClickToolbarButton(unsigned id) const {
    QWidget* button = Frame().ToolBar()->widgetForAction(Frame().CommandAction(id));
    ASSERT_NE(button, nullptr) << "no toolbar button " << id;
    Click(button);
}

void AppTest::Freeze() { Host().KillTimer(ANIMATION_TIMER_ID); }

QImage AppTest::GrabCanvas() const { return Host().grab().toImage().convertToFormat(QImage::Format_RGB32); }

std::string AppTest::WritePicture(const std::string& name, const cv::Mat& picture) {
    const std::string path = m_dir.File(name);
    EXPECT_TRUE(SavePicture(path, picture)) << path;
    return path;
}

void AppTest::Settle() {
    QApplication::sendPostedEvents();
    // Sends deferred deletes by type as well, so objects released with deleteLater are gone before
    // the test's next step.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

cv::Mat ReadPicture(const std::string& path) {
    std::string error;
    const PictureCodec* codecs = PictureCodecs(error);
    EXPECT_NE(codecs, nullptr) << error;
    return codecs != nullptr ? codecs->Read(path) : cv::Mat();
}

bool SavePicture(const std::string& path, const cv::Mat& picture) {
    std::string error;
    const PictureCodec* codecs = PictureCodecs(error);
    const size_t dot = path.rfind('.');
    std::vector<uchar> bytes;
    // The extension includes the dot, so "good.png" gives ".png". A path with no dot, missing
    // codecs or a failed encode returns false without opening the file.
    if (codecs == nullptr || dot == std::string::npos || !codecs->Encode(path.substr(dot), picture, bytes)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

QRgb ShownColour(const cv::Mat& picture, int row, int col) {
    const unsigned char* p = picture.ptr<unsigned char>(row) + static_cast<size_t>(col) * picture.channels();
    if (picture.channels() == 1) return qRgb(p[0], p[0], p[0]);
    // Stored order is blue, green, red, so p[2] is red for qRgb; a fourth channel is skipped.
    return qRgb(p[2], p[1], p[0]);
}

QPoint CentreOnScreen(int col, int row, int cols, int rows, int w, int h) {
    // Scales the pixel centre and truncates: column 0 of 4 over 100 wide lands at 0.5 * 100 / 4 =
    // 12.5, so 12.
    return QPoint(static_cast<int>((col + 0.5) * w / cols), static_cast<int>((row + 0.5) * h / rows));
}

// qGray weights the channels, so pure blue counts as ink: (5 * 255) / 32 gives 39.
bool IsInk(QRgb pixel) { return qGray(pixel) < 128; }

int CountInk(const QImage& image, const QRect& area) {
    // Clipped to the image, so an area past the edge counts only where it overlaps. QRect's bottom
    // and right are inclusive, hence the <= bounds.
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) n += IsInk(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

std::vector<int> Parameters(const CFantaroView& canvas) {
    return {canvas.Params().interval, canvas.Params().shake, canvas.Params().swirl, canvas.Params().noise};
}

}  // namespace fantaro::test
