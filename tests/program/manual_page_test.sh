#!/usr/bin/env bash
# The manual page: groff and man render it without a warning; its version is the program's;
# and every option of the program's table, as `quovel --help` lists them, is named by the
# manual page, README and the help file alike.
# Usage: manual_page_test.sh MANUAL_PAGE PROGRAM SOURCE_DIR [en]
# With "en", the English page, checked against the English help file and --help in English.
set -u
. "$(dirname "$0")/check.sh"
page=$1
program=$2
source_dir=$3
language=${4:-ru}
if [ "$language" = en ]; then
  sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "INPUT FILE" "EXIT STATUS" FILES EXAMPLES)
  help_file=$source_dir/frontend/help/QUOVEL.en.HLP
  options_heading="Command-line options"
  export LC_ALL=en_US.UTF-8 LANGUAGE=
else
  sections=(ИМЯ СИНТАКСИС ОПИСАНИЕ КЛЮЧИ "ВХОДНОЙ ФАЙЛ" "КОДЫ ЗАВЕРШЕНИЯ" ФАЙЛЫ ПРИМЕРЫ)
  help_file=$source_dir/frontend/help/QUOVEL.HLP
  options_heading="Ключи командной строки"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool not installed (scripts/deps.sh test)"; exit 1; }
done

groff -k -ww -z -Tutf8 -man "$page" >"$scratch/groff.log" 2>&1
check "groff -ww: no warnings" test $? -eq 0 -a ! -s "$scratch/groff.log"
cat "$scratch/groff.log"
MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$scratch/page.txt" 2>"$scratch/man.log"
check "man -l renders it" test $? -eq 0 -a -s "$scratch/page.txt"
check "man -l: no warnings" test ! -s "$scratch/man.log"
cat "$scratch/man.log"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
check "--version: name and version" grep -qE '^quovel [0-9]+\.[0-9]+' <<<"$version"
check "the page's version is the program's ($version)" grep -q "$version" "$scratch/page.txt"
for section in "${sections[@]}"; do
  check "section $section" grep -q "^$section" "$scratch/page.txt"
done

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help >"$scratch/help.txt"
# The options, from the list --help prints (which the program builds from its option table):
# the lines under the heading up to a blank line, each "  /NAME, /OTHER   words".
options=$(awk -v heading="$options_heading" '$0 == heading { on = 1; next } on && /^$/ { on = 0 }
  on && /^  [-\/]/ { sub(/^  /, ""); sub(/   .*/, ""); gsub(/, /, " "); print }' "$scratch/help.txt")
check "the option list was found in --help" test "$(wc -w <<<"$options")" -ge 26
for option in $options; do
  for doc in "$scratch/page.txt" "$source_dir/README.md" "$help_file"; do
    check "$option in $(basename "$doc")" grep -qE -- "(^|[^[:alnum:]/-])$option([^[:alnum:]]|\$)" "$doc"
  done
done

finish
