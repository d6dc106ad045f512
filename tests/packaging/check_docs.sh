#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every option and variable that a program's --help names is described in its man page, and the
# renderer's options (and the window's --help and --version) in the README too.
#   check_docs.sh SOURCE_DIR RENDER_EXE [FANTARO_EXE]
set -euo pipefail
src="$1"
render="$2"
window="${3:-}"
fail=0

# Option names: a word of one or two dashes and letters that starts a line or follows a space or
# a comma; environment variables: FANTARO_ words.
names() { grep -oE '(^|[ ,(])--?[A-Za-z][A-Za-z-]*|FANTARO_[A-Z_]+' | sed -E 's/^[ ,(]//' | sort -u; }

# In the man page's scdoc source an option stands in bold (*--x*), a variable too.
check() {  # HELP_TEXT FILE WHAT PATTERN_PREFIX PATTERN_SUFFIX
  local name
  while IFS= read -r name; do
    grep -qF -- "$4$name$5" "$2" || { echo "$3 lacks $name" >&2; fail=1; }
  done < <(names <<<"$1")
}

help=$("$render" --help)
check "$help" "$src/docs/man/fantaro-render.1.scd" "fantaro-render(1)" "*" "*"
check "$(grep -oE '^ *--[a-z-]+' <<<"$help")" "$src/README.md" "README.md (renderer)" "\`" ""

if [ -n "$window" ]; then
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --help)
  check "$help" "$src/docs/man/fantaro.1.scd" "fantaro(1)" "*" "*"
  check "$(printf -- "--help\n--version\n")" "$src/README.md" "README.md (window)" "\`fantaro " ""
fi
exit $fail
