// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <string>

namespace fantaro {

class CDocument;

// The single-document template: the framework's New and its opening of a file, over the one
// document that the program keeps for its whole run.
class CSingleDocTemplate {
public:
    explicit CSingleDocTemplate(CDocument& document, std::string untitled = "無題")
        : m_document(document), m_untitled(std::move(untitled)) {}

    // New: default title, OnNewDocument, then every view's initial update.
    bool OnFileNew();

    enum class OpenResult { Opened, AlreadyOpen };
    // Makes the path absolute; the document's own path name only brings the window to the
    // front. Otherwise OnOpenDocument, path name and title, then every view's initial update.
    OpenResult OpenDocumentFile(const std::string& path);

    [[nodiscard]] CDocument& GetDocument() const { return m_document; }

    // Brings the main window to the front.
    std::function<void()> activateFrame;

private:
    void InitialUpdateFrame();

    CDocument& m_document;
    std::string m_untitled;
};

// The absolute form of a path, as the framework's open makes it; lexically normalised,
// symbolic links left alone. An empty path stays empty.
[[nodiscard]] std::string MakeAbsolutePath(const std::string& path);

// The main window's caption: "<document title> - <application title>".
[[nodiscard]] std::string ComposeTitle(const std::string& documentTitle, const std::string& appTitle);

}  // namespace fantaro
