// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/Recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "record/CodecModule.h"
#include "record/FrameSink.h"
#include "platform/FileName.h"
#include "platform/ReplaceFile.h"

namespace fantaro {

namespace {

struct Extension {
    const char* ext;
    RecordFormat format;
};
// Matched exactly against the lowered extension; both .apng and .png give APNG.
constexpr Extension kExtensions[] = {
    {".gif", RecordFormat::Gif},   {".webp", RecordFormat::WebP}, {".apng", RecordFormat::Apng},
    {".png", RecordFormat::Apng},  {".mp4", RecordFormat::Mp4},
};

}  // namespace

bool Recorder::FormatFor(const std::string& path, RecordFormat& format) {
    const std::string ext = Lowered(ExtensionOf(path));
    // A path with no extension has no format, so Open refuses it.
    if (ext.empty()) return false;
    for (const Extension& e : kExtensions) {
        if (ext == e.ext) {
            format = e.format;
            return true;
        }
    }
    return false;
}

cv::Size Recorder::TargetSize(cv::Size picture, RecordFormat format, const RecordOptions& options) {
    cv::Size size = picture;
    const int longest = std::max(size.width, size.height);
    // The longest side is scaled to maxSide and each side is rounded. E.g. 1920x1080 with maxSide
    // 1080: scale 0.5625 gives 1080x608 (607.5 rounds up). max(1, …) keeps a very thin side from
    // reaching 0.
    if (!options.fullSize && options.maxSide > 0 && longest > options.maxSide) {
        const double scale = static_cast<double>(options.maxSide) / longest;
        size.width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
        size.height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    }
    // H.264 in 4:2:0 needs even sides: an odd side loses its last pixel (one that is 1 stays).
    if (format == RecordFormat::Mp4) {
        // Clearing the low bit drops an odd side to the even number below it: 608 stays 608, 607
        // becomes 606.
        if (size.width > 1) size.width &= ~1;
        if (size.height > 1) size.height &= ~1;
    }
    return size;
}

std::string Recorder::SizeProblem(const std::string& path, cv::Size picture, const RecordOptions& options) {
    RecordFormat format = RecordFormat::Gif;
    // Only MP4 has a size limit; an unknown extension reports nothing here and is refused by Open.
    if (!FormatFor(path, format) || format != RecordFormat::Mp4) return {};
    const cv::Size size = TargetSize(picture, format, options);
    // Only a side left at 1 fails. E.g. a 3x1 picture becomes 2x1 and is refused with "2x1".
    if (size.width >= 2 && size.height >= 2) return {};
    return "MP4 needs sides of at least 2 pixels, and the recording would be " + std::to_string(size.width) +
           "x" + std::to_string(size.height);
}

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, const RecordOptions& options,
                                         std::string& error, Failure* failure) {
    std::unique_ptr<Recorder> rec(new Recorder);
    rec->m_path = path;
    rec->m_options = options;
    // Every refusal returns null, which destroys rec; the destructor's Discard copes with m_sink
    // or m_file not yet made.
    const auto refuse = [&](Failure why) -> std::unique_ptr<Recorder> {
        error = "cannot record " + Quoted(path) + ": " + FailureReason(why);
        if (failure != nullptr) *failure = std::move(why);
        return nullptr;
    };
    if (!FormatFor(path, rec->m_format)) {
        return refuse({Failure::Kind::Unsupported, 0, path,
                       "no animation format for its extension (.gif, .webp, .apng, .png or .mp4)"});
    }
    std::string why;
    const SinkFactory* codecs = CodecModule(why);
    if (codecs == nullptr) {
        std::string places;
        for (const std::string& place : CodecModuleCandidates()) places += (places.empty() ? "" : ", ") + place;
        return refuse({Failure::Kind::NoModule, 0, places, why});
    }
    if (const std::string missing = codecs->MissingEncoder(rec->m_format); !missing.empty()) {
        return refuse({Failure::Kind::NoModule, 0, {}, missing});
    }

    struct stat st {};
    // A path that exists but is not a regular file is refused; a path that does not exist passes
    // on to TargetProblem.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse({Failure::Kind::NotAFile, 0, path, {}});
    if (const std::string why = TargetProblem(path); !why.empty()) {
        // The errno is inferred from the problem's text: ENAMETOOLONG when it matches that
        // message, EACCES for anything else.
        const int err = why == std::strerror(ENAMETOOLONG) ? ENAMETOOLONG : EACCES;
        return refuse({Failure::Kind::Other, err, path, why});
    }
    // Unnamed until finished, so that a killed program leaves nothing; a named hidden file
    // where the file system has no unnamed files.
    rec->m_file = std::make_unique<ReplaceFile>(path, "record");
    bool noUnnamed = false;
    std::string problem = rec->m_file->OpenUnnamed(noUnnamed);
    // Where unnamed files are not supported, the named file's result replaces the unnamed one's.
    if (noUnnamed) problem = rec->m_file->OpenNamed();
    if (!problem.empty()) {
        return refuse({Failure::Kind::Folder, rec->m_file->LastErrno(), ContainingFolder(path), problem});
    }
    // The sink is made here but started by the first frame, because the frame size and channel
    // count are known only then.
    rec->m_sink = codecs->MakeSink(rec->m_format);
    return rec;
}

