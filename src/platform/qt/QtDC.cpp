#include "platform/qt/QtDC.h"

#include <QFontMetrics>
#include <QPaintEngine>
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

namespace {

// The part of the surface under (0, 0)-(cx, cy) when the painter draws straight into a plain
// 32-bit image at a whole-pixel offset (a widget's backing store, or an image it renders into);
// a null image otherwise.
QImage DirectTarget(QPainter& painter, int cx, int cy) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return {};
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) return {};
    auto* surface = static_cast<QImage*>(device);
    if (surface->format() != QImage::Format_RGB32 && surface->format() != QImage::Format_ARGB32_Premultiplied) {
        return {};
    }
    if (surface->devicePixelRatio() != 1.0) return {};
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate) return {};
    const int ox = static_cast<int>(t.dx());
    const int oy = static_cast<int>(t.dy());
    if (ox != t.dx() || oy != t.dy()) return {};
    if (!surface->rect().contains(QRect(ox, oy, cx, cy))) return {};
    // Shares the surface's pixels: writing it writes the surface.
    return QImage(surface->scanLine(oy) + static_cast<qsizetype>(ox) * 4, cx, cy, surface->bytesPerLine(),
                  surface->format());
}

}  // namespace

void CQtDC::DrawImage(const cv::Mat& image, int cx, int cy) {
    if (cx <= 0 || cy <= 0) return;
    // Straight into the surface where possible: a frame-sized copy fewer, 50 times a second.
    // This ignores the painter's clip and composition, which is only safe while the canvas host
    // is opaque, has no child widgets and repaints its whole client every time (see CViewHost).
    // The stretch writes opaque pixels, so a premultiplied surface is fine as well.
    QImage direct = DirectTarget(m_painter, cx, cy);
    if (!direct.isNull()) {
        StretchToImage(image, direct);
        return;
    }
    if (m_frameBuffer.width() != cx || m_frameBuffer.height() != cy ||
        m_frameBuffer.format() != QImage::Format_RGB32) {
        m_frameBuffer = QImage(cx, cy, QImage::Format_RGB32);
    }
    StretchToImage(image, m_frameBuffer);
    m_painter.drawImage(QPoint(0, 0), m_frameBuffer);
}

}  // namespace fantaro
