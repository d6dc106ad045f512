// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "pixels/ImageLoad.h"
#include "pixels/PictureCodec.h"
#include "platform/FileName.h"

namespace fantaro {

namespace {

// Turns the current errno into its text; call it right after the failing system call, before
// anything else can change errno.
std::string Errno() { return std::strerror(errno); }

// The reason in one of OpenCV's error lines: "... error: (-5:Bad argument) WHY in function ...".
std::string Reason(const std::string& text) {
    // Only the first line counts, e.g. "... error: (-5:Bad argument) no writer in function 'x'" is
    // cut first to that line, then to "no writer".
    std::string line = text.substr(0, text.find('\n'));
    const auto err = line.find("error: (");
    if (err != std::string::npos) {
        const auto close = line.find(") ", err);
        // Keeps what follows the ") " that closes the error code; with no closing bracket, the
        // whole line is kept.
        if (close != std::string::npos) line = line.substr(close + 2);
    }
    const auto where = line.find(" in function");
    if (where != std::string::npos) line.erase(where);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The message ends up inside a one-line error, so the escaped form is taken rather than the
    // raw bytes.
    const std::string quoted = Quoted(line);  // escapes stray control bytes
    // Keeps only what lies between the first and last character of the quoted form.
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

// Flushing both streams first sends text already buffered to the real standard error rather than
// to /dev/null.
QuietStderr::QuietStderr() {
    std::fflush(stderr);
    std::cerr.flush();
    m_saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If either descriptor is missing, standard error is left as it was, and the destructor
    // restores nothing when m_saved is negative.
    if (m_saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
    std::fflush(stderr);
    std::cerr.flush();
    if (m_saved < 0) return;
    // Puts the saved descriptor back on standard error, then closes the copy so that no descriptor
    // leaks per use.
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
}

std::string OutputFile::Prepare(bool allowUnnamed) {
    const std::string name = Quoted(m_path);
    const std::string folder = ContainingFolder(m_path);
    const std::string base = BaseNameOf(m_path);
    // A path ending in a separator, "." or ".." cannot name a file to write.
    if (base.empty() || base == "." || base == "..") return name + " names a folder, not a file";

    struct stat st {};
    // When stat fails, for example because OUTPUT does not exist yet, the checks that follow still
    // run, since a new file is allowed.
    if (stat(m_path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return name + " is a folder, not a file";
        if (!S_ISREG(st.st_mode)) return name + " is not a regular file";
    }
    if (const std::string why = TargetProblem(m_path); !why.empty()) return "cannot write " + name + ": " + why;

    m_ext = ExtensionOf(m_path);
    if (m_ext.empty()) return name + " has no extension to pick the picture format";
    std::string missing;
    const PictureCodec* codecs = PictureCodecs(missing);
    if (codecs == nullptr) return name + ": " + missing;
    bool known = false;
    try {
        // The writer is looked up by a made-up file name carrying the extension, and a codec
        // exception counts as no writer.
        known = codecs->HaveWriter("x" + m_ext);
    } catch (const cv::Exception&) {
        known = false;
    }
    if (!known) return name + ": no picture format for the extension " + Quoted(m_ext);

    m_file = std::make_unique<ReplaceFile>(m_path, "render");
    if (allowUnnamed) {
        bool noUnnamed = false;
        // When the file system has no unnamed files, noUnnamed is set and the run falls back to
        // the folder check below; any other failure ends Prepare.
        const std::string why = m_file->OpenUnnamed(noUnnamed);
        if (m_file->IsOpen()) return {};
        if (!noUnnamed) return "cannot write in the folder " + Quoted(folder) + ": " + why;
    }
    // The named temporary is made only once the picture is ready.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot write in the folder " + Quoted(folder) + ": " + Errno();
    }
    return {};
}

std::string OutputFile::Commit(const cv::Mat& image) {
    const std::string name = Quoted(m_path);
    if (!m_file) return "cannot write " + name + ": not prepared";
    std::vector<uchar> bytes;
    bool encoded = false;
    std::string why;
    const PictureCodec* codecs = PictureCodecs(why);
    if (codecs == nullptr) return "cannot write " + name + ": " + why;
    {
        // The encoder reports its reasons on std::cerr; catch them for our own message.
        std::ostringstream said;
        // Swaps std::cerr's buffer for the string stream; it is restored below on every path that
        // leaves this block through one of the two catches.
        std::streambuf* old = std::cerr.rdbuf(said.rdbuf());
        try {
            QuietStderr quiet;
            encoded = codecs->Encode(m_ext, ToWritableFormat(Lowered(m_ext), image), bytes);
        } catch (const cv::Exception& e) {
            why = Reason(e.what());
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
        std::cerr.rdbuf(old);
        // An exception's reason wins; otherwise the first line the encoder wrote on std::cerr is
        // used.
        if (why.empty()) why = Reason(said.str());
    }
    if (!encoded) return "cannot write " + name + (why.empty() ? "" : ": " + why);

    // With an unnamed file already open nothing is opened; otherwise the named temporary is
    // created only now.
    std::string problem = m_file->IsOpen() ? std::string() : m_file->OpenNamed();
    if (problem.empty()) problem = m_file->Write(bytes.data(), bytes.size());
    if (problem.empty()) problem = m_file->Commit();
    // Any failed step removes what was written, so that no part of the picture is left behind.
    if (!problem.empty()) m_file->Discard();
    return problem.empty() ? problem : "cannot write " + name + ": " + problem;
}

}  // namespace fantaro
