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
    // own type that is missing or already empty: a picture, whatever its name, a file with
    // content and a symbolic link are never written, and the user is asked for a ".fntr" file
    // instead. True when a file was written.
    bool DoFileSave(const SaveAsPrompt& askPath);

    // Handles Ctrl+S through the prompts below.
    bool OnCmdMsg(unsigned id) override;
    SaveAsPrompt m_promptSaveAs;
    // Asked, with the exact path that would be written, before an existing empty document file
    // is replaced; true to replace. Unset means yes.
    std::function<bool(const std::string& path)> m_confirmReplace;
    enum class SaveProblem { NotAnEmptyDocument, WriteFailed };
    // Told why a chosen path was not written; the user is then asked again. Unset ends the save.
    std::function<void(const std::string& path, SaveProblem problem)> m_reportSaveProblem;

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

// What saving an (empty) document may do to the file at path, seen without following links.
enum class SaveTarget { Missing, EmptyFile, Occupied };
[[nodiscard]] SaveTarget InspectSaveTarget(const std::string& path);

}  // namespace fantaro