Recorder::~Recorder() { Discard(); }

void Recorder::Discard() {
    m_sink.reset();  // closes whatever the encoder still holds open
    if (m_file) m_file->Discard();
}

std::string Recorder::Fail(Failure::Kind kind, const std::string& reason, int err) {
    // Only the first failure is kept, so the error sticks; every later call only discards again
    // and returns that first error.
    if (m_error.empty()) {
        m_failure = {kind, err, m_path, reason};
        m_error = "cannot record " + Quoted(m_path) + ": " + FailureReason(m_failure);
    }
    Discard();
    return m_error;
}

std::string Recorder::FailEncoder(const std::string& reason) {
    return Fail(Failure::Kind::Encode, reason, ErrnoOfText(reason));
}

namespace {

bool Acceptable(int type) {
    // Accepts 8-bit pictures with 1, 3 or 4 channels only.
    return CV_MAT_DEPTH(type) == CV_8U && (CV_MAT_CN(type) == 1 || CV_MAT_CN(type) == 3 || CV_MAT_CN(type) == 4);
}

}  // namespace

bool Recorder::Prepare(const cv::Mat& picture, RecordFormat format, const RecordOptions& options, cv::Mat& out) {
    if (picture.empty() || !Acceptable(picture.type())) return false;
    const cv::Size input = picture.size();
    const cv::Size size = TargetSize(input, format, options);
    // Sizes come first: area averaging on the original channels, then the layout the format takes.
    cv::Mat sized;
    // The capped size before any format's crop (GIF has none).
    const cv::Size scaled = TargetSize(input, RecordFormat::Gif, options);
    // Pictures are scaled with INTER_AREA to the capped size, then cropped from the top-left
    // corner as a view, without copying. E.g. a full-size 641x481 MP4 is not resized, and Rect(0,
    // 0, 640, 480) drops its right column and bottom row.
    if (scaled != input) {
        cv::resize(picture, sized, scaled, 0, 0, cv::INTER_AREA);
    } else {
        sized = picture;
    }
    if (sized.size() != size) sized = sized(cv::Rect(0, 0, size.width, size.height));

    const int channels = sized.channels();
    // APNG keeps every layout; WebP widens grey to BGR and keeps alpha; GIF and MP4 get plain BGR,
    // with alpha dropped.
    switch (format) {
        case RecordFormat::Apng:
            sized.copyTo(out);  // grey, colour and alpha all kept, losslessly
            break;
        case RecordFormat::WebP:
            if (channels == 1) cv::cvtColor(sized, out, cv::COLOR_GRAY2BGR);
            else sized.copyTo(out);
            break;
        case RecordFormat::Gif:
        case RecordFormat::Mp4:
            if (channels == 1) cv::cvtColor(sized, out, cv::COLOR_GRAY2BGR);
            else if (channels == 4) cv::cvtColor(sized, out, cv::COLOR_BGRA2BGR);
            else sized.copyTo(out);
            break;
    }
    return true;
}

std::string Recorder::AddFrame(const cv::Mat& picture, int ticksSincePrevious) {
    return Add(&picture, nullptr, picture.size(), picture.type(), ticksSincePrevious);
}

std::string Recorder::AddPrepared(const cv::Mat& prepared, cv::Size input, int inputType, int ticksSincePrevious) {
    return Add(nullptr, &prepared, input, inputType, ticksSincePrevious);
}

