// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as it first comes up: title, the welcome page, toolbar, status bar, the
// View menu's bar toggles, and which pane holds the keyboard.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QSplitter>
#include <QToolButton>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "Input.h"
#include "app/Resource.h"
#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/MainFrame.h"
#include "panel/qt/SliderForm.h"
#include "platform/qt/ViewHost.h"

namespace fantaro {
namespace {

using test::AppTest;
using test::CountInk;

using WindowTest = AppTest;

// One line of the welcome page: y is the top of its band, bold is its weight, and text is UTF-8.
struct Line {
    int y;
    bool bold;
    const char* text;
};
constexpr std::array<Line, 7> kLines = {{
    {20, false, "このデジタルアートツールは、"},
    {60, false, "「ファイル」→「開く」メニューで画像を読み込んだら、"},
    {100, false, "画像がアニメーションするように加工されます。"},
    {140, true, "直接画像にマウスをドラッグして、文字などの図形を描けます。"},
    {180, false, "こうすることによって元の画像が別のものに見えてきて、"},
    {220, false, "アイデアを発想する手助けをします。"},
    {260, false, "初めての方は画像を開いてスライダーを順に左端にしてみてください。"},
}};
// kLineX is the left edge of every line. kLineGap is both a band's height and the step between the
// y values: 20, 60 and so on up to 260.
constexpr int kLineX = 20;
constexpr int kLineGap = 40;

// The ink of one line of text drawn alone on white in the given weight.
int InkOf(const QString& text, QFont font, bool bold) {
    // Takes a copy of the font with only the weight changed. The page is the text's advance plus
    // 20 wide and its height plus 20 tall, and the baseline sits at 10 plus the ascent, so the
    // text has a 10-pixel margin on all sides. The inner scope ends the painter before the ink is
    // counted.
    font.setBold(bold);
    const QFontMetrics fm(font);
    QImage page(fm.horizontalAdvance(text) + 20, fm.height() + 20, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(10, 10 + fm.ascent()), text);
    }
    return CountInk(page, page.rect());
}

// Scans rows from the top and returns the first one with any ink, or -1 when the area has none.
int FirstInkRow(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (CountInk(image, QRect(area.left(), y, area.width(), 1)) > 0) return y;
    }
    return -1;
}

TEST_F(WindowTest, StartsUntitledWithTheWelcomePage) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Title(), "無題 - Pelidor Fantaro 0.2");
    EXPECT_TRUE(Canvas().Picture().empty());
    EXPECT_FALSE(DriftingAtStart());

    const QImage shown = GrabCanvas();
    ASSERT_GT(shown.width(), 400);
    // The last band, 260 to 300, must fit inside the grab, or the checks on the bottom band would
    // look past the image.
    ASSERT_GT(shown.height(), kLines.back().y + kLineGap);
    // White page; ink only right of x = 20 and only in the seven bands that start at each y.
    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(255, 255, 255));
    EXPECT_EQ(CountInk(shown, QRect(0, 0, kLineX, shown.height())), 0);
    EXPECT_EQ(CountInk(shown, QRect(0, 0, shown.width(), kLines[0].y)), 0);
    EXPECT_EQ(CountInk(shown, QRect(0, kLines.back().y + kLineGap, shown.width(), shown.height())), 0);

    // The host widget's font is taken to be the one the welcome text is drawn in, so the reference
    // pages in InkOf use the same face and size.
    const QFont font = Host().font();
    for (const Line& line : kLines) {
        SCOPED_TRACE(line.y);
        const QRect band(0, line.y, shown.width(), kLineGap);
        const int ink = CountInk(shown, band);
        ASSERT_GT(ink, 0);
        // (20, y) is the text's top-left corner: its first ink lies just below and right of it.
        const QFontMetrics fm(font);
        // The first ink has to fall within the upper half of a text line below y. Ink that starts
        // later would mean the text is not anchored at its top-left corner.
        const int top = FirstInkRow(shown, band);
        EXPECT_GE(top, line.y);
        EXPECT_LT(top, line.y + fm.height() / 2);
        EXPECT_GT(CountInk(shown, QRect(kLineX, line.y, fm.maxWidth(), kLineGap)), 0);
        // Weight: the band's ink matches this line set in its own weight, not in the other.
        const QString text = QString::fromUtf8(line.text);
        const int normal = InkOf(text, font, false);
        const int bold = InkOf(text, font, true);
        // Bold must have more than 10% more ink than normal. For example, if normal is 1000, bold
        // must exceed 1100; otherwise the weight check below could not tell the two apart.
        ASSERT_GT(bold, normal + normal / 10) << "the font shows no difference between normal and bold";
        const int own = line.bold ? bold : normal;
        const int other = line.bold ? normal : bold;
        // Example: with normal 1000, bold 1300 and a band ink of 1050, a normal line passes,
        // because 50 is less than 250.
        EXPECT_LT(std::abs(ink - own), std::abs(ink - other)) << "ink " << ink << ", normal " << normal << ", bold " << bold;
    }
}

