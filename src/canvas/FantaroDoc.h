// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "canvas/FolderMemory.h"
#include "platform/Document.h"
#include "platform/FileDialog.h"

namespace fantaro {

inline constexpr long HINT_CLEAR = 1;
inline constexpr long HINT_LOAD = 3;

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
    // File > Open and Ctrl+S are the document's.
    bool OnCmdMsg(unsigned id) override;

    // Asks where to save; nullopt when the user cancels.
    using SaveAsPrompt = std::function<std::optional<std::string>(const std::string& suggestedName)>;
    // Ctrl+S. Saving writes an empty document, so it only ever goes to a document file of our
    // own type that is missing or already empty: a picture, whatever its name, a file with
    // content and a symbolic link are never written, and the user is asked for a ".fntr" file
    // instead. True when a file was written. (DocumentFile.cpp)
    bool DoFileSave(const SaveAsPrompt& askPath);

    // Where File > Open starts; the help command also resets it.
    [[nodiscard]] CFolderMemory& Folders() { return m_folders; }

    std::string m_strImagePath;  // UTF-8, as given: nothing is lost on the way to the reader

    // Shows the open dialog; nullopt when the user cancels.
    std::function<std::optional<std::string>(const OpenDialogRequest&)> m_showOpenDialog;

    // Ctrl+S asks through these.
    SaveAsPrompt m_promptSaveAs;
    // Asked, with the exact path that would be written, before an existing empty document file
    // is replaced; true to replace. Unset means yes.
    std::function<bool(const std::string& path)> m_confirmReplace;
    enum class SaveProblem { NotAnEmptyDocument, WriteFailed };
    // Told why a chosen path was not written; the user is then asked again. Unset ends the save.
    std::function<void(const std::string& path, SaveProblem problem)> m_reportSaveProblem;

private:
    CFolderMemory m_folders;
    bool m_openedBefore = false;  // the first File > Open starts in the executable's folder
};

}  // namespace fantaro
