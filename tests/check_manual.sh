#!/bin/sh
# Checks the manual with one formatter; skips (77) when it is not installed.
# groff: renders cleanly for each platform; mandoc: passes its lint; words:
# the text of each platform names all a player meets (check_manual_words.sh),
# rendered as the Windows zip's MANUAL.txt is (cmake/manual_text.cmake).
# usage: check_manual.sh groff|mandoc PROGRAM-OR-EMPTY MANUAL
#        check_manual.sh words GROFF-OR-EMPTY MANUAL DRELK SOURCE_DIR
kind=$1 program=$2 manual=$3
case $program in
  "" | *-NOTFOUND) echo "$kind is not installed: skipped"; [ "$kind" = words ] && echo "(groff renders the manual)"; exit 77 ;;
esac
case $kind in
  groff)
    for windows in 0 1; do
      out=$("$program" -ww -z -man -rwindows=$windows "$manual" 2>&1) || { echo "$out"; exit 1; }
      [ -z "$out" ] || { echo "$out"; exit 1; }
    done ;;
  mandoc)
    "$program" -T lint "$manual" || exit 1 ;;
  words)
    drelk=$4 source=$5
    text=$(mktemp "${TMPDIR:-/tmp}/drelk-manual.XXXXXX")
    trap 'rm -f "$text"' EXIT
    cmake -DGROFF="$program" -DWINDOWS=0 -DIN="$manual" -DOUT="$text" -P "$source/cmake/manual_text.cmake" || exit 1
    sh "$source/tests/check_manual_words.sh" posix "$text" "$("$drelk" --help | head -1)" || exit 1
    # The Windows usage line is checked under wine, from drelk.exe itself.
    cmake -DGROFF="$program" -DWINDOWS=1 -DIN="$manual" -DOUT="$text" -P "$source/cmake/manual_text.cmake" || exit 1
    sh "$source/tests/check_manual_words.sh" windows "$text" || exit 1
    exit 0 ;;
esac
echo "$kind: the manual is clean"
