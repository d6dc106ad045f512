#pragma once
#include <optional>
#include <string>

#include "platform/Wnd.h"

class QWidget;

namespace fantaro {

struct OpenDialogRequest;

// The main window of the process, as the panel looks it up on every message.
QWidget* AfxGetMainWnd();
void AfxSetMainWnd(QWidget* window);

// The platform's file-open dialog over request (filter, starting folder); nullopt on cancel.
std::optional<std::string> ShowOpenDialog(QWidget* parent, const OpenDialogRequest& request);

// Asks where to save a document file ("*.fntr"); nullopt on cancel.
std::optional<std::string> ShowSaveDocumentDialog(QWidget* parent, const std::string& suggestedName,
                                                  const std::string& folder);

// Pixels of a rectangle given in dialog units of the widget's font.
CRect MapDialogRect(const QWidget& widget, int x, int y, int width, int height);

}  // namespace fantaro
