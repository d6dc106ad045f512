// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace fantaro {

// Why a file could not be made, as data rather than words, so that each program words it in
// its own language: the renderer in English (FailureReason), the window in Japanese.
struct Failure {
    enum class Kind {
        None,
        Unsupported,  // no format for the name's extension
        NoModule,     // a module or an encoder is not installed; detail says which, path
                      // names the places a missing module was looked for
        NotAFile,     // the name belongs to something that is not a regular file
        Folder,       // no file can be made in the folder (path is the folder)
        Write,        // writing the file or giving it its name failed
        Encode,       // the encoder failed; detail in its own words
        Memory,       // out of memory
        Resized,      // the picture changed size during a recording
        TooSmall,     // the format cannot hold a picture this small (MP4 under 2 pixels a side)
        Other,        // detail says
    };
    Kind kind = Kind::None;
    int err = 0;         // errno when the system said why, else 0
    std::string path;    // the file or folder concerned
    std::string detail;  // English words for what kind and err leave open

    [[nodiscard]] explicit operator bool() const { return kind != Kind::None; }
};

// The reason in English, without the action: "cannot write in the folder '/x': No such file
// or directory", "out of memory", or the detail.
[[nodiscard]] std::string FailureReason(const Failure& failure);

// The errno a library's message ends in (": No space left on device"), when it ends in the
// system's words for one: the encoders give their reasons only as text.
[[nodiscard]] int ErrnoOfText(const std::string& text);

}  // namespace fantaro
