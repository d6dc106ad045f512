#pragma once
#include <string>

#include <opencv2/core.hpp>

namespace fantaro {

// OUTPUT is written whole or not at all: the picture goes to a temporary file in the same
// folder, with the same extension so that the writer picks the same format, and is renamed
// over OUTPUT only once complete. Until then OUTPUT is untouched; a failure, a destructor or
// an interrupting signal removes the temporary. Hand-written rather than QSaveFile: the
// renderer links no Qt, and cv::imwrite needs the temporary to carry OUTPUT's extension.
class OutputFile {
public:
    explicit OutputFile(std::string path) : m_path(std::move(path)) {}
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the extension and the target, and creates the temporary. A message on failure.
    [[nodiscard]] std::string Prepare();
    // Writes the picture and moves it into place. A message on failure.
    [[nodiscard]] std::string Commit(const cv::Mat& image);

private:
    void Discard();

    std::string m_path;
    std::string m_temp;
    int m_slot = -1;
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
