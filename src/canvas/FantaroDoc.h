#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Document.h"

namespace fantaro {

inline constexpr long HINT_CLEAR = 1;
inline constexpr long HINT_LOAD = 3;

// What File > Open asks of the platform's file dialog.
struct OpenDialogRequest {
    std::string defaultExtension;  // "bmp"
    std::string filter;            // display texts and patterns, separated by '|'
    std::string initialFolder;
};
inline constexpr const char* kOpenDialogFilter =
    "全ての形式(*.bmp;*.png;*.jpg)|*.bmp;*.png;*.jpg|Bitmapファイル(*.bmp)|*.bmp|"
    "PNGファイル(*.png)|*.png|Jpgファイル(*.jpg)|*.jpg|";

// The document: the path of the opened picture, and the hints that tell the views about it.
class CFantaroDoc : public CDocument {
public:
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;

    // File > Open. Runs the dialog in the remembered folder; on acceptance opens the file
    // directly (no initial update, title unchanged) and remembers its folder.
    void OnFileOpen();
    bool OnCmdMsg(unsigned id) override;  // File > Open is the document's

    std::string m_strImagePath;  // UTF-8, as given: nothing is lost on the way to the reader

    // Shows the open dialog; nullopt when the user cancels.
    std::function<std::optional<std::string>(const OpenDialogRequest&)> m_showOpenDialog;

private:
    const std::string* m_pInitialDir = nullptr;  // set on the first File > Open
};

}  // namespace fantaro
