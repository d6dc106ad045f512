// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas paints straight into 32-bit surfaces and through a copy into any other; both roads
// must show exactly what the bridge computes, at the widget's place on the surface.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "platform/qt/MatBridge.h"
#include "platform/qt/ViewHost.h"
#include "support/Fixtures.h"

namespace fantaro {
namespace {

TEST(CanvasPaint, EverySurfaceShowsTheStretchedPictureAtTheWidgetsPlace) {
    CFantaroDoc doc;
    CFantaroView view;
    doc.AddView(&view);
    CViewHost host(&view);
    host.resize(37, 23);
    const QPoint offset(5, 7);

    struct Case {
        const char* name;
        QImage::Format format;
        int channels;
    };
    const Case cases[] = {
        {"plain 32-bit surface", QImage::Format_RGB32, 3},
        {"premultiplied surface", QImage::Format_ARGB32_Premultiplied, 4},
        {"24-bit surface, through a copy", QImage::Format_RGB888, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetPicture(view, test::PatternImage(9, 13, c.channels));
        QImage surface(60, 40, c.format);
        surface.fill(Qt::magenta);
        host.render(&surface, offset);

        const QImage expected = StretchedImage(view.Picture(), host.width(), host.height());
        const QImage shown = surface.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                const QPoint p(x, y);
                const QRgb want = QRect(offset, host.size()).contains(p) ? expected.pixel(p - offset)
                                                                          : QColor(Qt::magenta).rgb();
                ASSERT_EQ(shown.pixel(p), want) << "at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace fantaro
