// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>

#include "platform/Wnd.h"

class QWidget;

namespace fantaro {

struct OpenDialogRequest;

// What a document asks of the save dialog.
struct SaveDialogRequest {
    std::string suggestedName;
    std::string folder;
    std::string nameFilter;     // "Files (*.ext)"
    std::string defaultSuffix;  // "ext"
};

// The main window of the process: the parent of a dialog opened without one.
QWidget* AfxGetMainWnd();
void AfxSetMainWnd(QWidget* window);

// The platform's file-open dialog over request (filter, starting folder); nullopt on cancel.
std::optional<std::string> ShowOpenDialog(QWidget* parent, const OpenDialogRequest& request);

// Asks where to save a document file; nullopt on cancel.
std::optional<std::string> ShowSaveDocumentDialog(QWidget* parent, const SaveDialogRequest& request);

// Pixels of a rectangle given in dialog units of the widget's font.
CRect MapDialogRect(const QWidget& widget, int x, int y, int width, int height);

}  // namespace fantaro
