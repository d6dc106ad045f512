// SPDX-License-Identifier: GPL-3.0-or-later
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

// The device pixels under the client area (0, 0)-(cx, cy): mapped through the painter's
// transform and rounded outwards, as Qt rounds a widget's own area, then cut to the surface.
// At a fractional device pixel ratio the partly covered last row and column are the canvas's
// too, so no strip is left unpainted.
QRect DeviceArea(QPainter& painter, int cx, int cy) {
    QRect area = painter.deviceTransform().mapRect(QRectF(0, 0, cx, cy)).toAlignedRect();
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* surface = engine != nullptr ? engine->paintDevice() : nullptr;
    if (surface != nullptr && (surface->devType() == QInternal::Image || surface->devType() == QInternal::Pixmap)) {
        area &= QRect(0, 0, surface->width(), surface->height());
    }
    return area;
}

// The surface under area when the painter draws straight into a plain 32-bit image with no
// rotation or shear (a widget's backing store, or an image it renders into), at whatever
// device pixel ratio; a null image otherwise.
QImage DirectTarget(QPainter& painter, const QRect& area) {
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return {};
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) return {};
    auto* surface = static_cast<QImage*>(device);
    if (surface->format() != QImage::Format_RGB32 && surface->format() != QImage::Format_ARGB32_Premultiplied) {
        return {};
    }
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return {};
    if (area.isEmpty() || !surface->rect().contains(area)) return {};
    // Shares the surface's pixels: writing it writes the surface.
    return QImage(surface->scanLine(area.top()) + static_cast<qsizetype>(area.left()) * 4, area.width(),
                  area.height(), surface->bytesPerLine(), surface->format());
}

}  // namespace

CRect CQtDC::ImageArea(int cx, int cy) {
    if (cx <= 0 || cy <= 0) return {};
    const QRect area = DeviceArea(m_painter, cx, cy);
    return CRect{0, 0, area.width(), area.height()};
}

// WARNING: the direct path ignores the painter's clip. That is safe only while the canvas host
// is opaque, has no child widgets and repaints its whole client area on every paint event.
void CQtDC::DrawImage(const cv::Mat& image, int cx, int cy) {
    if (cx <= 0 || cy <= 0) return;
    // The picture is stretched to device pixels, never scaled up afterwards: sharp at any
    // device pixel ratio.
    const QRect area = DeviceArea(m_painter, cx, cy);
    if (area.isEmpty()) return;
    // Straight into the surface where possible: a frame-sized copy fewer, 50 times a second.
    // This ignores the painter's clip and composition, which is only safe while the canvas host
    // is opaque, has no child widgets and repaints its whole client every time (see CViewHost).
    // The stretch writes opaque pixels, so a premultiplied surface is fine as well.
    QImage direct = DirectTarget(m_painter, area);
    if (!direct.isNull()) {
        StretchToImage(image, direct);
        return;
    }
    if (m_frameBuffer.size() != area.size() || m_frameBuffer.format() != QImage::Format_RGB32) {
        m_frameBuffer = QImage(area.size(), QImage::Format_RGB32);
    }
    StretchToImage(image, m_frameBuffer);
    // Back into the painter's coordinates, so that the buffer lands one to one on the area.
    m_painter.drawImage(m_painter.deviceTransform().inverted().mapRect(QRectF(area)), m_frameBuffer);
}

}  // namespace fantaro
