// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ReplaceFile.h"

namespace fantaro {

// OUTPUT is written whole or not at all, and nothing appears in its folder before the picture
// is ready. Prepare opens an unnamed file there (O_TMPFILE), so that even SIGKILL leaves
// nothing; Commit encodes the picture into it and puts it in place (ReplaceFile). Where the
// file system has no O_TMPFILE, Commit writes a named temporary instead, which a failure, the
// destructor or an interrupting signal removes.
class OutputFile {
public:
    explicit OutputFile(std::string path) : m_path(std::move(path)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the extension, the target and the folder. A message on failure.
    [[nodiscard]] std::string Prepare(bool allowUnnamed = true);
    // Writes the picture and moves it into place. A message on failure.
    [[nodiscard]] std::string Commit(const cv::Mat& image);

    // Whether Prepare got an unnamed file (false: the named fallback is in use).
    [[nodiscard]] bool Unnamed() const { return m_file && m_file->Unnamed(); }

private:
    std::string m_path;
    std::string m_ext;
    std::unique_ptr<ReplaceFile> m_file;
};

// Keeps the libraries' own chatter (decoder warnings, log lines) off standard error while
// alive, so that the program's messages stay one line each.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved = -1;
};

}  // namespace fantaro
