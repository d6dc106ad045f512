// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RenderCapture.h"

#include <algorithm>
#include <climits>

#include "cli/OutputFile.h"

namespace fantaro {

std::string RenderCapture::Open() {
    if (!m_args.record.empty()) {
        RecordOptions options;
        options.fullSize = m_args.fullSize;
        m_recorder = Recorder::Open(m_args.record, options, m_error);
        if (!m_recorder) return m_error;
    }
    if (!m_args.frames.empty()) {
        // The first frame file is tried now, as OUTPUT is: a wrong folder or extension ends
        // the run before the work.
        OutputFile first(FrameName(m_args.frames, 0));
        if (std::string problem = first.Prepare(); !problem.empty()) {
            m_error = problem;
            return m_error;
        }
    }
    return {};
}

void RenderCapture::At(std::size_t index, const cv::Mat& picture) {
    if (m_recorder && !m_recording && index == m_args.recordAt) {
        m_recording = true;
        m_lastRecorded = m_now;
        if (std::string why = m_recorder->AddFrame(picture, 0); !why.empty() && m_error.empty()) m_error = why;
    }
    if (!m_args.frames.empty() && !m_writingFrames && index == m_args.framesAt) {
        m_writingFrames = true;
        WriteFrameFile(picture);
    }
}

void RenderCapture::Frame(const cv::Mat& picture) {
    if (!m_error.empty()) return;
    if (m_recording) {
        const long long ticks = std::min<long long>(m_now - m_lastRecorded, INT_MAX);
        m_lastRecorded = m_now;
        if (std::string why = m_recorder->AddFrame(picture, static_cast<int>(ticks)); !why.empty()) {
            m_error = why;
            return;
        }
    }
    if (m_writingFrames) WriteFrameFile(picture);
}

void RenderCapture::WriteFrameFile(const cv::Mat& picture) {
    if (!m_error.empty()) return;
    OutputFile file(FrameName(m_args.frames, m_nextFrame++));
    std::string problem = file.Prepare();
    if (problem.empty()) problem = file.Commit(picture);
    if (!problem.empty()) m_error = problem;
}

std::string RenderCapture::Finish(int intervalMs) {
    if (m_error.empty() && m_recorder) {
        const int interval = std::max(1, (intervalMs + kRecordTickMs - 1) / kRecordTickMs);
        m_error = m_recorder->Finish(interval);
    }
    m_recorder.reset();  // a failed recording leaves nothing
    return m_error;
}

}  // namespace fantaro
