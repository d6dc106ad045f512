// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// The framework's standard command ids.
inline constexpr unsigned ID_FILE_NEW = 57600;
// Command routing hands these ids to OnCmdMsg, and targets tell commands apart by them, so each
// value must stay distinct and unchanged.
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;
// The view ids sit in their own block from 59392, apart from the file, edit, app and pane ids in
// the 57600s.
inline constexpr unsigned ID_VIEW_TOOLBAR = 59392;
inline constexpr unsigned ID_VIEW_STATUS_BAR = 59393;

}  // namespace fantaro
