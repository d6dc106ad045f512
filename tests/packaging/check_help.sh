#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The help document parses cleanly, holds no scripts and nothing from outside, and every picture,
# style sheet and in-page link it names is there.
#   check_help.sh HELP_DIR
set -euo pipefail
dir="$1"
fail=0
for page in "$dir"/*.html; do
  errors=$(xmllint --html --noout "$page" 2>&1) || true
  [ -z "$errors" ] || { echo "$page does not parse cleanly:" >&2; echo "$errors" >&2; fail=1; }
  if grep -qiE '<script|(src|href)="[a-z]+:' "$page"; then
    echo "$page has a script or an outside resource" >&2; fail=1
  fi
  while IFS= read -r ref; do
    case "$ref" in
      \#*) grep -q "id=\"${ref#\#}\"" "$page" || { echo "$page: no anchor $ref" >&2; fail=1; } ;;
      *) [ -f "$dir/$ref" ] || { echo "$page: $ref is missing" >&2; fail=1; } ;;
    esac
  done < <(grep -oE '(src|href)="[^"]*"' "$page" | sed -E 's/^[a-z]+="(.*)"$/\1/')
done
exit $fail
