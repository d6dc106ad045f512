#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/CmdTarget.h"

namespace fantaro {

class CView;

// The document half of document/view: a path name, a title, its views and the update hints.
class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;
    virtual ~CDocument();

    void AddView(CView* view);
    void RemoveView(CView* view);
    [[nodiscard]] const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* sender, long hint);

    // The framework's new-document step: clears the path name and the modified flag.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the document's content, which is nothing, to path. False when it cannot be written.
    virtual bool OnSaveDocument(const std::string& path);

    [[nodiscard]] const std::string& GetPathName() const { return m_strPathName; }
    // Also makes the file's name the title.
    void SetPathName(const std::string& path);
    [[nodiscard]] const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title);

    // Asks where to save; nullopt when the user cancels.
    using SaveAsPrompt = std::function<std::optional<std::string>(const std::string& suggestedName)>;
    // Ctrl+S. Saving writes an empty document, so it only ever goes to a document file of our
    // own type: any other path name (a picture opened by the framework) is never written over,
    // and the user is asked for a ".fntr" file instead. True when a file was written.
    bool DoFileSave(const SaveAsPrompt& askPath);

    // Handles Ctrl+S through m_promptSaveAs.
    bool OnCmdMsg(unsigned id) override;
    SaveAsPrompt m_promptSaveAs;

    // Called whenever the title changes, so the frame can compose its caption.
    std::function<void()> onTitleChanged;

private:
    std::vector<CView*> m_views;
    std::string m_strPathName;
    std::string m_strTitle;
};

// The document file's extension, and whether a path names such a file.
inline constexpr const char* kDocumentExtension = ".fntr";
[[nodiscard]] bool IsDocumentFile(const std::string& path);

}  // namespace fantaro