TEST_F(WindowTest, ToolbarHasThreeEqualLabelledButtonsAndStatusBarIsIdle) {
    ASSERT_TRUE(Start());
    const std::array<std::pair<unsigned, const char*>, 3> buttons = {
        {{ID_FILE_NEW, "新規"}, {ID_FILE_OPEN, "開く"}, {ID_APP_ABOUT, "ﾍﾙﾌﾟ"}}};
    QWidget* first = nullptr;
    int previousX = -1;
    for (const auto& [id, label] : buttons) {
        SCOPED_TRACE(label);
        QAction* action = Frame().CommandAction(id);
        ASSERT_NE(action, nullptr);
        auto* button = qobject_cast<QToolButton*>(Frame().ToolBar()->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), label);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(button->isVisible());
        // X coordinates that strictly increase show New, Open and Help in that order from left to
        // right.
        EXPECT_GT(button->x(), previousX) << "buttons out of order";
        previousX = button->x();
        if (first == nullptr) first = button;
        // Each button is compared with the first, so all three share one size.
        EXPECT_EQ(button->size(), first->size());
    }
    int count = 0;
    // Separators are skipped; exactly three other actions means the toolbar holds nothing beyond
    // these buttons.
    for (const QAction* action : Frame().ToolBar()->actions()) count += action->isSeparator() ? 0 : 1;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Frame().toolBarArea(Frame().ToolBar()), Qt::TopToolBarArea);
    EXPECT_EQ(Frame().MessageLabel()->text().toStdString(), "レディ");
    EXPECT_TRUE(Frame().StatusBar()->isVisible());
}

// The panel keeps its 250 pixels whatever the window's width; the canvas takes the rest and
// shows the whole picture stretched to its new size.
TEST_F(WindowTest, PanelKeepsItsWidthAndTheCanvasTakesTheRest) {
    const cv::Mat picture = test::PatternImage(3, 4, 3);
    ASSERT_TRUE(Start({WritePicture("p.png", picture)}));
    QWidget* panel = Frame().Splitter()->widget(0);
    ASSERT_EQ(Frame().Splitter()->widget(1), &Host());
    // The last width is smaller than the first, so the panel is also checked while the window
    // shrinks.
    for (const int width : {1100, 1400, 700}) {
        SCOPED_TRACE(width);
        Frame().resize(width, 700);
        Settle();
        ASSERT_EQ(Frame().width(), width);
        EXPECT_EQ(panel->width(), 250);
        // The canvas ends at the splitter's right edge, so it takes all the width the panel does
        // not.
        EXPECT_EQ(Host().x() + Host().width(), Frame().Splitter()->width());
        const QImage shown = GrabCanvas();
        EXPECT_EQ(shown.size(), Host().size());
        // The canvas's two opposite corners match the picture's corners, so the whole picture is
        // stretched over the canvas rather than cropped.
        EXPECT_EQ(shown.pixel(0, 0), test::ShownColour(picture, 0, 0));
        EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), test::ShownColour(picture, 2, 3));
    }
}

