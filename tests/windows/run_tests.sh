#!/bin/sh
# The Windows drelk.exe under wine: the dialogue byte for byte, hostile
# answers through the command line, batch files, the relay, how a tool
# ended, listings, and typing at a console through tmux.
# usage: run_tests.sh BUILD_WINDOWS_DIR    (wine on PATH; WINEPREFIX set up)
set -u
build=$(cd "$1" && pwd)
drelk="$build/drelk.exe"
tools="$build/windows-test/tools"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/drelk-windows.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" LANG=C.UTF-8
unset DRELK_FAKE
# Windows' PATH under wine: the fake tools' folder, as a Windows path.
toolPath="Z:$(echo "$tools" | tr / '\\')"
export WINEPATH="$toolPath"

count=0 failed=0
ok() { count=$((count + 1)); printf 'ok %s - %s\n' "$count" "$1"; }
not_ok() {
  count=$((count + 1)) failed=$((failed + 1))
  printf 'not ok %s - %s\n' "$count" "$1"
  shift
  for detail in "$@"; do printf '  %s\n' "$detail"; done
}

menu='0    File Save Files
1    Find Protobuf Files
2    Convert Save to Protobuf Format
3    Convert Protobuf Format to Save
4    Convert Profile to Protobuf Format
5    Convert Protobuf Format to Profile
6    Get Save Information
7    Get Profile Information
8    Start Save Editor
9    Start Profile Editor
A    Convert Saves Between Platforms
Z    Exit
Enter option --> '
farewell='Thank you for choosing Drelk.'

# A fresh work folder with input (printf format) in $work/in.
prepare() {
  work="$scratch/work.$count"
  rm -rf "$work"
  mkdir -p "$work"
  fmt=$1
  shift
  printf "$fmt" "$@" >"$work/in"
}

# Every start of a program goes through here: the command runs in $work,
# standard input from $work/in, output to $work/out and $work/err, its
# status in $status. Now and then, under load, wine fails to start a
# process (Drelk itself, or a tool) that starts at once the next time: once,
# and said, such a case runs again. A case that expects a tool that can't be
# run sets unrunnable=1.
start_in_work() { # command...
  (cd "$work" && "$@" <in >out 2>err)
  status=$?
  if start_failed; then
    echo "# wine failed to start a program: run again once"
    (cd "$work" && "$@" <in >out 2>err)
    status=$?
  fi
}
start_failed() {
  [ ! -s "$work/out" ] && [ ! -s "$work/err" ] && return 0
  [ -z "${unrunnable:-}" ] && grep -q -e 'could not be run\.$' -e '^Failed to execute' "$work/out"
}

# Runs drelk.exe with input (printf format) in a fresh work folder.
run() {
  prepare "$@"
  start_in_work wine "$drelk"
}

# Compares $work/out with the expected text, given as printf's argument.
expect_out() {
  printf '%s' "$2" >"$work/expected"
  if cmp -s "$work/out" "$work/expected"; then
    ok "$1"
  else
    not_ok "$1" "expected: $(od -c "$work/expected" | head -20)" "got: $(od -c "$work/out" | head -20)"
  fi
}

# One operation: title, questions and prompts, echo, tool output, optional status line.
op() { # title questions(already with prompts) echo output [status]
  printf '%s\n%s%s%s%sExecution complete\n' "$1" "$2" "$3" "$4" "${5:+$5
}"
}
ask() { printf '%s\nEnter file --> ' "$1"; }
value() { printf '%s\nEnter value --> ' "$1"; }

