// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RenderCapture.h"

#include "cli/OutputFile.h"

namespace fantaro {

std::string RenderCapture::Open() {
    if (!m_args.record.empty()) {
        // The file is opened now, so that a bad name or folder ends the run before the work;
        // its first frame is the picture at the step --record was given before.
        RecordOptions options;
        options.fullSize = m_args.fullSize;
        m_session = RecordSession::Open(m_args.record, options, m_error, 0);
        if (!m_session) return m_error;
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

void RenderCapture::Check(const RecordSession::TickResult& result) {
    if (!result.ok && m_error.empty()) m_error = m_session->Error();
}

void RenderCapture::At(std::size_t index, const cv::Mat& picture, unsigned long long changes) {
    if (m_session && !m_recording && index == m_args.recordAt) {
        m_recording = true;
        Check(m_session->Begin(picture, changes));
    }
    if (!m_args.frames.empty() && !m_writingFrames && index == m_args.framesAt) {
        m_writingFrames = true;
        m_framesSeen = changes;
        WriteFrameFile(picture);
    }
}

void RenderCapture::Tick(const cv::Mat& picture, unsigned long long changes) {
    if (!m_error.empty()) return;
    if (m_recording) Check(m_session->Tick(picture, changes, false));
    if (m_writingFrames && changes != m_framesSeen) {
        m_framesSeen = changes;
        WriteFrameFile(picture);
    }
}

void RenderCapture::Frame(const cv::Mat& picture, unsigned long long changes) {
    if (!m_error.empty()) return;
    if (m_recording) Check(m_session->Frame(picture, changes));
    if (m_writingFrames) {
        m_framesSeen = changes;
        WriteFrameFile(picture);
    }
}

void RenderCapture::WriteFrameFile(const cv::Mat& picture) {
    if (!m_error.empty()) return;
    OutputFile file(FrameName(m_args.frames, m_nextFrame++));
    std::string problem = file.Prepare();
    if (problem.empty()) problem = file.Commit(picture);
    if (!problem.empty()) m_error = problem;
}

std::string RenderCapture::Finish(int intervalMs) {
    if (m_error.empty() && m_session) m_error = m_session->Finish(intervalMs);
    m_session.reset();  // a failed recording leaves nothing
    return m_error;
}

}  // namespace fantaro
