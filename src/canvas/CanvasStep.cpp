// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/CanvasStep.h"

#include <opencv2/imgproc.hpp>

#include "pixels/AnimationPass.h"
#include "pixels/Filters.h"

namespace fantaro {

void RunCanvasEvent(const CanvasEvent& event, cv::Mat& picture, CRandom& random, cv::Scalar& penColor) {
    using Kind = CanvasEvent::Kind;
    // Only Pass and StrokePress advance the generator, and Restore sets it. No other kind touches
    // it.
    switch (event.kind) {
        case Kind::Pass: RunPass(picture, event.params, random); break;
        case Kind::StrokePress: {
            // The three draws are taken into locals so their order is fixed; argument evaluation
            // order is unspecified. Example: draws 300, 5 and 511 give (44, 5, 255, 0).
            const int d1 = random.Next();
            const int d2 = random.Next();
            const int d3 = random.Next();
            penColor = cv::Scalar(d1 % 256, d2 % 256, d3 % 256, 0);
            break;
        }
        // The segment uses the colour of the latest press, or of a restore, whichever came last.
        case Kind::StrokeSegment: cv::line(picture, event.from, event.to, penColor, 10, cv::LINE_8, 0); break;
        case Kind::StrokeRelease: break;
        case Kind::Filter: ApplyFilter(picture, event.filter); break;
        case Kind::Gamma: ApplyLookup(picture, MakeGammaTable(event.gamma)); break;
        case Kind::Revert:
        // cv::Mat assignment shares the event's buffer without copying. A Load whose picture is
        // empty leaves the canvas without one.
        case Kind::Load: picture = event.picture; break;
        case Kind::Clear: picture.release(); break;
        case Kind::Restore:
            picture = event.picture;
            random.SetState(event.random);
            penColor = event.pen;
            break;
    }
}

}  // namespace fantaro
