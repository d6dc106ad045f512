#pragma once
#include <array>

#include "platform/CommandIds.h"

namespace fantaro {

inline constexpr unsigned ID_REGISTRY_DELETE = 32772;
inline constexpr unsigned ID_HELP_CONTENTS = 32774;

inline constexpr const char* kAppName = "Fantaro";                     // message-box caption
inline constexpr const char* kFrameTitle = "Pelidor Fantaro 0.2";      // after the document's title
inline constexpr const char* kUntitled = "無題";
inline constexpr const char* kIdleMessage = "レディ";
inline constexpr const char* kHelpFileName = "Fantaro.chm";
inline constexpr const char* kRegistryDeleted = "レジストリを削除しました。";
// Ctrl+S never writes over a file with content; these name the exact file concerned.
inline constexpr const char* kSaveReplaceQuestion = "%1 は既に存在します。\n置き換えますか?";
inline constexpr const char* kSaveRefused =
    "%1 は Fantaro の文書ではないため、上書きできません。\n別の名前を指定してください。";
// Status bar, when a picture is refused for its size or memory runs out reading it.
inline constexpr const char* kPictureTooLarge = "画像が大きすぎるため開けません（%1×%2、上限 %3 画素）";
inline constexpr const char* kPictureOutOfMemory = "メモリが足りないため画像を開けません";
inline constexpr const char* kSaveFailed = "%1 を保存できませんでした。\n別の場所を指定してください。";

// A command's prompt (status bar) and tooltip, from the string table.
struct CommandString {
    unsigned id;
    const char* prompt;
    const char* tooltip;
};
inline constexpr std::array<CommandString, 7> kCommandStrings = {{
    {ID_FILE_NEW, "新規にファイルを作成", "新規ファイル"},
    {ID_FILE_OPEN, "既存のファイルを開く", "開く"},
    {ID_APP_ABOUT, "プログラム情報、バージョン、著作権を表示します。", "バージョン情報"},
    {ID_APP_EXIT, "アプリケーションを終了し、ファイルの保存を指示", "終了"},
    {ID_VIEW_TOOLBAR, "ツール バーの 表示/非表示", "ツール バーの表示切り替え"},
    {ID_VIEW_STATUS_BAR, "ステータス バーの表示/非表示", "ステータス バーの表示切り替え"},
    {ID_REGISTRY_DELETE, "レジストリの削除", "レジストリ削除"},
}};

[[nodiscard]] constexpr const CommandString* FindCommandString(unsigned id) {
    for (const CommandString& s : kCommandStrings) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

// The menu: pop-ups and their items; id 0 is a separator.
struct MenuItem {
    const char* text;
    unsigned id;
};
struct MenuPopup {
    const char* text;
    std::array<MenuItem, 5> items;
    int count;
};
inline constexpr std::array<MenuPopup, 3> kMenu = {{
    {"ファイル(&F)",
     {{{"新規作成(&N)\tCtrl+N", ID_FILE_NEW}, {"開く(&O)...\tCtrl+O", ID_FILE_OPEN}, {"", 0},
       {"アプリケーションの終了(&X)", ID_APP_EXIT}, {"", 0}}},
     4},
    {"表示(&V)",
     {{{"ツール バー(&T)", ID_VIEW_TOOLBAR}, {"ステータス バー(&S)", ID_VIEW_STATUS_BAR}, {"", 0}, {"", 0},
       {"", 0}}},
     2},
    {"ヘルプ(&H)",
     {{{"目次(&C)", ID_HELP_CONTENTS}, {"", 0}, {"レジストリの削除(&U)", ID_REGISTRY_DELETE}, {"", 0},
       {"バージョン情報 Pelidor Fantaro(&A)...", ID_APP_ABOUT}}},
     5},
}};

// The accelerators, in table order, as Qt key-sequence texts.
struct Accelerator {
    const char* keys;
    unsigned id;
};
inline constexpr std::array<Accelerator, 13> kAccelerators = {{
    {"Ctrl+N", ID_FILE_NEW},      {"Ctrl+O", ID_FILE_OPEN},      {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+Z", ID_EDIT_UNDO},     {"Ctrl+X", ID_EDIT_CUT},       {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+V", ID_EDIT_PASTE},    {"Alt+Backspace", ID_EDIT_UNDO}, {"Shift+Del", ID_EDIT_CUT},
    {"Ctrl+Ins", ID_EDIT_COPY},   {"Shift+Ins", ID_EDIT_PASTE},  {"F6", ID_NEXT_PANE},
    {"Shift+F6", ID_PREV_PANE},
}};

// The toolbar: New, Open, a separator, About, with their labels.
struct ToolbarItem {
    unsigned id;  // 0: separator
    const char* label;
    const char* icon;  // resource path
};
inline constexpr std::array<ToolbarItem, 4> kToolbar = {{
    {ID_FILE_NEW, "新規", ":/toolbar/new.svg"},
    {ID_FILE_OPEN, "開く", ":/toolbar/open.svg"},
    {0, "", ""},
    {ID_APP_ABOUT, "ﾍﾙﾌﾟ", ":/toolbar/about.svg"},
}};

}  // namespace fantaro