// Hiding a bar takes it away, unchecks its item and gives its room to the panes; showing it
// brings all three back.
TEST_F(WindowTest, ViewMenuTogglesTheBars) {
    ASSERT_TRUE(Start());
    struct Case {
        unsigned id;
        QWidget* bar;
    };
    for (const Case& c : {Case{ID_VIEW_TOOLBAR, Frame().ToolBar()}, Case{ID_VIEW_STATUS_BAR, Frame().StatusBar()},
                          Case{ID_VIEW_ANIM_BAR, Frame().AnimationToolBar()}}) {
        SCOPED_TRACE(c.id);
        QAction* item = MenuItem(c.id);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isChecked());
        // The layout settles before the canvas height is read, so the baseline is not taken
        // mid-layout.
        Settle();
        const int height = Host().height();

        item->trigger();
        Settle();
        EXPECT_FALSE(c.bar->isVisible());
        EXPECT_FALSE(item->isChecked());
        EXPECT_GT(Host().height(), height);

        item->trigger();
        Settle();
        EXPECT_TRUE(c.bar->isVisible());
        EXPECT_TRUE(item->isChecked());
        // The height returns exactly to its earlier value, so showing a bar takes back precisely
        // the room that hiding it freed.
        EXPECT_EQ(Host().height(), height);
    }
}

// F6 and Shift+F6 each move both the activation and the keyboard to the other pane.
TEST_F(WindowTest, F6AndShiftF6SwitchPanes) {
    ASSERT_TRUE(Start());
    CView* panel = &Frame().PanelView();
    CView* canvas = &Frame().CanvasView();
    // The panel is the active view at start; each round below relies on this.
    ASSERT_EQ(Frame().ActiveView(), panel);

    // The focus counts as in a pane when it is on the pane itself or on any widget inside it.
    const auto focusIn = [](QWidget* pane) {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == pane || pane->isAncestorOf(focus));
    };
    // Each round presses the key twice, so it ends back on the panel, which is the state the next
    // round needs.
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(mods == Qt::NoModifier ? "F6" : "Shift+F6");
        test::KeyClick(&Frame(), Qt::Key_F6, mods);
        EXPECT_EQ(Frame().ActiveView(), canvas);
        EXPECT_TRUE(focusIn(&Host()));
        test::KeyClick(&Frame(), Qt::Key_F6, mods);
        EXPECT_EQ(Frame().ActiveView(), panel);
        EXPECT_TRUE(focusIn(&Panel()));
    }
}

// The menus as the user sees them: titles, the items with the key shown beside them, and the
// separators, in order.
TEST_F(WindowTest, MenusShowTheirItemsKeysAndSeparators) {
    ASSERT_TRUE(Start());
    std::vector<std::string> shown;
    for (const QAction* popup : Frame().menuBar()->actions()) {
        ASSERT_NE(popup->menu(), nullptr);
        std::string line = popup->text().toStdString() + ":";
        for (const QAction* item : popup->menu()->actions()) {
            EXPECT_TRUE(item->icon().isNull()) << "an icon widens the menu";
            std::string text = item->isSeparator() ? "-" : item->text().toStdString();
            // Shortcuts are shown in Qt's native text after a tab, matching the form in the
            // expected strings.
            if (!item->shortcut().isEmpty()) text += "\t" + item->shortcut().toString(QKeySequence::NativeText).toStdString();
            line += " [" + text + "]";
        }
        shown.push_back(line);
    }
    const std::vector<std::string> expected = {
        "ファイル(&F): [新規作成(&N)\tCtrl+N] [開く(&O)...\tCtrl+O] [-] [アプリケーションの終了(&X)]",
        "表示(&V): [ツール バー(&T)] [ステータス バー(&S)] [アニメーション ツール バー(&A)]",
        "アニメーション(&A): [画像を書き出す(&E)...\tCtrl+E] [クリップボードにコピー(&C)\tCtrl+Shift+C] [-] "
        "[一時停止(&P)\tSpace] [1回進める(&S)\tCtrl+.] [元の画像に戻す(&R)\tCtrl+R] [-] [1つ戻る(&B)\tAlt+←] [1つ進む(&F)\tAlt+→] [-] "
        "[録画開始(&M)...\tCtrl+Shift+R] [履歴から録画(&Y)...\tCtrl+Shift+Y] [-] [履歴を保存(&H)...] [履歴を開く(&O)...] [前回の続きを開く(&L)]",
        "ヘルプ(&H): [目次(&C)] [-] [レジストリの削除(&U)] [-] [バージョン情報 Pelidor Fantaro(&A)...]",
    };
    EXPECT_EQ(shown, expected);
}

