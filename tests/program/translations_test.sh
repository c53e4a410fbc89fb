#!/usr/bin/env bash
# The catalogues hold every text of the code, each with an English form (the completeness
# check of scripts/translations.sh), and that check fails on a copy of the sources given a new
# text of each kind: a gettext text, a window text, a Russian text left unmarked, a text
# written for both catalogues.
# Usage: translations_test.sh SOURCE_DIR
set -u
. "$(dirname "$0")/check.sh"
source_dir=$(readlink -f "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check "every text of the code has an English form" bash "$source_dir/scripts/translations.sh" --check

fails_with() {  # fails_with FILE LINE MESSAGE: a copy with LINE added to FILE fails the check
  rm -rf "$scratch/tree"
  mkdir "$scratch/tree"
  cp -r "$source_dir/text" "$source_dir/wav" "$source_dir/convert" "$source_dir/frontend" \
    "$source_dir/po" "$source_dir/scripts" \
    "$scratch/tree/"
  printf '%s\n' "$2" >>"$scratch/tree/$1"
  if bash "$scratch/tree/scripts/translations.sh" --check >"$scratch/log" 2>&1; then
    echo "  the check passed:"; sed 's/^/  | /' "$scratch/log"; return 1
  fi
  grep -qF -- "$3" "$scratch/log" || { sed 's/^/  | /' "$scratch/log"; false; }
}
check "a new gettext text is missing" \
  fails_with frontend/console.cpp 'const char* kNew = quovel::Tr("Новый текст");' "lacks English forms"
check "a new window text is missing" \
  fails_with frontend/window/Unit1.cpp 'QString New() { return quovel::TForm1::tr("Новая надпись"); }' \
  "has texts without an English form"
check "a Russian text left unmarked" \
  fails_with frontend/main.cpp 'const char* kRaw = "Неотмеченный текст";' \
  "not marked for translation: 'Неотмеченный текст'"
check "a text in both catalogues" \
  fails_with frontend/window/Unit1.cpp 'QString Twice() { return quovel::TForm1::tr(" моно;"); }' \
  "text in both catalogues: ' моно;'"
finish
