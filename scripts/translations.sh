#!/usr/bin/env bash
# The program's texts are Russian, written in the code; their English forms live in two
# catalogues:
#   po/en.po                                   gettext: converter, report, console, help file
#   frontend/window/translations/quovel_en.ts  Qt Linguist: the window and the help viewer
#
# Usage:
#   scripts/translations.sh          refresh both catalogues from the sources (new texts are
#                                    added untranslated, texts gone from the code are dropped),
#                                    then list what still needs an English form
#   scripts/translations.sh --check  change nothing; fail when a text of the code is missing
#                                    from its catalogue or has no English form, or when a
#                                    Russian text in the code is not marked for translation
#
# Marking: Tr("...") or TrNoop("...") (text/language.h) in code without Qt; tr("...") or
# QT_TRANSLATE_NOOP in code with Qt. A file that includes a Qt header (<Q...>) is Qt code.
set -euo pipefail
cd "$(dirname "$0")/.."
# The catalogues are UTF-8, and msggrep matches Cyrillic letters only under a UTF-8 locale:
# a run from a bare environment (C, ASCII) would see none of them.
export LC_ALL=C.UTF-8

mode=update
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

qtbin=$(qtpaths6 --query QT_HOST_BINS 2>/dev/null || echo /usr/lib/qt6/bin)
for tool in xgettext msgmerge msgfmt msgcmp msginit msgcomm msgcat msggrep msguniq msgexec \
  "$qtbin/lupdate" "$qtbin/lrelease" "$qtbin/lconvert"; do
  command -v "$tool" >/dev/null || { echo "translations: $tool is missing (scripts/deps.sh build)" >&2; exit 1; }
done

# The sources: every C++ file of the program; those that include Qt go to Qt Linguist.
mapfile -t sources < <(find text wav convert frontend -name '*.cpp' -o -name '*.h' -o -name '*.inc' | LC_ALL=C sort)
gettext_sources=() qt_sources=()
for f in "${sources[@]}"; do
  if grep -q '^#include <Q' "$f"; then qt_sources+=("$f"); else gettext_sources+=("$f"); fi
done

po=po/en.po
ts=frontend/window/translations/quovel_en.ts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The marked texts of the code without Qt.
xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=TrNoop --keyword=TrPlural:2,3 \
  --package-name=quovel --msgid-bugs-address= --add-location=file --sort-by-file \
  --output="$work/quovel.pot" "${gettext_sources[@]}" 2>"$work/xgettext.txt" ||
  { cat "$work/xgettext.txt" >&2; exit 1; }
sed -i 's/charset=CHARSET/charset=UTF-8/' "$work/quovel.pot"

if [ $mode = update ]; then
  cp "$work/quovel.pot" po/quovel.pot
  if [ -f "$po" ]; then
    msgmerge --quiet --update --backup=none --no-wrap --no-fuzzy-matching "$po" po/quovel.pot
  else
    msginit --no-translator --no-wrap --locale=en_US.UTF-8 --input=po/quovel.pot --output-file="$po"
    # msginit copies the texts for English as if they were English already: start empty.
    msgfilter --keep-header --no-wrap -i "$po" -o "$po" sh -c 'cat >/dev/null'
  fi
  "$qtbin/lupdate" -silent -I . -locations relative -no-obsolete -source-language ru \
    -target-language en "${qt_sources[@]}" -ts "$ts"
else
  cp "$po" "$work/en.po"
  cp "$ts" "$work/quovel_en.ts"
  # The code's texts against the catalogue as it stands: nothing new, nothing lost.
  msgmerge --quiet --update --backup=none --no-wrap --no-fuzzy-matching "$work/en.po" "$work/quovel.pot"
  "$qtbin/lupdate" -silent -I . -locations none -no-obsolete -source-language ru \
    -target-language en "${qt_sources[@]}" -ts "$work/quovel_en.ts"
  po=$work/en.po ts=$work/quovel_en.ts
fi

status=0
# gettext: every text of the code translated (msgcmp counts an untranslated or fuzzy entry as
# missing), formats kept (--check), and the statistics.
if ! msgcmp "$po" "$work/quovel.pot" 2>"$work/msgcmp.txt"; then
  echo "translations: $po lacks English forms (run scripts/translations.sh, then translate):" >&2
  sed 's/^/  /' "$work/msgcmp.txt" >&2
  status=1
fi
if ! msgfmt --check --statistics --output-file=/dev/null "$po" 2>"$work/msgfmt.txt"; then
  status=1
