// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

#include <opencv2/core.hpp>

#include "pixels/AnimationPass.h"
#include "pixels/Filters.h"

namespace fantaro {

// A change of the canvas's picture or generator, described as data before it runs. The canvas
// runs these in arrival order (a pass on its worker where the window can post), and the change
// count and whoever watches the canvas (the recording, a history) see each one as it takes
// effect, in that order. Run again from the same picture, generator state and parameters, the
// same events give the same bytes.
struct CanvasEvent {
    enum class Kind {
        Pass,           // params: one pass of the drift
        StrokePress,    // the pen's colour, three draws from the generator; no pixel changes
        StrokeSegment,  // from, to: a line in picture coordinates, in the press's colour
        StrokeRelease,  // the stroke ends; no pixel changes
        Filter,         // filter: one of the panel's filters
        Gamma,          // gamma: a contrast change by a lookup table
        Revert,         // picture: the opened file as read again
        Load,           // picture: a newly opened file, empty when it could not be read
        Clear,          // no picture any more
        Restore,        // picture, random, pen: a moment of the history shown again
    };
    Kind kind = Kind::Pass;
    PassParams params;
    cv::Point from;
    cv::Point to;
    Filter filter = Filter::Blur;
    float gamma = 1.0f;
    std::uint32_t random = 1;  // Restore: the generator's state
    cv::Scalar pen{0, 0, 0, 0};  // Restore: the pen's colour
    // Once run, this shares the canvas's buffer, which later events change in place: clone it
    // to keep it.
    cv::Mat picture;

    [[nodiscard]] static CanvasEvent MakePass(const PassParams& params) {
        CanvasEvent e;
        e.params = params;
        return e;
    }
    [[nodiscard]] static CanvasEvent Make(Kind kind) {
        CanvasEvent e;
        e.kind = kind;
        return e;
    }
    [[nodiscard]] static CanvasEvent MakeSegment(cv::Point from, cv::Point to) {
        CanvasEvent e = Make(Kind::StrokeSegment);
        e.from = from;
        e.to = to;
        return e;
    }
    [[nodiscard]] static CanvasEvent MakeFilter(Filter filter) {
        CanvasEvent e = Make(Kind::Filter);
        e.filter = filter;
        return e;
    }
    [[nodiscard]] static CanvasEvent MakeGamma(float gamma) {
        CanvasEvent e = Make(Kind::Gamma);
        e.gamma = gamma;
        return e;
    }
    [[nodiscard]] static CanvasEvent MakePicture(Kind kind, cv::Mat picture) {
        CanvasEvent e = Make(kind);
        e.picture = std::move(picture);
        return e;
    }
    [[nodiscard]] static CanvasEvent MakeRestore(cv::Mat picture, std::uint32_t random, cv::Scalar pen) {
        CanvasEvent e = MakePicture(Kind::Restore, std::move(picture));
        e.random = random;
        e.pen = pen;
        return e;
    }
    // Whether the shown picture changes, which the change count counts. A press and a release
    // change none (the press only draws its colour).
    [[nodiscard]] bool ChangesPicture() const { return kind != Kind::StrokePress && kind != Kind::StrokeRelease; }
};

}  // namespace fantaro
