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

mode=update
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

qtbin=$(qtpaths6 --query QT_HOST_BINS 2>/dev/null || echo /usr/lib/qt6/bin)
for tool in xgettext msgmerge msgfmt msgcmp msginit "$qtbin/lupdate" "$qtbin/lrelease"; do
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

# A Russian text in the code that neither catalogue knows was left unmarked.
xgettext --from-code=UTF-8 --language=C++ --extract-all --no-location \
  --output="$work/all.pot" "${sources[@]}" 2>"$work/xgettext.txt" ||
  { cat "$work/xgettext.txt" >&2; exit 1; }
# TrPlural's third form (Russian's "many") is not a catalogue entry: it counts as marked.
xgettext --from-code=UTF-8 --language=C++ -k --keyword=TrPlural:4 --no-location \
  --output="$work/many.pot" "${gettext_sources[@]}" 2>"$work/xgettext.txt" ||
  { cat "$work/xgettext.txt" >&2; exit 1; }
[ -f "$work/many.pot" ] || : >"$work/many.pot"
# And an English form that still holds Russian was copied, not translated.
python3 - "$work/all.pot" "$work/quovel.pot" "$ts" "$po" "$work/many.pot" <<'EOF' || status=1
import re, sys, xml.etree.ElementTree as ET

def msgstrs(path):
    texts, cur = [], None
    for line in open(path, encoding="utf-8"):
        m = re.match(r'^msgstr(\[\d+\])? "(.*)"$', line.rstrip("\n"))
        if m:
            cur = m.group(2)
            texts.append(cur)
        elif line.startswith('"') and cur is not None:
            texts[-1] += line.rstrip("\n")[1:-1]
        else:
            cur = None
    return texts

def msgids(path):
    ids, cur, key = set(), None, None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        m = re.match(r'^(msgid|msgid_plural|msgstr|msgstr\[\d+\]|msgctxt) "(.*)"$', line)
        if m:
            if cur is not None and key in ("msgid", "msgid_plural"):
                ids.add(cur)
            key, cur = m.group(1), m.group(2)
        elif line.startswith('"') and cur is not None:
            cur += line[1:-1]
        else:
            if cur is not None and key in ("msgid", "msgid_plural"):
                ids.add(cur)
            cur, key = None, None
    if cur is not None and key in ("msgid", "msgid_plural"):
        ids.add(cur)
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    return {re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(0)), i) for i in ids}

everything, marked = msgids(sys.argv[1]), msgids(sys.argv[2])
window = {m.text or "" for m in ET.parse(sys.argv[3]).iter("source")}
# One text, one catalogue: a text the window and the code without Qt share is written once, in
# the code without Qt, and shown by the window through Tr().
twice = sorted(t for t in marked & window if t)
for t in twice:
    print("translations: text in both catalogues: " + repr(t), file=sys.stderr)
marked |= window | msgids(sys.argv[5])
unmarked = sorted(t for t in everything - marked if re.search("[\u0400-\u04FF]", t))
for t in unmarked:
    print("translations: Russian text not marked for translation: " + repr(t), file=sys.stderr)
copied = [t for t in msgstrs(sys.argv[4]) if re.search("[\u0400-\u04FF]", t)]
copied += [m.text for m in ET.parse(sys.argv[3]).iter("translation")
           if m.text and re.search("[\u0400-\u04FF]", m.text)]
for t in copied:
    print("translations: English form in Russian: " + repr(t), file=sys.stderr)
sys.exit(1 if unmarked or copied or twice else 0)
EOF

if [ $status -ne 0 ] && [ $mode = update ]; then
  echo "translations: catalogues refreshed; translate the entries listed above" >&2
fi
exit $status
