// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "platform/Clock.h"
#include "platform/Failure.h"

namespace fantaro {

class FrameSink;
class ReplaceFile;

enum class RecordFormat { Gif, WebP, Apng, Mp4 };

struct RecordOptions {
    bool fullSize = false;  // keep the picture's size instead of capping it
    int maxSide = 1080;     // longest side of a capped recording
};

// Writes a series of pictures as an animation: animated GIF, WebP (lossless), APNG or MP4
// (H.264), picked by the extension of the path. Time is counted in 20 ms ticks: each frame
// lasts the ticks until the next one, the last one as long as the one before it.
//
// A frame is held until the next one arrives, since only then is its duration known. The file
// is written as an unnamed file in the target's folder (ReplaceFile) and named by Finish; any
// failure, destruction before Finish or a killed process leaves nothing, so the target is never
// half-written. Where the file system has no unnamed files, a hidden named one stands in.
// Every error names the file and the reason, and sticks: later calls return it again.
class Recorder {
public:
    // Checks the extension, the encoder and the folder, and creates the temporary.
    // Null with error set (and failure, if given) when any of them fails.
    [[nodiscard]] static std::unique_ptr<Recorder> Open(const std::string& path,
                                                        const RecordOptions& options,
                                                        std::string& error, Failure* failure = nullptr);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // picture: 8-bit grey, BGR or BGRA, the same size every time. ticksSincePrevious is the
    // previous frame's duration (at least 1 is used; ignored for the first frame).
    [[nodiscard]] std::string AddFrame(const cv::Mat& picture, int ticksSincePrevious);
    // AddFrame in two halves, so that scaling can run on another thread than encoding: Prepare
    // makes the frame exactly as AddFrame would write it (false: the picture is not one AddFrame
    // takes, out untouched), and AddPrepared takes it with the original picture's size and type.
    [[nodiscard]] static bool Prepare(const cv::Mat& picture, RecordFormat format, const RecordOptions& options,
                                      cv::Mat& out);
    [[nodiscard]] std::string AddPrepared(const cv::Mat& prepared, cv::Size input, int inputType,
                                          int ticksSincePrevious);
    // Writes the held frame, lasting lastTicks when given (the ticks it was seen), else as long
    // as the one before it, or aloneTicks when it is the only one; closes the file and renames
    // it into place. Empty on success.
    [[nodiscard]] std::string Finish(int aloneTicks, int lastTicks = 0);

    [[nodiscard]] const std::string& Path() const { return m_path; }
    // The first failure as data; the error's words come from it.
    [[nodiscard]] const Failure& Failed() const { return m_failure; }
    [[nodiscard]] RecordFormat Format() const { return m_format; }
    // The size frames are written at; empty until the first frame.
    [[nodiscard]] cv::Size FrameSize() const { return m_size; }
    [[nodiscard]] int Frames() const { return m_frames; }
    // Ticks covered by the frames so far, the held one not counted.
    [[nodiscard]] long long Ticks() const { return m_ticks; }
    // What was changed to fit the format (e.g. a side cropped by one pixel); empty if nothing.
    [[nodiscard]] const std::string& Note() const { return m_note; }

    // The format for a path's extension, if there is one.
    [[nodiscard]] static bool FormatFor(const std::string& path, RecordFormat& format);
    // The size a picture is recorded at.
    [[nodiscard]] static cv::Size TargetSize(cv::Size picture, RecordFormat format,
                                             const RecordOptions& options);
    // Why a picture of this size cannot be recorded in path's format ("MP4 needs sides of at
    // least 2 pixels"), known before the first frame; empty when it can.
    [[nodiscard]] static std::string SizeProblem(const std::string& path, cv::Size picture,
                                                 const RecordOptions& options);

private:
    Recorder() = default;
    std::string Fail(Failure::Kind kind, const std::string& reason, int err = 0);
    std::string FailEncoder(const std::string& reason);
    std::string Add(const cv::Mat* picture, const cv::Mat* prepared, cv::Size input, int inputType, int ticks);
    void Discard();

    std::string m_path;
    std::unique_ptr<ReplaceFile> m_file;  // the file being written until Finish names it
    RecordFormat m_format = RecordFormat::Gif;
    RecordOptions m_options;
    std::unique_ptr<FrameSink> m_sink;
    std::string m_error;
    Failure m_failure;
    std::string m_note;
    cv::Size m_input;  // size of the pictures given
    cv::Size m_size;   // size written
    cv::Mat m_pending;
    cv::Mat m_scratch;
    long long m_pendingStart = 0;
    int m_lastTicks = 0;
    int m_frames = 0;
    long long m_ticks = 0;
    bool m_finished = false;
};

}  // namespace fantaro
