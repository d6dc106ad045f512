// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

namespace fantaro {

// "バージョン情報 Pelidor Fantaro": icon, name and version, maker's lines, OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace fantaro
