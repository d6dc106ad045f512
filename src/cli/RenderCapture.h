// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "cli/RecordArgs.h"
#include "record/RecordSession.h"

namespace fantaro {

// The renderer's --record and --frames: both take the same frames, from the step each was
// given before: one at every tick at which the canvas's change count moved (a pass), and one
// after every stroke and filter. The recording is a RecordSession, timed as the window's,
// encoding on this thread. Every failure is an OUTPUT-like one (exit 4): the first is kept
// and later frames are skipped.
class RenderCapture {
public:
    explicit RenderCapture(RecordArgs args) : m_args(std::move(args)) {}
    RenderCapture(const RenderCapture&) = delete;
    RenderCapture& operator=(const RenderCapture&) = delete;

    // Checks the record file and the first frame file before any work. A message on failure.
    [[nodiscard]] std::string Open();
    // Before step `index` (or after the last, with index == number of steps): starts what was
    // given there, the picture as it is being the first frame.
    void At(std::size_t index, const cv::Mat& picture, unsigned long long changes);
    // After a tick of the canvas: a frame when the change count moved.
    void Tick(const cv::Mat& picture, unsigned long long changes);
    // After a stroke or a filter: a frame, even when the picture did not change.
    void Frame(const cv::Mat& picture, unsigned long long changes);
    // Writes the recording's last frame (lasting as long as the one before it, or the pass
    // interval when alone) and puts the file in place. A message on failure.
    [[nodiscard]] std::string Finish(int intervalMs);
    // The first failure so far; empty while all is well.
    [[nodiscard]] const std::string& Error() const { return m_error; }

private:
    void WriteFrameFile(const cv::Mat& picture);
    void Check(const RecordSession::TickResult& result);

    RecordArgs m_args;
    std::unique_ptr<RecordSession> m_session;
    bool m_recording = false;
    bool m_writingFrames = false;
    unsigned long long m_framesSeen = 0;  // the change count at the last frame file
    int m_nextFrame = 0;
    std::string m_error;
};

}  // namespace fantaro