// picture to be prepared here, or prepared already (the other null).
std::string Recorder::Add(const cv::Mat* picture, const cv::Mat* prepared, cv::Size input, int inputType,
                          int ticksSincePrevious) {
    // Once any call has failed, every later Add returns the same error without touching the sink.
    if (!m_error.empty()) return m_error;
    if (m_finished) return Fail(Failure::Kind::Other, "the recording is already finished");
    if (input.empty() || !Acceptable(inputType)) {
        return Fail(Failure::Kind::Other, "the picture is not 8-bit grey, colour or colour with alpha");
    }
    // Prepare's false is ignored because the input checks above are the same ones it makes. A
    // prepared frame is taken as a cv::Mat header sharing the caller's pixels.
    auto make = [&](cv::Mat& out) {
        if (prepared != nullptr) {
            out = *prepared;  // the caller's, held only until the next frame replaces it
        } else {
            (void)Prepare(*picture, m_format, m_options, out);
        }
    };
    try {
        // The first frame fixes the input and output sizes and starts the encoder. It is only
        // held, and its ticksSincePrevious is ignored.
        if (m_frames == 0) {
            if (const std::string why = SizeProblem(m_path, input, m_options); !why.empty()) {
                return Fail(Failure::Kind::TooSmall, why);
            }
            m_input = input;
            m_size = TargetSize(m_input, m_format, m_options);
            const cv::Size capped = TargetSize(m_input, RecordFormat::Gif, m_options);  // uncropped
            if (capped != m_size) {
                // E.g. 641x481 gives "the last column and row were cropped".
                m_note = "H.264 needs even sides: the last " +
                         std::string(capped.width != m_size.width ? "column" : "row") +
                         (capped.width != m_size.width && capped.height != m_size.height
                              ? " and row were"
                              : " was") +
                         " cropped";
            }
            make(m_pending);
            const std::string why = m_sink->Start(m_file->WriterPath(), m_size, m_pending.channels());
            if (!why.empty()) return FailEncoder(why);
        } else {
            if (input != m_input) return Fail(Failure::Kind::Resized, "the picture changed size during the recording");
            // Each later frame writes the held one, starting at m_pendingStart and lasting these
            // ticks. E.g. frames 3 ticks apart: the first is written at 0 lasting 3, and
            // m_pendingStart becomes 3.
            const int ticks = std::max(1, ticksSincePrevious);
            if (const std::string why = m_sink->Write(m_pending, m_pendingStart, ticks); !why.empty()) {
                return FailEncoder(why);
            }
            m_lastTicks = ticks;
            m_pendingStart += ticks;
            m_ticks += ticks;
            // The new frame is made into m_scratch and swapped in, so the buffer of the frame just
            // written is reused for the next one.
            make(m_scratch);
            std::swap(m_pending, m_scratch);
        }
    } catch (const cv::Exception& e) {
        // cv::Exception's StsNoMem code is reported as memory; any other cv::Exception is reported
        // as an encoder failure.
        return Fail(e.code == cv::Error::StsNoMem ? Failure::Kind::Memory : Failure::Kind::Encode, e.err);
    } catch (const std::bad_alloc&) {
        return Fail(Failure::Kind::Memory, "out of memory");
    }
    // m_frames counts only frames that were accepted without error.
    ++m_frames;
    return {};
}

std::string Recorder::Finish(int aloneTicks, int lastTicks) {
    if (!m_error.empty()) return m_error;
    if (m_finished) return {};
    if (m_frames == 0) return Fail(Failure::Kind::Other, "no frame was recorded");
    // A lone frame lasts aloneTicks (at least 1). Otherwise the frame lasts lastTicks when given,
    // else repeats the previous duration: with the previous frame at 3 and lastTicks 0, it gets 3.
    const int ticks = m_lastTicks > 0 ? (lastTicks > 0 ? lastTicks : m_lastTicks) : std::max(1, aloneTicks);
    if (std::string why = m_sink->Write(m_pending, m_pendingStart, ticks); !why.empty()) return FailEncoder(why);
    m_ticks += ticks;
    if (std::string why = m_sink->Finish(); !why.empty()) return FailEncoder(why);
    // The sink is released before Commit, so the encoder holds nothing open when the file is
    // named.
    m_sink.reset();
    if (std::string why = m_file->Commit(); !why.empty()) {
        return Fail(Failure::Kind::Write, why, m_file->LastErrno());
    }
    // After success, the frame buffers are freed; m_finished makes later Adds fail and later
    // Finish calls return empty.
    m_pending.release();
    m_scratch.release();
    m_finished = true;
    return {};
}

}  // namespace fantaro
