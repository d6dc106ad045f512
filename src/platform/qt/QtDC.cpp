#include "platform/qt/QtDC.h"

#include <QFontMetrics>
#include <QPainter>

#include <opencv2/core.hpp>

#include "platform/qt/MatBridge.h"

namespace fantaro {

void CQtDC::FillSolidRect(const CRect& rect, std::uint32_t rgb) {
    const QColor colour(static_cast<int>(rgb & 0xffu), static_cast<int>((rgb >> 8) & 0xffu),
                        static_cast<int>((rgb >> 16) & 0xffu));
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), colour);
}

void CQtDC::TextOut(int x, int y, const std::string& utf8, bool bold) {
    QFont font = m_font;
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    m_painter.setFont(font);
    m_painter.setPen(Qt::black);
    // (x, y) is the top-left corner of the text, not its baseline.
    m_painter.drawText(QPoint(x, y + QFontMetrics(font).ascent()), QString::fromStdString(utf8));
}

void CQtDC::DrawImage(const cv::Mat& image, int cx, int cy) {
    if (cx <= 0 || cy <= 0) return;
    if (m_frameBuffer.width() != cx || m_frameBuffer.height() != cy ||
        m_frameBuffer.format() != QImage::Format_RGB32) {
        m_frameBuffer = QImage(cx, cy, QImage::Format_RGB32);
    }
    StretchToImage(image, m_frameBuffer);
    m_painter.drawImage(QPoint(0, 0), m_frameBuffer);
}

}  // namespace fantaro
