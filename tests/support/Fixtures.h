// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "canvas/FantaroView.h"

namespace fantaro::test {

// The four sliders as the user knows them, written down once for every suite: the canvas
// parameter each one sets, its range and its start. Not read from the program's own table,
// so that a changed row shows.
struct ExpectedSlider {
    const char* name;
    int CanvasParams::*param;
    int min;
    int max;
    int start;
};
inline constexpr std::array<ExpectedSlider, 4> kExpectedSliders = {{
    {"speed", &CanvasParams::interval, 20, 600, 300},
    {"shake", &CanvasParams::shake, 2, 10, 6},
    {"swirl", &CanvasParams::swirl, -2, 2, 0},
    {"noise", &CanvasParams::noise, 0, 1000, 0},
}};
// The four parameters at their start, in slider order.
inline const std::vector<int> kStartParameters = {300, 6, 0, 0};

// Puts a picture on the canvas as opening one does (an event, counted).
inline void SetPicture(CFantaroView& view, cv::Mat picture) {
    view.Apply(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, std::move(picture)));
}

// A picture whose every byte differs from its neighbours', so that any misplaced copy shows.
[[nodiscard]] cv::Mat PatternImage(int rows, int cols, int channels);

// Byte-for-byte equality of two pictures, size and type included; two empty ones are equal.
[[nodiscard]] bool SameBytes(const cv::Mat& a, const cv::Mat& b);

// A file's whole content ("" when it cannot be read), and the names in a folder.
[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] std::set<std::string> Listing(const std::string& folder);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::string& Path() const { return m_path; }
    [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace fantaro::test