echo "# the dialogue, byte for byte, LF line ends into a file"
run '2\nslot1.sav\n3\na.proto\nb.sav\n4\np.profile\n5\np.proto\np.profile\n6\ns.proto\n7\np.proto\nA\nin.sav\nout.sav\npc\nps4\n8\n9\nz\n'
expect_out "every operation's transcript" "$menu$(op 'Save to Protobuf' "$(ask 'Please specify a filename.')" 'Will convert slot1.sav
' 'Marquenisto [slot1.sav]
')
$menu$(op 'Protobuf to Save' "$(ask 'Please specify a protobuf file.')$(ask 'Please specify the original file.')" 'Will convert a.proto
' 'Quobrenatil [a.proto] [b.sav]
')
$menu$(op 'Profile to Protobuf' "$(ask 'Please specify a filename.')" 'Will convert p.profile
' 'Kelvadrosimune [p.profile]
')
$menu$(op 'Protobuf to Profile' "$(ask 'Please specify a protobuf file.')$(ask 'Please specify the original file.')" 'Will convert p.proto
' 'Zandrumevolask [p.proto] [p.profile]
')
$menu$(op 'View Save Information' "$(ask 'Please specify protobuf file.')" 'Will process s.proto
' 'Hollimbrix [s.proto]
')
$menu$(op 'View Profile Information' "$(ask 'Please specify protobuf file.')" 'Will process p.proto
' 'Wystrenoculam [p.proto]
')
$menu$(op 'Convert Save' "$(ask 'Please specify the input save file.')$(ask 'Please specify the output save file.')$(value 'Please specify the input platform code (see manual).')$(value 'Please specify the output platform code (see manual).')" 'Will convert in.sav to out.sav
' 'Trevolandix [in.sav] [out.sav] [pc] [ps4]
')
${menu}The save editor is not available.
${menu}The profile editor is not available.
$menu$farewell
"
[ "$status" = 0 ] && ok "z exits with status 0" || not_ok "z exits with status 0" "status $status"

run '2\r\nx y\r\nz\r\n'
expect_out "CRLF line ends are accepted" "$menu$(op 'Save to Protobuf' "$(ask 'Please specify a filename.')" 'Will convert x y
' 'Marquenisto [x y]
')
$menu$farewell
"

echo "# hostile answers reach the tool exactly, as msvcrt's wide argv and CommandLineToArgvW read them"
# At a value prompt, which takes an answer as it is: at a file prompt a
# double quote is syntax (below).
while IFS= read -r answer; do
  run "A\nin\nout\n%s\nv\nz\n" "$answer"
  if grep -qxF "Trevolandix [in] [out] [$answer] [v]" "$work/out" && ! grep -q MISMATCH "$work/out"; then
    ok "answer [$answer]"
  else
    not_ok "answer [$answer]" "$(tail -4 "$work/out")" "stderr: $(cat "$work/err")"
  fi
done <<'EOF'

my save.sav
	tab	
say "hi"
"
""
a\"b
a\\"b
C:\my saves\
C:\my saves\\
\\server\share\x.sav
trailing\
&echo INJECTED
x|echo INJECTED
^caret^
%DRELK_UNSET%
<in >out
été é ê
замок дракон
😀 emoji.sav
 leading and trailing blanks 
EOF

echo "# file answers as Windows writes them: quotes of a dropped path, %NAME%; values untouched"
# Checks that $work/out holds each line given, whole.
expect_lines() { # description line...
  what=$1
  shift
  missing=''
  for line in "$@"; do grep -qxF -- "$line" "$work/out" || missing="$missing [$line]"; done
  [ -z "$missing" ] && ok "$what" || not_ok "$what" "missing:$missing" "$(grep -a -e '^Will' -e '^Marq' -e '^Trev' "$work/out")"
}
run '2\n%s\n2\n%s\n2\n%s\nz\n' '"C:\Users\me\Saved Games\slot 1.sav"' '%DRELK_UNSET%\x.sav' '"x y.sav" '
expect_lines "a dropped path loses its quotes, the echo shows it with one backslash each; an unset %NAME% stays" \
  'Enter file --> Will convert C:\Users\me\Saved Games\slot 1.sav' 'Marquenisto [C:\Users\me\Saved Games\slot 1.sav]' \
  'Enter file --> Will convert %DRELK_UNSET%\x.sav' 'Marquenisto [%DRELK_UNSET%\x.sav]' \
  'Enter file --> Will convert x y.sav' 'Marquenisto [x y.sav]'
run '2\n%s\n2\n%s\n2\n%s\nz\n' '%USERPROFILE%\Saved Games\x.sav' '"%USERPROFILE%\Saved Games\slot 1.sav"' \
  '"~\Saved Games\z 1.sav"'
n=$(grep -c -e '^Marquenisto \[C:\\users\\[^]%\\]*\\Saved Games\\x\.sav\]$' \
  -e '^Marquenisto \[C:\\users\\[^]%\\]*\\Saved Games\\slot 1\.sav\]$' \
  -e '^Marquenisto \[C:\\users\\[^]%\\]*\\Saved Games\\z 1\.sav\]$' -e '^Enter file --> Will convert C:\\users\\' "$work/out")
[ "$n" = 6 ] && ok "%USERPROFILE% is replaced as cmd does, in quotes too; a quoted ~\\ is still USERPROFILE" ||
  not_ok "%USERPROFILE% is replaced as cmd does, in quotes too; a quoted ~\\ is still USERPROFILE" \
    "$(grep -a -e 'Will' -e '^Marq' "$work/out")"
run '2\n%s\nz\n' '%USERPROFILE%.sav'
: >"$work/%USERPROFILE%.sav"
start_in_work wine "$drelk"
expect_lines "a name that exists as typed wins" 'Enter file --> Will convert %USERPROFILE%.sav' 'Marquenisto [%USERPROFILE%.sav]'
run 'A\n%s\n%s\n%s\n%s\nz\n' '"in put.sav"' '"out put.sav"' '"pc"' '%USERPROFILE%'
expect_lines "an output file yet to be made loses its quotes; values keep theirs and their %NAME%" \
  'Enter value --> Will convert in put.sav to out put.sav' 'Trevolandix [in put.sav] [out put.sav] ["pc"] [%USERPROFILE%]'
run '2\n%s\n2\n%s\n2\n%s\n2\n%s\nz\n' '"slot 1.sav' '"C:\s\slot 2.sav""' 'say "hi"' 'a\"b'
expect_lines "at a file prompt every double quote is syntax, one left open closes at the end: none reaches the tool" \
  'Marquenisto [slot 1.sav]' 'Marquenisto [C:\s\slot 2.sav]' 'Marquenisto [say hi]' 'Marquenisto [a\b]'
prepare '2\n%s\n2\n%s\nz\n' ' slot1.sav' 'none.sav '
: >"$work/slot1.sav"
start_in_work wine "$drelk"
expect_lines "a stray blank around a name that is there is dropped; around one that is not, kept" \
  'Enter file --> Will convert slot1.sav' 'Marquenisto [slot1.sav]' 'Marquenisto [none.sav ]'
prepare '2\nslot1.sav\n2\nlast one.sav'
start_in_work wine "$drelk"
expect_lines "the last answer without a line end, as Notepad saves a file, is an answer" \
  'Marquenisto [slot1.sav]' 'Marquenisto [last one.sav]'

echo "# answers from a file with a byte-order mark, in UTF-8 or UTF-16"
run '\357\273\2772\r\n\357\273\277x\r\nz\r\n'
expect_out "a UTF-8 byte-order mark at the start is skipped, only there" "$menu$(op 'Save to Protobuf' "$(ask 'Please specify a filename.')" "Will convert $(printf '\357\273\277')x
" "Marquenisto [$(printf '\357\273\277')x]
")
$menu$farewell
"
run ''
python3 -c 'import sys; sys.stdout.buffer.write("\ufeff2\r\n\"C:\\My Saves\\\u00e9t\u00e9 \U0001F600.sav\"\r\nz\r\n".encode("utf-16-le"))' >"$work/in"
start_in_work wine "$drelk"
expect_out "input in UTF-16LE, as PowerShell 5 writes it, is read as UTF-16" "$menu$(op 'Save to Protobuf' "$(ask 'Please specify a filename.')" 'Will convert C:\My Saves\été 😀.sav
' 'Marquenisto [C:\My Saves\été 😀.sav]
')
$menu$farewell
"

echo "# a folder to start in: a folder's name, or a file's (a save dropped onto drelk.exe)"
run '0\nz\n'
mkdir -p "$work/My Saves"
: >"$work/My Saves/slot 1.sav"
start_in_work wine "$drelk" 'My Saves'
s1=$status
grep -qxF 'slot 1.sav' "$work/out" && [ "$s1" = 0 ] && ok "a folder argument starts drelk there" ||
  not_ok "a folder argument starts drelk there" "status $s1" "$(cat "$work/out" | head -3)"
mkdir -p "$work/замок"
: >"$work/замок/дракон.sav"
start_in_work wine "$drelk" 'замок'
s1=$status
grep -qxF 'дракон.sav' "$work/out" && [ "$s1" = 0 ] && ok "a folder named in Cyrillic, beyond the ANSI code page, is entered" ||
  not_ok "a folder named in Cyrillic, beyond the ANSI code page, is entered" "status $s1" "$(cat "$work/err")"
start_in_work wine "$drelk" "Z:$(echo "$work/My Saves/slot 1.sav" | tr / '\\')"
s1=$status
grep -qxF 'slot 1.sav' "$work/out" && [ "$s1" = 0 ] && ok "a file's full path starts drelk in its folder" ||
  not_ok "a file's full path starts drelk in its folder" "status $s1" "$(cat "$work/out" | head -3)"

echo "# a batch file is never run as a tool"
batch="$scratch/batch"
mkdir -p "$batch"
printf '@echo INJECTED\r\n@echo %%* > "%s\\ran.txt"\r\n' "Z:$(echo "$batch" | tr / '\\')" >"$batch/Hollimbrix.bat"
cp "$batch/Hollimbrix.bat" "$batch/Hollimbrix.cmd"
for answer in '"&echo INJECTED' 'x|echo INJECTED' '^&echo INJECTED' '%PATH%' 'a"b'; do
  prepare '6\n%s\nz\n' "$answer"
  start_in_work env WINEPATH="Z:$(echo "$batch" | tr / '\\')" wine "$drelk"
  if ! grep -qx INJECTED "$work/out" && [ ! -e "$batch/ran.txt" ] &&
    grep -qxF "Hollimbrix.bat is a batch file; Drelk runs only programs (.exe, .com)." "$work/out"; then
    ok "batch tool fed [$answer] runs nothing"
  else
    not_ok "batch tool fed [$answer] runs nothing" "$(grep -a -e INJECTED -e Hollimbrix "$work/out")"
  fi
done

rm "$batch/Hollimbrix.bat"
prepare '6\nx\nz\n'
start_in_work env WINEPATH="Z:$(echo "$batch" | tr / '\\')" wine "$drelk"
grep -qxF "Hollimbrix.cmd is a batch file; Drelk runs only programs (.exe, .com)." "$work/out" && [ ! -e "$batch/ran.txt" ] &&
  ok "a batch tool is named as one, with its own ending" ||
  not_ok "a batch tool is named as one, with its own ending" "$(grep -a Hollimbrix "$work/out")"

echo "# the relay"
prepare '6\nx\nz\n'
start_in_work env DRELK_FAKE=binary:1048576 wine "$drelk"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i * 7 % 256 for i in range(1048576)))' >"$work/bytes"
head -c "$(wc -c <"$work/bytes")" "$work/out" >/dev/null
prefix=$(printf '%s' "$menu$(ask 'Please specify protobuf file.')" | wc -c)
title=$(printf 'View Save Information\nWill process x\n' | wc -c)
tail -c +$((prefix + title + 1)) "$work/out" | head -c 1048576 >"$work/relayed"
cmp -s "$work/bytes" "$work/relayed" && ok "1 MiB of every byte value relayed exactly" ||
  not_ok "1 MiB of every byte value relayed exactly" "$(cmp "$work/bytes" "$work/relayed" 2>&1)"

# The tool waits for a file named go: in the background, then retried as
# start_in_work would when nothing came out at all.
partial_line() {
  (cd "$work" || exit
    DRELK_FAKE=partial wine "$drelk" <in >out 2>err &
    i=0
    while [ $i -lt 1000 ] && ! grep -q '50%' out 2>/dev/null; do sleep 0.01; i=$((i + 1)); done
    grep -q '50%' out && echo seen >seen
    : >go
    wait)
}
prepare '6\nx\nz\n'
partial_line
if [ ! -e "$work/seen" ] && start_failed; then
  echo "# wine failed to start a program: run again once"
  rm -f "$work/go"
  partial_line
fi
[ -e "$work/seen" ] && grep -q "50%$(printf '\r')100%" "$work/out" && ok "a partial line shows while the tool runs" ||
  not_ok "a partial line shows while the tool runs" "$(od -c "$work/out" | tail -5)"

echo "# how a tool ended"
for case in "exit:3|Hollimbrix exited with status 3." "crash|Hollimbrix crashed (0xC0000005, access violation)." \
    "stderr|Hollimbrix exited with status 3." "exitcode:0xFFFFFFFF|Hollimbrix exited with status -1." \
    "exitcode:255|Hollimbrix exited with status 255." \
    "exitcode:0xC0000005|Hollimbrix crashed (0xC0000005, access violation)." \
    "exitcode:0xC000013A|Hollimbrix was ended by Ctrl-C." \
    "exitcode:0xE0000001|Hollimbrix exited with status -536870911 (0xE0000001)."; do
  mode=${case%%|*} line=${case#*|}
  prepare '6\nx\nz\n'
  start_in_work env DRELK_FAKE=$mode wine "$drelk"
  grep -qxF "$line" "$work/out" && grep -qx "Execution complete" "$work/out" && ok "$mode: $line" ||
    not_ok "$mode: $line" "$(grep -a Hollimbrix "$work/out")"
done
# SEM_FAILCRITICALERRORS, SEM_NOGPFAULTERRORBOX and SEM_NOOPENFILEERRORBOX:
# a crash ends the tool with its code instead of a dialog that holds the wait.
prepare '6\nx\nz\n'
start_in_work env DRELK_FAKE=errormode wine "$drelk"
mode=$(sed -n 's/^error mode \(0x[0-9A-F]*\)$/\1/p' "$work/out")
# Windows hands a process's error mode on to its children; wine starts every
# process with none (docs/windows.md), which is said, not passed over.
if [ -n "$mode" ] && [ $((mode & 0x8003)) = $((0x8003)) ]; then
  ok "a tool starts with the system's error dialogs off ($mode)"
elif [ "$mode" = 0x0 ]; then
  ok "a tool starts with the system's error dialogs off # SKIP wine hands no error mode on to a child"
else
  not_ok "a tool starts with the system's error dialogs off" "$(grep -a -e 'error mode' -e Hollimbrix "$work/out")"
fi
# Into a file a held relay adds nothing, however long the silence.
prepare '6\nx\nz\n'
start_in_work env DRELK_FAKE=hold:4 wine "$drelk"
grep -qxF "Hollimbrix exited with status 4." "$work/out" && ! grep -q 'has ended' "$work/out" &&
  ok "a held relay into a file adds nothing" || not_ok "a held relay into a file adds nothing" "$(grep -a Hollimbrix "$work/out")"
prepare '2\nx\nz\n'
start_in_work env WINEPATH='C:\nowhere' wine "$drelk"
grep -qxF "Marquenisto was not found." "$work/out" && ok "a missing tool is not found" ||
  not_ok "a missing tool is not found" "$(cat "$work/out" | tail -3)"
notexe="$scratch/notexe"
mkdir -p "$notexe/Marquenisto.com"
printf 'not a program\n' >"$notexe/Marquenisto.exe"
unrunnable=1
start_in_work env WINEPATH="Z:$(echo "$notexe" | tr / '\\')" wine "$drelk"
unrunnable=
grep -qxF "Marquenisto could not be run." "$work/out" && ok "a file that is no program could not be run; a folder is no tool" ||
  not_ok "a file that is no program could not be run; a folder is no tool" "$(tail -3 "$work/out")"
beside="$scratch/beside"
mkdir -p "$beside"
cp "$drelk" "$tools/Marquenisto.exe" "$beside/"
start_in_work env WINEPATH='C:\nowhere' wine "$beside/drelk.exe"
grep -qxF "Marquenisto [x]" "$work/out" && ok "a tool beside drelk.exe is found first" ||
  not_ok "a tool beside drelk.exe is found first" "$(tail -3 "$work/out")"

echo "# listings and names"
prepare '0\n1\nz\n'
(cd "$work" && : >'été.sav' && : >'замок.SAV' && : >'notes.txt' && : >'b.Proto' && mkdir 'folder.sav')
start_in_work wine "$drelk"
sorted=$(awk '/File Listing$/ { inside = 1; next } /^0    / { inside = 0 } inside' "$work/out" | sort | tr '\n' ' ')
[ "$sorted" = "b.Proto été.sav замок.SAV " ] && ok "listings in UTF-8, extension without regard to case" ||
  not_ok "listings in UTF-8, extension without regard to case" "got: $sorted"
run '2\n~\\x.sav\n2\n~root\\y\nz\n'
grep -q '^Marquenisto \[C:\\users\\[^]]*\\x.sav\]$' "$work/out" && grep -qxF 'Marquenisto [~root\y]' "$work/out" &&
  grep -qF 'Will convert ~\x.sav' "$work/out" && ok "~\\ stands for USERPROFILE; ~user stays as typed" ||
  not_ok "~\\ stands for USERPROFILE; ~user stays as typed" "$(grep -a -e Marquenisto -e Will "$work/out")"

echo "# arguments"
prepare ''
start_in_work wine "$drelk" --version
[ "$status" = 0 ] && grep -qx 'drelk [0-9.]*' "$work/out" && ok "--version" || not_ok "--version" "$(cat "$work/out")"
start_in_work wine "$drelk" --help
[ "$status" = 0 ] && grep -q 'The manual: MANUAL.txt' "$work/out" && ! grep -q 'man drelk' "$work/out" &&
  ok "--help points to MANUAL.txt" || not_ok "--help points to MANUAL.txt" "$(cat "$work/out")"
start_in_work wine "$drelk" -h
[ "$status" = 0 ] && grep -q '^usage: drelk' "$work/out" && ok "-h is --help" || not_ok "-h is --help" "status $status"
for help in '/?' '-?'; do
  start_in_work wine "$drelk" "$help"
  [ "$status" = 0 ] && grep -q 'The manual: MANUAL.txt' "$work/out" && ok "$help is --help" || not_ok "$help is --help" "status $status"
done
# A refusal says why, then the usage line; for a name it can't find, the
# system's own words after the name.
usage='usage: drelk [-h | /? | --help | --version | folder | file]'
: >"$work/slot1.sav"
while IFS='|' read -r reason args; do
  eval "set -- $args"
  start_in_work wine "$drelk" "$@"
  first=$(head -1 "$work/err" | tr -d '\r')
  case $reason in
    *:) case $first in "$reason "?*) matches=yes ;; *) matches= ;; esac ;;
    *) [ "$first" = "$reason" ] && matches=yes || matches= ;;
  esac
  if [ "$status" = 2 ] && [ ! -s "$work/out" ] && [ -n "$matches" ] && [ "$(sed -n 2p "$work/err" | tr -d '\r')" = "$usage" ]; then
    ok "refused: $args ($first)"
  else
    not_ok "refused: $args" "status $status" "$(cat "$work/err")"
  fi
done <<'EOF'
drelk: no-such-folder:|no-such-folder
drelk: C:\nowhere\nothere.sav:|'C:\nowhere\nothere.sav'
drelk: unknown option '-x'|-x
drelk: one folder or file at a time|slot1.sav slot1.sav
drelk: unknown option '-x'|slot1.sav -x
EOF

echo "# drelk.exe's version information and manifest, read back from the file"
start_in_work wine "$drelk" --version
built=$(sed -n 's/^drelk //p' "$work/out" | tr -d '\r')
version=$(python3 "$(dirname "$0")/pe_resources.py" "$drelk" version)
for line in "ProductName=Drelk" "ProductVersion=$built" "FileVersion=$built" "OriginalFilename=drelk.exe" \
    "FileDescription=Console front end for the save and profile conversion tools"; do
  printf '%s\n' "$version" | grep -qxF "$line" && ok "version resource: $line" || not_ok "version resource: $line" "$version"
done
manifest=$(python3 "$(dirname "$0")/pe_resources.py" "$drelk" manifest)
for part in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '<longPathAware'; do
  printf '%s' "$manifest" | grep -qF "$part" && ok "the manifest holds $part" || not_ok "the manifest holds $part" "$manifest"
done
printf '%s' "$manifest" | grep -q '<activeCodePage' && not_ok "the manifest sets no code page" || ok "the manifest sets no code page"

echo "# the stand-ins take any Unicode name"
prepare '2\nзамок.sav\nz\n'
printf 'castle' >"$work/замок.sav"
start_in_work env WINEPATH="Z:$(echo "$build/demo/bin" | tr / '\\')" wine "$drelk"
# A Windows program's own text-mode output: CRLF.
grep -q "^Wrote protobuf замок.proto$(printf '\r')\$" "$work/out" && [ -s "$work/замок.proto" ] && ok "the demo converts замок.sav" ||
  not_ok "the demo converts замок.sav" "$(tail -4 "$work/out")" "$(cat "$work/err")"

echo "# the zip for players"
zip=$(ls "$build"/drelk-*-windows.zip)
unzipped="$scratch/unzipped"
python3 -m zipfile -e "$zip" "$unzipped"
names=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$names" = "MANUAL.txt README.txt drelk.exe" ] && ok "the zip holds drelk.exe, README.txt, MANUAL.txt" ||
  not_ok "the zip holds drelk.exe, README.txt, MANUAL.txt" "$names"
for text in README.txt MANUAL.txt; do
  lines=$(wc -l <"$unzipped/$text")
  crlf=$(grep -c "$(printf '\r')\$" "$unzipped/$text")
  [ "$lines" -gt 20 ] && [ "$lines" = "$crlf" ] && ok "$text has CRLF line ends" ||
    not_ok "$text has CRLF line ends" "$crlf of $lines lines"
done
grep -q -i -e 'make ' -e 'cmake' -e 'apt-get' -e 'mingw' -e '```' -e '^#' "$unzipped/README.txt" &&
  not_ok "README.txt holds no build instructions" "$(grep -n -i -e 'make ' -e cmake -e apt-get "$unzipped/README.txt")" ||
  ok "README.txt holds no build instructions"
grep -q 'beside drelk.exe' "$unzipped/README.txt" && grep -q 'USERPROFILE' "$unzipped/README.txt" &&
  grep -q 'AT A CONSOLE' "$unzipped/MANUAL.txt" && ! grep -q -e SIGTSTP -e 'man drelk' "$unzipped/MANUAL.txt" &&
  ok "README.txt and MANUAL.txt are written for Windows" || not_ok "README.txt and MANUAL.txt are written for Windows"
# MANUAL.txt is rendered from the one manual's source: it names what the
# Windows drelk.exe says, its usage line first.
prepare ''
start_in_work wine "$drelk" --help
usage=$(head -1 "$work/out" | tr -d '\r')
words=$(sh "$(dirname "$0")/../check_manual_words.sh" windows "$unzipped/MANUAL.txt" "$usage")
[ $? = 0 ] && ok "MANUAL.txt names all a player meets, its SYNOPSIS the usage line" ||
  not_ok "MANUAL.txt names all a player meets, its SYNOPSIS the usage line" "$words"
python3 "$(dirname "$0")/pe_resources.py" "$unzipped/drelk.exe" version | grep -qx 'ProductName=Drelk' &&
  ok "the zip's drelk.exe keeps its version information" || not_ok "the zip's drelk.exe keeps its version information"
size=$(wc -c <"$unzipped/drelk.exe")
[ "$size" -lt 450000 ] && ! grep -q -a '\.debug_' "$unzipped/drelk.exe" && ok "drelk.exe in the zip is stripped ($size bytes)" ||
  not_ok "drelk.exe in the zip is stripped" "$size bytes"

echo "# at a console, through tmux"
if command -v tmux >/dev/null; then
  socket="$scratch/tmux"
  console() { tmux -S "$socket" "$@"; }
  # Wine's console keeps its lines in the pane's history: read that too.
  screen() { console capture-pane -p -S -300 -t drelk | grep -v '^$'; }
  wait_for() { # text anywhere on the screen
    i=0
    while [ $i -lt 400 ]; do screen | grep -qF -- "$1" && return 0; sleep 0.05; i=$((i + 1)); done
    return 1
  }
  # The number of lines holding text exactly.
  lines_of() { screen | grep -cxF -- "$1"; }
  # Waits for prompt on the last line, then types keys.
  answer() { # prompt keys...
    prompt=$1
    shift
    i=0
    while [ $i -lt 400 ]; do
      if screen | tail -1 | grep -qF -- "$prompt"; then
        sleep 0.3
        console send-keys -t drelk "$@"
        return 0
      fi
      sleep 0.05
      i=$((i + 1))
    done
    return 1
  }
  # Types keys and gives the console a moment to show them.
  keys() { console send-keys -t drelk "$@"; sleep 0.5; }
  # Starts drelk.exe at a console in folder $cwork, the command line given
  # (with '$drelk' in it), and waits for the menu; the console ends with
  # "drelk ended: STATUS".
  # A server of its own each time: one being killed may still hold a socket.
  starts=0
  start_console() { # command
    console kill-server 2>/dev/null
    starts=$((starts + 1))
    socket="$scratch/tmux.$starts"
    console new-session -d -s drelk -x 100 -y 50 -c "$cwork" \
      "env WINEPATH='$toolPath' $1; echo \"drelk ended: \$?\"; sleep 60" || return 1
    wait_for 'Enter option -->' || return 1
    sleep 2  # wine readies its console after the first prompt shows
  }
  # Runs one console case (a function) with the command line; once more,
  # and said, when wine failed to start Drelk or a tool.
  console_case() { # function command
    if start_console "$2" && "$1"; then
      return 0
    fi
    if ! screen | grep -q 'Enter option -->' || screen | grep -q -e 'could not be run\.$' -e '^Failed to execute'; then
      echo "# wine failed to start a program: run again once"
      start_console "$2" && "$1"
      return
    fi
    return 1
  }
  cwork="$scratch/console"
  mkdir -p "$cwork/Saved Games" "$cwork/folder"
  (cd "$cwork" && : >slot1.sav && : >slot2.sav && : >'my save.sav' && : >'été.sav' && : >'Saved Games/deep one.sav' &&
    : >folder/inner.sav)

  completion() {
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' sl Tab && wait_for 'Enter file --> slot' || return 1
    keys Tab
    wait_for 'slot1.sav  slot2.sav' || { echo "# no list of candidates"; return 1; }
    keys 1 Tab Enter
    wait_for 'Marquenisto [slot1.sav]' || return 1
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' fo Tab && keys in Tab Enter
    wait_for 'Marquenisto [folder\inner.sav]' || { echo "# no folder completed"; return 1; }
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' my Tab Enter
    wait_for 'Enter file --> "my save.sav"' || { echo "# no name with a blank in quotes"; return 1; }
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' Sa Tab && keys de Tab Enter
    wait_for 'Enter file --> "Saved Games\deep one.sav"' || { echo "# no folder with a blank"; return 1; }
    # The tool's bytes show in the console's code page: Drelk's own line tells.
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' 'ét' Tab Enter
    wait_for 'Will convert été.sav' || { echo "# no UTF-16 completion"; return 1; }
    # ~ becomes ~\ (the profile folder), whose folders are listed each with one '\'.
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' '~' Tab && wait_for 'Enter file --> ~\' && keys Tab Tab
    wait_for 'Desktop\' && ! screen | grep -qF 'Desktop\\' || { echo '# no list of ~\'; return 1; }
    keys C-c
    answer 'Enter option -->' z Enter
    wait_for 'drelk ended: 0'
  }
  console_case completion "wine '$drelk'" && ok "Tab at the console: one name, a list, a folder, blanks in quotes, UTF-16, ~\\" ||
    not_ok "Tab at the console: one name, a list, a folder, blanks in quotes, UTF-16, ~\\" "$(screen | tail -12)"

  # Where Tab met the answer's reading: a name with a blank completed to
  # the start it shares and typed on, and a pasted path edited inside its
  # quotes. The tool gets the file, never a quote.
  tabrows() {
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' bl Tab && wait_for 'Enter file --> "blot' || return 1
    keys 1.sav Enter
    wait_for 'Marquenisto [blot 1.sav]' || { echo "# typed on after Tab: $(screen | grep Marquenisto | tail -1)"; return 1; }
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' -l "\"$wcwork\\blot 1.sav\"" || return 1
    wait_for 'blot 1.sav"' || return 1
    keys Left Left Left Left Left Left DC DC DC DC DC 2 Tab Enter
    wait_for "Marquenisto [$wcwork\\blot 2.sav]" ||
      { echo "# edited inside the quotes: $(screen | grep Marquenisto | tail -1)"; return 1; }
    answer 'Enter option -->' z Enter
    wait_for 'drelk ended: 0'
  }
  wcwork="Z:$(echo "$cwork" | tr / '\\')"
  (cd "$cwork" && : >'blot 1.sav' && : >'blot 2.sav')
  console_case tabrows "wine '$drelk'" &&
    ok "Tab at the console: typed on after a name with a blank, and inside a pasted path's quotes, no quote reaches the tool" ||
    not_ok "Tab at the console: typed on after a name with a blank, and inside a pasted path's quotes, no quote reaches the tool" \
      "$(screen | tail -8)"

  history() {
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' 'été dragon' Enter
    wait_for 'Will convert été dragon' || return 1
    answer 'Enter option -->' A Enter && answer 'Enter file -->' in.sav Enter && answer 'Enter file -->' out.sav Enter &&
      answer 'Enter value -->' pc Enter && answer 'Enter value -->' ps4 Enter
    wait_for 'Trevolandix [in.sav] [out.sav] [pc] [ps4]' || return 1
    # Up at each kind of prompt recalls that kind alone.
    answer 'Enter option -->' Up && wait_for 'Enter option --> A' && keys Enter
    answer 'Enter file -->' Up Up Up && wait_for 'Enter file --> été dragon' && keys Enter
    answer 'Enter file -->' Up Up && keys Enter
    answer 'Enter value -->' Up Up && keys Enter
    answer 'Enter value -->' Up Up && keys Enter
    wait_for 'Will convert été dragon to out.sav' && wait_for 'Trevolandix [' && [ "$(lines_of 'Will convert in.sav to out.sav')" = 1 ] &&
      screen | grep -q 'Trevolandix \[.*\] \[out.sav\] \[pc\] \[ps4\]$' || { echo "# no recall by kind"; return 1; }
    # Ctrl-C at a question abandons it, and no tool runs.
    answer 'Enter option -->' 6 Enter && answer 'Enter file -->' abc && keys C-c
    answer 'Enter option -->' z Enter
    wait_for 'drelk ended: 0' && [ "$(screen | grep -c Hollimbrix)" = 0 ]
  }
  console_case history "wine '$drelk'" && ok "a history per kind of prompt; Ctrl-C at a question abandons it" ||
    not_ok "a history per kind of prompt; Ctrl-C at a question abandons it" "$(screen | tail -12)"

  # Many rounds, the key at varied moments after the question shows: each
  # press abandons its question, none ends Drelk, none is kept for the menu.
  rounds() {
    round=1
    for delay in 0 0.05 0.1 0.2 0.3 0 0.05 0.1 0.2 0.3 0 0.05 0.1 0.2 0.3; do
      answer 'Enter option -->' 6 Enter || return 1
      i=0
      while [ $i -lt 400 ] && ! screen | tail -1 | grep -qF 'Enter file -->'; do sleep 0.05; i=$((i + 1)); done
      sleep $delay
      console send-keys -t drelk C-c
      wait_for_count 'Enter file --> ^C' "$round" || { echo "# round $round: the question stayed"; return 1; }
      round=$((round + 1))
    done
    answer 'Enter option -->' z Enter
    wait_for 'drelk ended: 0' && [ "$(screen | grep -c Hollimbrix)" = 0 ]
  }
  wait_for_count() { # text count: until text is on count lines
    i=0
    while [ $i -lt 400 ]; do [ "$(lines_of "$1")" -ge "$2" ] && return 0; sleep 0.05; i=$((i + 1)); done
    return 1
  }
  console_case rounds "wine '$drelk'" && ok "Ctrl-C at a question, 15 rounds: each abandons it, none ends Drelk" ||
    not_ok "Ctrl-C at a question, 15 rounds: each abandons it, none ends Drelk" "$(screen | tail -6)"

  # After a spell of silence the console is told what holds the relay, once.
  notice="Hollimbrix has ended; a process it started still holds its output. Press Ctrl-C to stop waiting."
  held() {
    answer 'Enter option -->' 6 Enter && answer 'Enter file -->' x Enter && wait_for started || return 1
    wait_for "$notice" || { echo "# no word on the held relay"; return 1; }
    [ "$(lines_of 'Execution complete')" = 0 ] || { echo "# the relay did not wait"; return 1; }
    keys C-c
    wait_for 'Execution complete' || return 1
    screen | grep -A4 -x started | tr '\n' '|' |
      grep -qxF "started|$notice|Stopped waiting for Hollimbrix's output.|Hollimbrix exited with status 4.|Execution complete|" ||
      { screen | grep -A4 -x started; return 1; }
    answer 'Enter option -->' z Enter
    wait_for 'drelk ended: 0'
  }
  console_case held "env DRELK_FAKE=hold wine '$drelk'" &&
    ok "a relay held by a detached child says so; Ctrl-C ends it, with the tool's own status" ||
    not_ok "a relay held by a detached child says so; Ctrl-C ends it, with the tool's own status" "$(screen | tail -8)"

  # Drelk ended from outside (as closing its window ends it) while a tool
  # runs: the tool ends with it, before it could make a file 3 s later.
  ended() {
    rm -f "$cwork/survived"
    answer 'Enter option -->' 6 Enter && answer 'Enter file -->' x Enter && wait_for started || return 1
    pid=$(ps -eo pid=,args= | awk -v exe="$drelk" '$2 == exe { print $1 }')
    [ -n "$pid" ] || { echo "# no process of drelk.exe found"; return 1; }
    kill -9 $pid
    wait_for 'drelk ended: 137' || return 1
    sleep 5
    [ ! -e "$cwork/survived" ]
  }
  console_case ended "env DRELK_FAKE=linger wine '$drelk'" && ok "a tool ends when Drelk is ended from outside" ||
    not_ok "a tool ends when Drelk is ended from outside" "$(screen | tail -4)"

  # A path dropped into the console comes in double quotes when it holds a
  # blank: the tool gets it without them, and the echo shows one backslash each.
  dropped() {
    answer 'Enter option -->' 2 Enter && answer 'Enter file -->' '"C:\My Saves\x 1.sav"' Enter
    wait_for 'Will convert C:\My Saves\x 1.sav' || return 1
    answer 'Enter option -->' z Enter
    wait_for 'drelk ended: 0'
  }
  console_case dropped "wine '$drelk'" && ok "at the console a dropped path loses its quotes, one backslash each" ||
    not_ok "at the console a dropped path loses its quotes, one backslash each" "$(screen | tail -6)"

  # Alone on its console, as when started from Explorer, drelk keeps a
  # refusal on screen until Enter; started from cmd, which shares the console
  # and keeps the window, it does not wait. No menu comes, so these start
  # their own consoles; a start wine failed shows nothing, and runs again.
  start_refused() { # command
    console kill-server 2>/dev/null
    starts=$((starts + 1))
    socket="$scratch/tmux.$starts"
    console new-session -d -s drelk -x 100 -y 50 -c "$cwork" "$1; echo \"drelk ended: \$?\"; sleep 60"
  }
  alone() {
    wait_for 'Press Enter to close this window.' && wait_for 'usage: drelk' || return 1
    # The reason first, then the usage line, then the wait.
    screen | grep -A2 '^drelk: no-such-folder: ' | grep -q 'Press Enter to close this window.' ||
      { echo "# no reason before the wait"; return 1; }
    sleep 1
    console send-keys -t drelk Enter
    wait_for 'drelk ended: 2'
  }
  if { start_refused "wine '$drelk' no-such-folder" && alone; } ||
    { echo "# wine failed to start a program: run again once" && start_refused "wine '$drelk' no-such-folder" && alone; }; then
    ok "a refusal says why and waits for Enter on a console of its own"
  else
    not_ok "a refusal says why and waits for Enter on a console of its own" "$(screen | tail -4)"
  fi
  fromCmd="wine cmd /c '$(echo "Z:$drelk" | tr / '\\')' no-such-folder"
  if { start_refused "$fromCmd" && wait_for 'drelk ended: 2'; } ||
    { echo "# wine failed to start a program: run again once" && start_refused "$fromCmd" && wait_for 'drelk ended: 2'; }; then
    screen | grep -q 'Press Enter' && not_ok "from cmd, a refusal does not wait" "$(screen | tail -4)" ||
      ok "from cmd, a refusal does not wait"
  else
    not_ok "from cmd, a refusal does not wait" "$(screen | tail -4)"
  fi

  # Standard input a console, standard output a pipe: read as a console.
  # The prompt goes into the pipe: the menu is waited for in the file.
  start_piped() {
    console kill-server 2>/dev/null
    starts=$((starts + 1))
    socket="$scratch/tmux.$starts"
    rm -f "$cwork/piped.out"
    console new-session -d -s drelk -x 100 -y 50 -c "$cwork" \
      "env WINEPATH='$toolPath' wine '$drelk' | cat >piped.out; echo \"drelk ended: \$?\"; sleep 60" || return 1
    i=0
    while [ $i -lt 400 ] && ! grep -q 'Enter option -->' "$cwork/piped.out" 2>/dev/null; do sleep 0.05; i=$((i + 1)); done
    sleep 2
    console send-keys -t drelk 2 Enter
    sleep 1
    keys 'été' Tab ' замок' Enter
    sleep 2
    keys z Enter
    wait_for 'drelk ended: 0' && grep -qxF 'Marquenisto [été замок]' "$cwork/piped.out"
  }
  if start_piped || { [ ! -s "$cwork/piped.out" ] && echo "# wine failed to start a program: run again once" && start_piped; }; then
    ok "typing UTF-8 with standard output piped reaches the tool exactly; a Tab stays out"
  else
    not_ok "typing UTF-8 with standard output piped reaches the tool exactly; a Tab stays out" \
      "$(grep -a -e Marquenisto -e Will "$cwork/piped.out" 2>/dev/null)"
  fi
  console kill-server 2>/dev/null
else
  echo "# tmux is not installed: the console cases are skipped"
fi

echo "1..$count"
[ "$failed" -eq 0 ] || { echo "# $failed of $count failed"; exit 1; }