// Each of the thirteen keys reaches the frame as its command, whichever pane has the keyboard.
TEST_F(WindowTest, EveryKeyRunsItsCommandFromEitherPane) {
    ASSERT_TRUE(Start());
    // The open and save prompts answer with nothing, so Ctrl+O and Ctrl+S return at once instead
    // of waiting on a modal dialog.
    Doc().m_showOpenDialog = [](const OpenDialogRequest&) { return std::optional<std::string>(); };
    Doc().m_promptSaveAs = [](const std::string&) { return std::optional<std::string>(); };
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        unsigned id;
    };
    // Eleven entries plus F6 and Shift+F6 make thirteen keys. Alt+Backspace, Shift+Delete and
    // Ctrl/Shift+Insert are alternate keys for undo, cut, copy and paste.
    const Key keys[] = {
        {Qt::Key_N, Qt::ControlModifier, ID_FILE_NEW},        {Qt::Key_O, Qt::ControlModifier, ID_FILE_OPEN},
        {Qt::Key_S, Qt::ControlModifier, ID_FILE_SAVE},       {Qt::Key_Z, Qt::ControlModifier, ID_EDIT_UNDO},
        {Qt::Key_X, Qt::ControlModifier, ID_EDIT_CUT},        {Qt::Key_C, Qt::ControlModifier, ID_EDIT_COPY},
        {Qt::Key_V, Qt::ControlModifier, ID_EDIT_PASTE},      {Qt::Key_Backspace, Qt::AltModifier, ID_EDIT_UNDO},
        {Qt::Key_Delete, Qt::ShiftModifier, ID_EDIT_CUT},     {Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},
        {Qt::Key_Insert, Qt::ShiftModifier, ID_EDIT_PASTE},
    };
    std::vector<unsigned> ran;
    for (const unsigned id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY,
                              ID_EDIT_PASTE, ID_NEXT_PANE, ID_PREV_PANE}) {
        QAction* action = Frame().CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        // Every listed command records its id when triggered. The action is the connection's
        // context, so the lambda is tied to the action's lifetime.
        QObject::connect(action, &QAction::triggered, action, [&ran, id] { ran.push_back(id); });
    }
    for (const bool onCanvas : {false, true}) {
        SCOPED_TRACE(onCanvas ? "canvas" : "panel");
        // One F6 moves the activation to the canvas for the second round; in the first round the
        // panel stays active from start.
        if (onCanvas) test::KeyClick(&Frame(), Qt::Key_F6);
        ASSERT_EQ(Frame().ActiveView(), onCanvas ? static_cast<CView*>(&Frame().CanvasView()) : &Frame().PanelView());
        for (const Key& k : keys) {
            SCOPED_TRACE(QKeySequence(k.key | k.mods).toString().toStdString());
            // The list is cleared before each key, and exactly one id is expected, so a key that
            // runs two commands, or none, fails.
            ran.clear();
            test::KeyClick(&Frame(), k.key, k.mods);
            EXPECT_EQ(ran, std::vector<unsigned>{k.id});
        }
        // The pane keys, there and back.
        ran.clear();
        // Running F6 and then Shift+F6 must trigger next pane and then previous pane, each exactly
        // once.
        test::KeyClick(&Frame(), Qt::Key_F6);
        test::KeyClick(&Frame(), Qt::Key_F6, Qt::ShiftModifier);
        EXPECT_EQ(ran, (std::vector<unsigned>{ID_NEXT_PANE, ID_PREV_PANE}));
    }
}

}  // namespace
}  // namespace fantaro
