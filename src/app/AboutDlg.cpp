// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "platform/qt/Framework.h"

namespace fantaro {

namespace {

// This maps a rectangle given in dialog units through MapDialogRect and turns the resulting CRect
// into a QRect, so the whole layout below can be written in dialog units.
QRect Place(const QWidget& form, int x, int y, int w, int h) {
    const CRect r = MapDialogRect(form, x, y, w, h);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

QLabel* AddLabel(QDialog* dlg, const QString& text, int x, int y, int w, int h) {
    auto* label = new QLabel(text, dlg);
    label->setTextFormat(Qt::PlainText);  // shown as written, no mnemonic or markup
    QRect rect = Place(*dlg, x, y, w, h);
    // Never clip the text, whatever the face's line height.
    rect.setHeight(std::max(rect.height(), label->sizeHint().height()));
    label->setGeometry(rect);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("バージョン情報 Pelidor Fantaro"));
    // The font is set before any Place call below, each of which takes this dialog as the form to
    // measure against.
    QFont font(QStringLiteral("MS UI Gothic"), 9);
    // The families are tried in order, so when one face is not installed the next one listed is
    // used.
    font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    setFont(font);
    setModal(true);

    auto* icon = new QLabel(this);
    const QRect iconRect = Place(*this, 14, 14, 20, 20);
    icon->setGeometry(iconRect);
    // The SVG is rendered at the icon rectangle's pixel size, so the label never rescales the
    // pixmap.
    icon->setPixmap(QIcon(QStringLiteral(":/icons/fantaro.svg")).pixmap(iconRect.size()));

    AddLabel(this, QStringLiteral("Pelidor Fantaro, Version 0.2"), 42, 14, 114, 8);
    AddLabel(this, QStringLiteral("Copyright (C) 2026 Pelidor"), 42, 26, 136, 8);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(Place(*this, 128, 78, 50, 14));
    // Being the default button, OK takes the Enter key, and a click closes the dialog through
    // accept.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    AddLabel(this, QStringLiteral("https://pelidor.example/fantaro"), 42, 49, 114, 8);
    AddLabel(this, QStringLiteral("fantaro@pelidor.example"), 42, 64, 114, 8);

    // The frame is mapped from dialog units the same way as the children, so it keeps fitting
    // around them.
    setFixedSize(Place(*this, 0, 0, 185, 99).size());
}

}  // namespace fantaro
