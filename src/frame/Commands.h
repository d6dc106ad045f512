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

inline constexpr const char* kFrameTitle = "Pelidor Fantaro 0.2";  // after the document's title
inline constexpr const char* kIdleMessage = "レディ";
// In the idle text's place when a picture is refused.
inline constexpr const char* kPictureTooLarge = "画像が大きすぎるため開けません（%1×%2、上限 %3 画素）";
inline constexpr const char* kPictureOutOfMemory = "メモリが足りないため画像を開けません";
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
inline constexpr std::array<CommandDef, 22> kCommands = {{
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
// On the status bar, once a command is done; %1 is a file name.
inline constexpr const char* kExported = "%1 に書き出しました";
inline constexpr const char* kCopied = "画像をクリップボードにコピーしました";
inline constexpr const char* kRecorded = "%1 に録画しました（%2、%3 フレーム）";
inline constexpr const char* kSeconds = "%1 秒";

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
    std::array<unsigned, 8> items;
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
     {ID_ANIM_EXPORT, ID_ANIM_COPY, 0, ID_ANIM_PAUSE, ID_ANIM_STEP, ID_ANIM_REVERT, 0, ID_ANIM_RECORD}},
    {"ヘルプ(&H)", {ID_HELP_CONTENTS, 0, ID_REGISTRY_DELETE, 0, ID_APP_ABOUT}},
}};

// The toolbar, left to right; id 0 is a separator.
inline constexpr std::array<unsigned, 4> kToolbar = {ID_FILE_NEW, ID_FILE_OPEN, 0, ID_APP_ABOUT};
// The animation toolbar, a second one of its own.
inline constexpr std::array<unsigned, 8> kAnimationToolbar = {ID_ANIM_EXPORT, ID_ANIM_COPY, 0, ID_ANIM_PAUSE,
                                                              ID_ANIM_STEP,   ID_ANIM_REVERT, 0, ID_ANIM_RECORD};
// Commands that need a picture; disabled while there is none.
inline constexpr std::array<unsigned, 5> kNeedPicture = {ID_ANIM_EXPORT, ID_ANIM_COPY, ID_ANIM_STEP, ID_ANIM_REVERT,
                                                         ID_ANIM_RECORD};

}  // namespace fantaro
