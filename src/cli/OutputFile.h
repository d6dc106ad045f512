// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace fantaro {

// OUTPUT is written whole or not at all, and nothing appears in its folder before the picture
// is ready. Prepare opens an unnamed file there (O_TMPFILE), so that even SIGKILL leaves
// nothing; Commit encodes the picture into it and links it into place under a fresh name that
// is renamed over OUTPUT at once. Where the file system has no O_TMPFILE, Commit writes a named
// temporary instead, which a failure, the destructor or an interrupting signal removes.
class OutputFile {
public:
    explicit OutputFile(std::string path) : m_path(std::move(path)) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the extension, the target and the folder. A message on failure.
    [[nodiscard]] std::string Prepare(bool allowUnnamed = true);
    // Writes the picture and moves it into place. A message on failure.
    [[nodiscard]] std::string Commit(const cv::Mat& image);

    // Whether Prepare got an unnamed file (false: the named fallback is in use).
    [[nodiscard]] bool Unnamed() const { return m_fd >= 0; }

private:
    [[nodiscard]] std::string WriteNamed(const std::vector<uchar>& bytes);
    [[nodiscard]] std::string LinkUnnamed(const std::vector<uchar>& bytes);
    void Discard();

    std::string m_path;
    std::string m_folder;
    std::string m_ext;
    unsigned m_mode = 0666;
    int m_fd = -1;       // the unnamed file
    std::string m_temp;  // a named temporary while it exists
    int m_slot = -1;     // its place among those a signal removes
};

// Temporaries removed if SIGINT, SIGTERM or SIGHUP ends the process; a slot, or -1 if none is
// free (then the file is only removed the ordinary way).
int TrackTemporary(const std::string& temp);
void UntrackTemporary(int slot);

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
