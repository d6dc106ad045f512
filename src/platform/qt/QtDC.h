// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QImage>

#include "platform/DC.h"

class QPainter;

namespace fantaro {

// CDC on a QPainter. Text uses the given font (the widget's own), bold at weight 700.
// Images go through MatBridge into a buffer of the client's size that the caller keeps.
class CQtDC : public CDC {
public:
    CQtDC(QPainter& painter, const QFont& font, QImage& frameBuffer)
        : m_painter(painter), m_font(font), m_frameBuffer(frameBuffer) {}

    void FillSolidRect(const CRect& rect, std::uint32_t rgb) override;
    void TextOut(int x, int y, const std::string& utf8, bool bold) override;
    void DrawImage(const cv::Mat& image, int cx, int cy) override;
    [[nodiscard]] CRect ImageArea(int cx, int cy) override;

private:
    QPainter& m_painter;
    QFont m_font;
    QImage& m_frameBuffer;
};

}  // namespace fantaro
