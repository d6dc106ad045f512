# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry that the program writes for itself at start, for a given executable path, so
# that the installed copy carries the same entry under the same id (fantaro.desktop). The entry
# check test holds it against the program's own text. Version is 1.4: desktop-file-validate
# does not know 1.5 yet.
#
#   cmake -DEXE=/usr/bin/fantaro -DOUT=fantaro.desktop -P cmake/DesktopEntry.cmake

# EXE as one Exec argument: double-quoted when it holds a reserved character, with " ` $ \
# escaped inside the quotes and % doubled; then the string-value escapes on top.
function(fantaro_exec_value exe out)
  if(NOT exe MATCHES "^/")
    message(FATAL_ERROR "fantaro: the desktop entry needs an absolute executable path, not '${exe}'")
  endif()
  set(arg "${exe}")
  string(REPLACE "%" "%%" arg "${arg}")
  if(arg MATCHES "[ \t\n\r\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(APPEND arg " %f")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  string(REPLACE "\n" "\\n" arg "${arg}")
  string(REPLACE "\t" "\\t" arg "${arg}")
  string(REPLACE "\r" "\\r" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

function(fantaro_write_desktop_entry exe file)
  fantaro_exec_value("${exe}" exec)
  file(WRITE "${file}"
    "[Desktop Entry]\n"
    "Version=1.4\n"
    "Type=Application\n"
    "Name=Fantaro\n"
    "Comment=Let a picture drift into something else and paint into it\n"
    "Icon=fantaro\n"
    "Exec=${exec}\n"
    "Terminal=false\n"
    "MimeType=application/x-fantaro;application/x-fantaro-history;image/bmp;image/png;image/jpeg;\n"
    "Categories=Graphics;2DGraphics;RasterGraphics;\n"
    "Keywords=drift;glitch;paint;picture;animation;art;\n"
    "Keywords[ja]=ドリフト;グリッチ;ペイント;画像;アニメーション;アート;\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED EXE OR NOT DEFINED OUT)
    message(FATAL_ERROR "usage: cmake -DEXE=PATH -DOUT=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  fantaro_write_desktop_entry("${EXE}" "${OUT}")
endif()
