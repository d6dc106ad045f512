// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/PictureExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "pixels/ImageLoad.h"
#include "pixels/PictureCodec.h"
#include "platform/FileName.h"
#include "platform/ReplaceFile.h"

namespace fantaro {

namespace {

// Gives the lowercase extension without its dot: "Photo.PNG" gives "png". A name with no extension
// gives an empty string, which matches no export type.
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return Lowered(ext);
}

}  // namespace

// An empty name never matches, not even another empty one. equivalent answers only when both files
// exist. Otherwise both names are resolved through their existing parts and compared, and any
// error there counts as different files.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    // A name not written yet is only the same file when both names resolve alike.
    const auto ca = std::filesystem::weakly_canonical(a, error);
    if (error) return false;
    const auto cb = std::filesystem::weakly_canonical(b, error);
    return !error && ca == cb;
}

// The type is checked before the name, so a wrong extension on the opened picture itself reports
// UnknownType.
ExportProblem CheckExportPath(const std::string& path, const std::string& opened) {
    const std::string ext = LowerExtension(path);
    const std::vector<std::string>& known = ExportExtensions();
    if (std::find(known.begin(), known.end(), ext) == known.end()) return ExportProblem::UnknownType;
    if (SameFile(path, opened)) return ExportProblem::OpenedPicture;
    return ExportProblem::None;
}

// Built once, on the first call, from the codecs present at that moment. The list keeps the fixed
// order below, so png comes first whenever it can be written.
const std::vector<std::string>& ExportExtensions() {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> found;
        std::string missing;
        const PictureCodec* codecs = PictureCodecs(missing);
        for (const char* ext : {"png", "jpg", "jpeg", "bmp", "webp", "tif", "tiff"}) {
            // Without the codecs every name is offered, so the export itself says what is missing.
            if (codecs == nullptr || codecs->HaveWriter(std::string(".") + ext)) found.emplace_back(ext);
        }
        return found;
    }();
    return extensions;
}

// Counts up from 001 until a name is free. With opened "/pics/cat.jpg" and ext "png", it tries
// "/pics/cat-fantaro-001.png", then 002, and so on. Past 999 the number simply grows to four
// digits. The loop ends only when exists says no for a name that is not the opened picture.
std::string ProposeBeside(const std::string& opened, const std::string& folder, const std::string& ext,
                          const std::function<bool(const std::string&)>& exists) {
    const std::filesystem::path base(opened);
    const std::filesystem::path dir = opened.empty() ? std::filesystem::path(folder) : base.parent_path();
    const std::string stem = opened.empty() ? std::string("picture") : base.stem().string();
    for (int n = 1;; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        const std::string candidate = (dir / (stem + "-fantaro-" + number + "." + ext)).string();
        if (!exists(candidate) && !SameFile(candidate, opened)) return candidate;
    }
}

ExportResult ExportPicture(const cv::Mat& picture, const std::string& path, const std::string& opened) {
    if (const ExportProblem problem = CheckExportPath(path, opened); problem != ExportProblem::None) return {problem, {}, {}};
    const std::string ext = LowerExtension(path);

    cv::Mat out = ToWritableFormat("." + ext, picture);
    // JPEG has no alpha, and BMP's is one that readers ignore (OpenCV's included): colour only.
    if ((ext == "jpg" || ext == "jpeg" || ext == "bmp") && picture.channels() == 4) {
        cv::cvtColor(picture, out, cv::COLOR_BGRA2BGR);
    }
    std::vector<uchar> bytes;
    std::string missing;
    const PictureCodec* codecs = PictureCodecs(missing);
    // Every failure from here on reports WriteFailed. The kind says which step failed, and err
    // carries the system's number when there is one.
    const auto failed = [&path](const std::string& detail, Failure::Kind kind, int err = 0) {
        return ExportResult{ExportProblem::WriteFailed, detail, Failure{kind, err, path, detail}};
    };
    if (codecs == nullptr) return failed(missing, Failure::Kind::NoModule);
    try {
        if (!codecs->Encode("." + ext, out, bytes)) return failed("encoder refused the picture", Failure::Kind::Encode);
    } catch (const cv::Exception& e) {
        // OpenCV's out-of-memory code is kept apart, so the window can word it as lack of memory
        // rather than as a refused picture.
        return failed(e.what(), e.code == cv::Error::StsNoMem ? Failure::Kind::Memory : Failure::Kind::Encode);
    }
    // Whole or not at all, as every file the program writes; the reason is the system's own
    // (a full disk says so), kept as data for the window to word.
    ReplaceFile file(path, "export");
    bool noUnnamed = false;
    // An unnamed temporary file is tried first, and a named one is used only when the system
    // cannot make an unnamed one. Each later step runs only while no reason has been returned.
    std::string why = file.OpenUnnamed(noUnnamed);
    if (noUnnamed) why = file.OpenNamed();
    if (why.empty()) why = file.Write(bytes.data(), bytes.size());
    if (why.empty()) why = file.Commit();
    if (!why.empty()) {
        // The error number is read before Discard runs, so it belongs to the step that failed.
        const int err = file.LastErrno();
        file.Discard();
        return failed(why, Failure::Kind::Write, err);
    }
    return {};
}

}  // namespace fantaro
