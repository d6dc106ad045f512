// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/Framework.h"

#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/DialogUnits.h"
#include "platform/FileDialog.h"

namespace fantaro {

namespace {
QPointer<QWidget> g_mainWnd;
}

QWidget* AfxGetMainWnd() { return g_mainWnd.data(); }
void AfxSetMainWnd(QWidget* window) { g_mainWnd = window; }

std::optional<std::string> ShowOpenDialog(QWidget* parent, const OpenDialogRequest& request) {
    QStringList filters;
    for (const FileFilter& f : ParseFilterString(request.filter)) {
        // Qt reads the patterns from the last parentheses, space-separated.
        QStringList patterns;
        // Matched as the user expects on any file system: "PHOTO.JPG" is a JPEG too.
        for (const std::string& p : f.patterns) {
            const QString pattern = QString::fromStdString(p);
            patterns << pattern;
            if (pattern.toUpper() != pattern) patterns << pattern.toUpper();
        }
        filters << QString::fromStdString(f.text) + QStringLiteral(" (") + patterns.join(' ') + ')';
    }
    QFileDialog dialog(parent != nullptr ? parent : AfxGetMainWnd(), QString(),
                       QString::fromStdString(request.initialFolder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);  // the texts already show the patterns
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

std::optional<std::string> ShowSaveDocumentDialog(QWidget* parent, const SaveDialogRequest& request) {
    QFileDialog dialog(parent != nullptr ? parent : AfxGetMainWnd(), QString(),
                       QString::fromStdString(request.folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromUtf8(request.nameFilter.c_str()));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    // The document asks before replacing, about the very file it will write.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString::fromStdString(request.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

CRect MapDialogRect(const QWidget& widget, int x, int y, int width, int height) {
    const QFontMetrics fm(widget.font());
    const QString sample = QString::fromLatin1(kAverageWidthSample);
    DialogBaseUnits base;
    base.cx = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
    // The em height: the line height of the CJK faces found here carries leading that the
    // form's own font does not have, and would stretch every layout by half.
    const QFontInfo info(widget.font());
    base.cy = info.pixelSize() > 0 ? info.pixelSize() : fm.height();
    return DialogUnitsToPixels(x, y, width, height, base);
}

}  // namespace fantaro
