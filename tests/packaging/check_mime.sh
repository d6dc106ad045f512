#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The MIME package is well-formed XML and declares the document and history types the program opens.
set -euo pipefail
file="$1"
xmllint --noout "$file"
query() { xmllint --xpath "string($1)" "$file"; }
# xmllint 2.9 has no namespace option for --xpath, so match on local names.
type=$(query '/*[local-name()="mime-info"]/*[local-name()="mime-type"]/@type')
glob=$(query '//*[local-name()="mime-type"][@type="application/x-fantaro"]/*[local-name()="glob"]/@pattern')
icon=$(query '//*[local-name()="mime-type"][@type="application/x-fantaro"]/*[local-name()="icon"]/@name')
uri=$(query 'namespace-uri(/*)')
# File managers show the comment as the type's name: words, in English and Japanese.
comment=$(query '//*[local-name()="mime-type"]/*[local-name()="comment"][not(@*[local-name()="lang"])]')
comment_ja=$(query '//*[local-name()="mime-type"]/*[local-name()="comment"][@*[local-name()="lang"]="ja"]')
hist='//*[local-name()="mime-type"][@type="application/x-fantaro-history"]'
hist_glob=$(query "$hist/*[local-name()=\"glob\"]/@pattern")
hist_magic=$(query "$hist/*[local-name()=\"magic\"]/*[local-name()=\"match\"]/@value")
hist_comment=$(query "$hist/*[local-name()=\"comment\"][not(@*[local-name()=\"lang\"])]")
fail=0
check() { [ "$2" = "$3" ] || { echo "$file: $1 is '$2', expected '$3'" >&2; fail=1; }; }
check "namespace" "$uri" "http://www.freedesktop.org/standards/shared-mime-info"
check "MIME type" "$type" "application/x-fantaro"
check "glob" "$glob" "*.fntr"
check "icon" "$icon" "application-x-fantaro"
check "comment" "$comment" "Fantaro document"
check "Japanese comment" "$comment_ja" "Fantaro ドキュメント"
check "history glob" "$hist_glob" "*.fnth"
check "history magic" "$hist_magic" "FANTHIST"
check "history comment" "$hist_comment" "Fantaro history"
exit $fail