fi
echo "gettext $po: $(cat "$work/msgfmt.txt")"
if grep -qE 'untranslated|fuzzy' "$work/msgfmt.txt"; then status=1; fi

# Qt Linguist: every source text finished.
"$qtbin/lrelease" "$ts" -qm "$work/quovel_en.qm" >"$work/lrelease.txt" 2>&1 || status=1
summary=$(grep -E 'Generated|Ignored' "$work/lrelease.txt" | tr '\n' ' ')
echo "Qt Linguist $ts: $summary"
if grep -qE 'Ignored|[1-9][0-9]* unfinished' "$work/lrelease.txt"; then
  echo "translations: $ts has texts without an English form (open it in Qt Linguist)" >&2
  status=1
fi

# Every string of the code, and the marked ones each as a single text (a plural's forms one
# by one, Russian's third form included, which is no catalogue entry but counts as marked),
# for the checks below.
xgettext --from-code=UTF-8 --language=C++ --extract-all --no-location \
  --output="$work/all.pot" "${sources[@]}" 2>"$work/xgettext.txt" ||
  { cat "$work/xgettext.txt" >&2; exit 1; }
marked=()
for keywords in "--keyword=Tr --keyword=TrNoop --keyword=TrPlural:2" --keyword=TrPlural:3 \
  --keyword=TrPlural:4; do
  out=$work/marked-${#marked[@]}.pot
  # shellcheck disable=SC2086  # a list of options
  xgettext --from-code=UTF-8 --language=C++ -k $keywords --no-location --output="$out" \
    "${gettext_sources[@]}" 2>"$work/xgettext.txt" || { cat "$work/xgettext.txt" >&2; exit 1; }
  [ -f "$out" ] || : >"$out"
  marked+=("$out")
done

# The window's catalogue as gettext sees it: lconvert writes it as a PO file, whose contexts
# (the classes) are dropped so that its texts compare with the others.
"$qtbin/lconvert" -i "$ts" -o "$work/window-contexts.po"
sed '/^msgctxt /d' "$work/window-contexts.po" | msguniq --use-first -o "$work/window.po" -

# The texts of a catalogue, one a line (the header, whose text is empty, left out).
texts() {
  [ -s "$1" ] || return 0
  msgexec -i "$1" sh -c '[ -z "$MSGEXEC_MSGID" ] || printf "%s\n" "$MSGEXEC_MSGID"'
}
# Reports the texts of CATALOGUE, each after WHAT; fails when there is one.
none() {
  local what=$1 catalogue=$2
  texts "$catalogue" >"$work/texts.txt"
  [ -s "$work/texts.txt" ] || return 0
  sed "s/.*/translations: $what: '&'/" "$work/texts.txt" >&2
  return 1
}
cyrillic='[АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя]'

# One text, one catalogue: a text the window and the code without Qt share is written once, in
# the code without Qt, and shown by the window through Tr().
msgcat --use-first -o "$work/marked.po" "${marked[@]}"
msgcomm --more-than=1 --no-location -o "$work/twice.po" "$work/marked.po" "$work/window.po"
none "text in both catalogues" "$work/twice.po" || status=1

# A Russian text in the code that no catalogue knows was left unmarked: what is left of
# all.pot after the marked texts are taken away, where it holds Russian letters.
# without A B: the texts of A that B does not have.
without() {
  msgcomm --less-than=2 --no-location -o "$work/one-side.po" "$1" "$2"
  msgcomm --more-than=1 --no-location -o "$3" "$work/one-side.po" "$1"
}
cp "$work/all.pot" "$work/left.po"
for known in "$work/marked.po" "$work/window.po"; do
  [ -s "$work/left.po" ] || break
  without "$work/left.po" "$known" "$work/left-next.po"
  mv "$work/left-next.po" "$work/left.po"
done
: >"$work/unmarked.po"
[ ! -s "$work/left.po" ] ||
  msggrep --msgid -E -e "$cyrillic" -o "$work/unmarked.po" "$work/left.po"
none "Russian text not marked for translation" "$work/unmarked.po" || status=1

# And an English form that still holds Russian was copied, not translated.
msggrep --msgstr -E -e "$cyrillic" -o "$work/copied.po" "$po"
none "English form in Russian" "$work/copied.po" || status=1
msggrep --msgstr -E -e "$cyrillic" -o "$work/copied-window.po" "$work/window-contexts.po"
none "English form in Russian" "$work/copied-window.po" || status=1

if [ $status -ne 0 ] && [ $mode = update ]; then
  echo "translations: catalogues refreshed; translate the entries listed above" >&2
fi
exit $status
