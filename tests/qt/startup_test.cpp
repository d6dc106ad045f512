// SPDX-License-Identifier: GPL-3.0-or-later
// The first moments: the window is on screen, blank, before the picture named on the command
// line is read, and what Qt draws for us speaks Japanese whatever the locale (these tests run
// under LANG=C).
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <vector>

#include "AppFixture.h"
#include "Input.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "panel/qt/SliderForm.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using StartupTest = AppTest;

bool AllWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffffu) != 0xffffffu) return false;
        }
    }
    return true;
}

// Records what the canvas was like at its first paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* host = qobject_cast<CViewHost*>(watched);
        if (event->type() == QEvent::Paint && host != nullptr && !seen) {
            seen = true;
            blank = host->IsBlank();
            auto* canvas = static_cast<CFantaroView*>(host->View());
            pictureRead = canvas != nullptr && canvas->HasImage();
        }
        return false;
    }
    bool seen = false;
    bool blank = false;
    bool pictureRead = false;
};

TEST_F(StartupTest, WindowIsPaintedBeforeThePictureIsRead) {
    const cv::Mat picture = test::PatternImage(6, 9, 3);
    const std::string path = WritePicture("picture.png", picture);
    FirstPaint first;
    qApp->installEventFilter(&first);
    ASSERT_TRUE(Start({path}, /*completeStartup=*/false));
    // Start-up reads it by itself once the window has been painted.
    const QDeadlineTimer deadline(5000);
    while (App().StartupPending() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    qApp->removeEventFilter(&first);
    ASSERT_FALSE(App().StartupPending());
    EXPECT_TRUE(first.seen);
    EXPECT_TRUE(first.blank) << "a calm white page first, not the welcome text";
    EXPECT_FALSE(first.pictureRead);
    EXPECT_TRUE(test::SameBytes(Canvas().Picture(), picture));
    EXPECT_EQ(Title(), "picture.png - Pelidor Fantaro 0.2");
    EXPECT_FALSE(Host().IsBlank());
}

TEST_F(StartupTest, BlankCanvasIsWhite) {
    ASSERT_TRUE(Start({WritePicture("picture.png", test::PatternImage(6, 9, 3))}));
    Host().SetBlank(true);
    EXPECT_TRUE(AllWhite(GrabCanvas()));
    Host().SetBlank(false);
    EXPECT_FALSE(AllWhite(GrabCanvas()));
}

// The texts of every button on the dialog that is open when this runs, then closes it.
QStringList ButtonTextsOfOpenDialog() {
    QStringList texts;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return texts;
    for (const QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty()) texts << button->text();
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    return texts;
}

TEST_F(StartupTest, QtsOwnDialogsSpeakJapanese) {
    ASSERT_TRUE(Start());
    QStringList openDialog;
    // Reads the dialog as soon as it is up, before the fixture's guard would close it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == nullptr) return;
        poll.stop();
        openDialog = ButtonTextsOfOpenDialog();
    });
    poll.start(0);
    test::KeyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(openDialog.contains(QStringLiteral("開く(&O)")) || openDialog.contains(QStringLiteral("開く")))
        << openDialog.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(openDialog.contains(QStringLiteral("キャンセル"))) << openDialog.join(QLatin1Char('|')).toStdString();

    QMessageBox box(QMessageBox::Question, QStringLiteral("Fantaro"), QString(), QMessageBox::Yes | QMessageBox::No,
                    &Frame());
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい")))
        << box.button(QMessageBox::Yes)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("いいえ")))
        << box.button(QMessageBox::No)->text().toStdString();
}

// The keyboard works from the first moment: the first slider has the focus at start and after
// New, and Tab visits only the panel's nine controls, each able to show that it has the focus.
TEST_F(StartupTest, KeyboardStartsOnTheFirstSlider) {
    for (const bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture ? "with a picture" : "new");
        ASSERT_TRUE(withPicture ? Start({WritePicture("p.png", test::PatternImage(4, 4, 3))}) : Start());
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(&Slider(0)));
        const int before = Slider(0).value();
        test::KeyClick(&Frame(), Qt::Key_End);
        EXPECT_NE(Slider(0).value(), before);
        EXPECT_EQ(test::Parameters(Canvas())[0], Slider(0).value());

        test::KeyClick(&Frame(), Qt::Key_F6);
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(&Host()));
        test::KeyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(&Slider(0))) << "after New";
    }

    std::vector<QWidget*> stops;
    for (int i = 0; i < 10; ++i) {
        stops.push_back(QApplication::focusWidget());
        test::KeyClick(&Frame(), Qt::Key_Tab);
    }
    ASSERT_EQ(stops.size(), 10u);
    EXPECT_EQ(stops[9], stops[0]) << "nine stops, then round again";
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(stops[i], nullptr);
        EXPECT_TRUE(Panel().isAncestorOf(stops[i])) << "stop " << i << ": " << stops[i]->metaObject()->className();
    }
}

}  // namespace
}  // namespace fantaro
