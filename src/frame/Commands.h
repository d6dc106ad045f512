// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <array>
#include <cstddef>

#include "platform/CommandIds.h"

namespace fantaro {

inline constexpr unsigned ID_REGISTRY_DELETE = 32772;
inline constexpr unsigned ID_HELP_CONTENTS = 32774;
// The animation menu and its toolbar.
inline constexpr unsigned ID_ANIM_EXPORT = 32780;
inline constexpr unsigned ID_ANIM_COPY = 32781;
inline constexpr unsigned ID_ANIM_PAUSE = 32782;
inline constexpr unsigned ID_ANIM_STEP = 32783;
inline constexpr unsigned ID_ANIM_REVERT = 32784;
inline constexpr unsigned ID_ANIM_RECORD = 32785;
inline constexpr unsigned ID_VIEW_ANIM_BAR = 32786;
// The drift's history.
inline constexpr unsigned ID_ANIM_BACK = 32787;
inline constexpr unsigned ID_ANIM_FORWARD = 32788;
inline constexpr unsigned ID_ANIM_HISTORY_SAVE = 32789;
inline constexpr unsigned ID_ANIM_HISTORY_OPEN = 32790;
inline constexpr unsigned ID_ANIM_RESUME_SESSION = 32791;
inline constexpr unsigned ID_ANIM_HISTORY_RECORD = 32792;

inline constexpr const char* kFrameTitle = "Pelidor Fantaro 0.2";  // after the document's title
inline constexpr const char* kIdleMessage = "レディ";
// In the idle text's place when a picture is refused.
inline constexpr const char* kPictureTooLarge = "画像が大きすぎるため開けません（%1×%2、上限 %3 画素）";
inline constexpr const char* kPictureOutOfMemory = "メモリが足りないため画像を開けません";
inline constexpr const char* kPictureNotRead = "%1 形式の画像は読み込みません";
inline constexpr const char* kPictureNoCodecs = "画像を読み込むモジュールがないため画像を開けません（%1）";
inline constexpr const char* kPictureNotOpened = "ファイルを読み込めません（%1）";
inline constexpr const char* kPictureUnknownFormat = "ファイルを読み込めません（対応していない形式です）";
inline constexpr const char* kPictureDamaged = "ファイルを読み込めません（ファイルが壊れています）";
// In the idle text's place when a stroke, filter or pass could not be done to its end.
inline constexpr const char* kWorkOutOfMemory = "メモリが足りないため処理を最後まで行えませんでした";
inline constexpr const char* kWorkFailed = "処理を最後まで行えませんでした";

// Why a file could not be written, below the first line of a message box (frame/Wording).
inline constexpr const char* kReasonUnsupported = "拡張子に合う形式がありません（.gif、.webp、.apng、.png、.mp4）";
inline constexpr const char* kReasonNoModule = "この形式を書き出すエンコーダーがありません";
inline constexpr const char* kReasonModuleMissing = "録画のモジュールを開けません（%1）";
inline constexpr const char* kReasonNotAFile = "同じ名前のものがファイルではありません";
inline constexpr const char* kReasonFolder = "フォルダ %1 にファイルを作れません（%2）";
inline constexpr const char* kReasonWrite = "ファイルを書き込めませんでした";
inline constexpr const char* kReasonEncode = "エンコーダーがエラーを返しました";
inline constexpr const char* kReasonEncodeSystem = "エンコーダーが書き込めませんでした（%1）";
inline constexpr const char* kReasonMemory = "メモリが足りません";
inline constexpr const char* kReasonResized = "録画の途中で画像の大きさが変わりました";
inline constexpr const char* kReasonTooSmall = "MP4 の動画は縦横とも 2 画素以上必要です";
inline constexpr const char* kReasonUnknown = "原因は分かりません";
inline constexpr const char* kSystemErrorNumber = "システムのエラーです（番号 %1）";

// One command of the main window: the menu item, the keys, the status-bar prompt and the
// toolbar button all trigger the one action made from this row.
struct CommandDef {
    unsigned id;
    const char* text;                 // menu item text; keys-only commands have none
    std::array<const char*, 2> keys;  // Qt key sequences, the first one shown in the menu
    const char* prompt;               // status bar
    const char* tooltip;
    const char* toolbarLabel;         // toolbar button text; nullptr: not on the toolbar
    const char* icon;                 // toolbar icon resource
};
inline constexpr std::array<CommandDef, 28> kCommands = {{
    {ID_FILE_NEW, "新規作成(&N)", {"Ctrl+N"}, "新規にファイルを作成", "新規ファイル", "新規", ":/toolbar/new.svg"},
    {ID_FILE_OPEN, "開く(&O)...", {"Ctrl+O"}, "既存のファイルを開く", "開く", "開く", ":/toolbar/open.svg"},
    {ID_FILE_SAVE, nullptr, {"Ctrl+S"}, nullptr, nullptr, nullptr, nullptr},
    {ID_APP_EXIT, "アプリケーションの終了(&X)", {}, "アプリケーションを終了し、ファイルの保存を指示", "終了", nullptr,
     nullptr},
    {ID_EDIT_UNDO, nullptr, {"Ctrl+Z", "Alt+Backspace"}, nullptr, nullptr, nullptr, nullptr},
    {ID_EDIT_CUT, nullptr, {"Ctrl+X", "Shift+Del"}, nullptr, nullptr, nullptr, nullptr},
    {ID_EDIT_COPY, nullptr, {"Ctrl+C", "Ctrl+Ins"}, nullptr, nullptr, nullptr, nullptr},
    {ID_EDIT_PASTE, nullptr, {"Ctrl+V", "Shift+Ins"}, nullptr, nullptr, nullptr, nullptr},
    {ID_VIEW_TOOLBAR, "ツール バー(&T)", {}, "ツール バーの 表示/非表示", "ツール バーの表示切り替え", nullptr, nullptr},
    {ID_VIEW_STATUS_BAR, "ステータス バー(&S)", {}, "ステータス バーの表示/非表示", "ステータス バーの表示切り替え",
     nullptr, nullptr},
    {ID_NEXT_PANE, nullptr, {"F6"}, nullptr, nullptr, nullptr, nullptr},
    {ID_PREV_PANE, nullptr, {"Shift+F6"}, nullptr, nullptr, nullptr, nullptr},
    {ID_HELP_CONTENTS, "目次(&C)", {}, nullptr, nullptr, nullptr, nullptr},
    {ID_REGISTRY_DELETE, "レジストリの削除(&U)", {}, "レジストリの削除", "レジストリ削除", nullptr, nullptr},
    {ID_APP_ABOUT, "バージョン情報 Pelidor Fantaro(&A)...", {}, "プログラム情報、バージョン、著作権を表示します。",
     "バージョン情報", "ﾍﾙﾌﾟ", ":/toolbar/about.svg"},
    // Added commands: none of their keys is one of the thirteen above, a slider key, Tab or F6.
    {ID_ANIM_EXPORT, "画像を書き出す(&E)...", {"Ctrl+E"}, "表示中の画像をファイルに書き出す", "画像の書き出し",
     "書き出し", ":/toolbar/export.svg"},
    {ID_ANIM_COPY, "クリップボードにコピー(&C)", {"Ctrl+Shift+C"}, "表示中の画像をクリップボードにコピー",
     "クリップボードにコピー", "コピー", ":/toolbar/copy.svg"},
    {ID_ANIM_PAUSE, "一時停止(&P)", {"Space", "Pause"}, "アニメーションの一時停止/再開", "一時停止/再開", "一時停止",
     ":/toolbar/pause.svg"},
    {ID_ANIM_STEP, "1回進める(&S)", {"Ctrl+."}, "アニメーションを1回だけ進める", "1回進める", "1回進める",
     ":/toolbar/step.svg"},
    {ID_ANIM_REVERT, "元の画像に戻す(&R)", {"Ctrl+R"}, "開いた画像をファイルから読み直す", "元の画像に戻す", "読み直す",
     ":/toolbar/revert.svg"},
    {ID_ANIM_RECORD, "録画開始(&M)...", {"Ctrl+Shift+R"}, "アニメーションのファイルへの録画を開始/停止",
     "録画開始/録画停止", "録画", ":/toolbar/record.svg"},
    {ID_ANIM_HISTORY_RECORD, "履歴から録画(&Y)...", {"Ctrl+Shift+Y"}, "履歴の一部または全体をファイルに録画する", "履歴から録画",
     nullptr, nullptr},
    {ID_ANIM_BACK, "1つ戻る(&B)", {"Alt+Left"}, "アニメーションを1つ前の変化に戻し、一時停止する", "1つ戻る",
     "1つ戻る", ":/toolbar/back.svg"},
    {ID_ANIM_FORWARD, "1つ進む(&F)", {"Alt+Right"}, "履歴の次の変化を表示する", "1つ進む", "1つ進む",
     ":/toolbar/forward.svg"},
    {ID_ANIM_HISTORY_SAVE, "履歴を保存(&H)...", {}, "アニメーションの履歴をファイルに保存する", "履歴の保存", nullptr,
     nullptr},
    {ID_ANIM_HISTORY_OPEN, "履歴を開く(&O)...", {}, "保存した履歴を開き、その最後の時点から続ける", "履歴を開く", nullptr,
     nullptr},
    {ID_ANIM_RESUME_SESSION, "前回の続きを開く(&L)", {}, "前回のセッションを最後に保存された時点から続ける",
     "前回の続きを開く", nullptr, nullptr},
    {ID_VIEW_ANIM_BAR, "アニメーション ツール バー(&A)", {}, "アニメーション ツール バーの表示/非表示",
     "アニメーション ツール バーの表示切り替え", nullptr, nullptr},
}};

// Texts of the added commands that change with their state (menu item, toolbar button), and
// their status-bar panes.
inline constexpr const char* kResumeText = "再開(&P)";
inline constexpr const char* kResumeLabel = "再開";
inline constexpr const char* kRecordStopText = "録画停止(&M)";
inline constexpr const char* kRecordStopLabel = "録画停止";
inline constexpr const char* kPausedStatus = "一時停止中";
inline constexpr const char* kRecordingStatus = "録画中 %1 フレーム %2 秒";
inline constexpr const char* kRecordingLimits = "録画が速度を制限しています";
// The history: the moment shown (drift time m:ss, its change and the last), going on from a
// past moment, and the file dialogs.
inline constexpr const char* kHistoryMoment = "履歴 %1（変化 %2 / %3）";
inline constexpr const char* kHistoryDropped = "表示中の時点から続けるため、これより後の履歴を破棄しました";
inline constexpr const char* kHistoryTimelineTip = "履歴のタイムライン（ドラッグで過去の時点を表示）";
inline constexpr const char* kHistoryFilter = "Fantaro 履歴 (*%1)";
inline constexpr const char* kHistorySaveTitle = "履歴の保存";
inline constexpr const char* kHistoryOpenTitle = "履歴を開く";
inline constexpr const char* kHistorySaveFailed = "%1 に履歴を保存できませんでした。";
inline constexpr const char* kHistoryOpenFailed =
    "%1 を履歴として開けませんでした。\nFantaro の履歴ファイルではないか、壊れているか、新しい版の Fantaro で書かれています。";
inline constexpr const char* kSessionOpenFailed = "前回のセッションを開けませんでした。";
inline constexpr const char* kSessionRestored = "前回のセッションを %1（変化 %2）から続けます";
inline constexpr const char* kJournalFailed = "セッションを保存できなくなりました。前回の続きは開けない場合があります";
inline constexpr const char* kHistorySaved = "%1 に履歴を保存しました";
// On the status bar, once a command is done; %1 is a file name.
inline constexpr const char* kExported = "%1 に書き出しました";
inline constexpr const char* kCopied = "画像をクリップボードにコピーしました";
inline constexpr const char* kRecorded = "%1 に録画しました（%2、%3 フレーム）";
inline constexpr const char* kSeconds = "%1 秒";
// Recording from the history: the spans offered, its progress, and the answers.
inline constexpr const char* kHistoryRecordLast = "表示中の時点までの最後の 30 秒";
inline constexpr const char* kHistoryRecordWhole = "履歴全体";
inline constexpr const char* kHistoryRecordProgress = "履歴から録画しています…";
inline constexpr const char* kHistoryRecordCancel = "キャンセル";
inline constexpr const char* kHistoryRecorded = "%1 に履歴から録画しました（%2 フレーム %3 秒）";
inline constexpr const char* kHistoryRecordCanceled = "履歴からの録画を取り消しました";
inline constexpr const char* kHistoryRecordFailed = "%1 に履歴から録画できませんでした。\n%2";

[[nodiscard]] constexpr const CommandDef* FindCommand(unsigned id) {
    for (const CommandDef& command : kCommands) {
        if (command.id == id) return &command;
    }
    return nullptr;
}

// The menu: pop-ups and the ids of their items; id 0 is a separator, and the zeros after the
// last item are only the array's padding (a pop-up never ends in a separator).
struct MenuPopup {
    const char* text;
    std::array<unsigned, 16> items;
    [[nodiscard]] constexpr int Count() const {
        int count = 0;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            if (items[static_cast<std::size_t>(i)] != 0) count = i + 1;
        }
        return count;
    }
};
inline constexpr std::array<MenuPopup, 4> kMenu = {{
    {"ファイル(&F)", {ID_FILE_NEW, ID_FILE_OPEN, 0, ID_APP_EXIT}},
    {"表示(&V)", {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_ANIM_BAR}},
    {"アニメーション(&A)",
     {ID_ANIM_EXPORT, ID_ANIM_COPY, 0, ID_ANIM_PAUSE, ID_ANIM_STEP, ID_ANIM_REVERT, 0, ID_ANIM_BACK, ID_ANIM_FORWARD, 0,
      ID_ANIM_RECORD, ID_ANIM_HISTORY_RECORD, 0, ID_ANIM_HISTORY_SAVE, ID_ANIM_HISTORY_OPEN, ID_ANIM_RESUME_SESSION}},
    {"ヘルプ(&H)", {ID_HELP_CONTENTS, 0, ID_REGISTRY_DELETE, 0, ID_APP_ABOUT}},
}};

// The toolbar, left to right; id 0 is a separator.
inline constexpr std::array<unsigned, 4> kToolbar = {ID_FILE_NEW, ID_FILE_OPEN, 0, ID_APP_ABOUT};
// The animation toolbar, a second one of its own.
// The history's buttons follow the record button, then its timeline (CHistoryControls adds it).
inline constexpr std::array<unsigned, 11> kAnimationToolbar = {
    ID_ANIM_EXPORT, ID_ANIM_COPY, 0, ID_ANIM_PAUSE, ID_ANIM_STEP, ID_ANIM_REVERT, 0, ID_ANIM_RECORD, 0, ID_ANIM_BACK,
    ID_ANIM_FORWARD};
// Commands that need a picture; disabled while there is none.
inline constexpr std::array<unsigned, 5> kNeedPicture = {ID_ANIM_EXPORT, ID_ANIM_COPY, ID_ANIM_STEP, ID_ANIM_REVERT,
                                                         ID_ANIM_RECORD};

}  // namespace fantaro
