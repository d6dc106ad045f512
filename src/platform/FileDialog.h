// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace fantaro {

// What a document asks of the platform's file-open dialog.
struct OpenDialogRequest {
    std::string defaultExtension;  // "bmp"
    std::string filter;            // display texts and patterns, separated by '|'
    std::string initialFolder;
};

}  // namespace fantaro
