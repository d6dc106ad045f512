// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "frame/Commands.h"

namespace fantaro {

inline constexpr const char* kAppName = "Fantaro";  // message-box caption
inline constexpr const char* kUntitled = "無題";
// Help > 目次 on the status bar when the help cannot be shown: %1 is the file (first, so that a
// narrow window still shows it), or the places looked in.
inline constexpr const char* kHelpNoViewer = "ヘルプは %1 にあります（表示するアプリケーションがありません）";
inline constexpr const char* kHelpMissing = "ヘルプのファイルがないため開けません（%1）";
inline constexpr const char* kRegistryDeleted = "レジストリを削除しました。";
// The document files' type, as the save dialog names it.
inline constexpr const char* kDocumentFilesFilter = "Pelidor Fantaro Files (*.fntr)";
// Ctrl+S never writes over a file with content; these name the exact file concerned.
inline constexpr const char* kSaveReplaceQuestion = "%1 は既に存在します。\n置き換えますか?";
inline constexpr const char* kSaveRefused =
    "%1 は Fantaro の文書ではないため、上書きできません。\n別の名前を指定してください。";
inline constexpr const char* kSaveFailed = "%1 を保存できませんでした。\n別の場所を指定してください。";

}  // namespace fantaro
