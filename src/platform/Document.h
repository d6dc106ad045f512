// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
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

    // The framework's new-document step: clears the path name.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);

    [[nodiscard]] const std::string& GetPathName() const { return m_strPathName; }
    // Also makes the file's name the title.
    void SetPathName(const std::string& path);
    [[nodiscard]] const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title);

    // Called whenever the title changes, so the frame can compose its caption.
    std::function<void()> onTitleChanged;

private:
    std::vector<CView*> m_views;
    std::string m_strPathName;
    std::string m_strTitle;
};

}  // namespace fantaro
