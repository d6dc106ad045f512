// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "app/FantaroApp.h"
#include "support/Fixtures.h"

class QAction;
class QSlider;

namespace fantaro {
class CFantaroDoc;
class CFantaroView;
class CMainFrame;
class CSliderForm;
class CViewHost;
}  // namespace fantaro

namespace fantaro::test {

// Closes every modal dialog that opens while it lives and counts them, so that a command
// which wrongly opens one fails its test instead of hanging it.
class ModalGuard : public QObject {
public:
    ModalGuard();
    [[nodiscard]] int Closed() const { return m_closed; }

private:
    QTimer m_timer;
    int m_closed = 0;
};

// The whole program in this process, started as from a command line, shown and active.
class AppTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the program with the drift stopped (see Freeze); false when start-up ended
    // without a window.
    // completeStartup false leaves the picture named on the command line for start-up to read
    // after the window's first paint, as the real program does.
    bool Start(const std::vector<std::string>& args = {}, bool completeStartup = true);
    // Whether start-up had set the drift going.
    [[nodiscard]] bool DriftingAtStart() const { return m_driftingAtStart; }
    // Ends the running program, so that one test can start it again.
    void Stop();

    [[nodiscard]] CFantaroApp& App() const { return *m_app; }
    [[nodiscard]] CMainFrame& Frame() const;
    [[nodiscard]] CFantaroDoc& Doc() const;
    [[nodiscard]] CFantaroView& Canvas() const;
    [[nodiscard]] CViewHost& Host() const;
    [[nodiscard]] CSliderForm& Panel() const;
    [[nodiscard]] QSlider& Slider(int index) const;  // speed, shake, swirl, noise
    [[nodiscard]] std::vector<int> SliderValues() const;
    [[nodiscard]] std::string Title() const;

    // The menu item of a command; null when no menu holds it.
    [[nodiscard]] QAction* MenuItem(unsigned id) const;
    void TriggerMenuItem(unsigned id) const;
    // A mouse click on the command's toolbar button.
    void ClickToolbarButton(unsigned id) const;

    // Stops the drift, so that pixels stay as the test left them. Every load restarts it.
    void Freeze();
    // What the canvas shows right now, as RGB32.
    [[nodiscard]] QImage GrabCanvas() const;
    // Writes the picture into this test's folder; the path.
    std::string WritePicture(const std::string& name, const cv::Mat& picture);
    // Handles posted events (layouts, deferred deletes) without waiting.
    static void Settle();

    TempDir m_dir;

private:
    std::unique_ptr<CFantaroApp> m_app;
    std::unique_ptr<ModalGuard> m_guard;
    bool m_driftingAtStart = false;
};

// Pixels -----------------------------------------------------------------------------------

// The screen colour of one pixel of a canvas picture: blue, green, red as stored, alpha
// ignored, one channel shown grey.
[[nodiscard]] // A picture file read and written through the program's picture module, as the window does.
[[nodiscard]] cv::Mat ReadPicture(const std::string& path);
[[nodiscard]] bool SavePicture(const std::string& path, const cv::Mat& picture);

QRgb ShownColour(const cv::Mat& picture, int row, int col);

// Where the centre of picture pixel (col, row) lands when the picture fills w x h.
[[nodiscard]] QPoint CentreOnScreen(int col, int row, int cols, int rows, int w, int h);

// Pixels darker than mid-grey: ink on the white page.
[[nodiscard]] bool IsInk(QRgb pixel);
[[nodiscard]] int CountInk(const QImage& image, const QRect& area);

// The four canvas parameters that the sliders write, in slider order.
[[nodiscard]] std::vector<int> Parameters(const CFantaroView& canvas);

}  // namespace fantaro::test
