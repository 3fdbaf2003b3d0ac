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

# Runs drelk.exe in a fresh work folder with input (printf format), standard
# output to $work/out; the exit status in $status.
run() {
  work="$scratch/work.$count"
  rm -rf "$work"
  mkdir -p "$work"
  fmt=$1
  shift
  printf "$fmt" "$@" >"$work/in"
  (cd "$work" && wine "$drelk" <in >out 2>err)
  status=$?
  # Now and then, under load, wine fails to start a process that starts at
  # once the next time: once, and said, a case runs again.
  if grep -q -e 'could not be run\.$' -e '^Failed to execute' "$work/out"; then
    echo "# wine failed to start a tool: run again once"
    (cd "$work" && wine "$drelk" <in >out 2>err)
    status=$?
  fi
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
while IFS= read -r answer; do
  run "2\n%s\nz\n" "$answer"
  if grep -qxF "Marquenisto [$answer]" "$work/out" && ! grep -q MISMATCH "$work/out"; then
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
(cd "$work" && : >'%USERPROFILE%.sav' && wine "$drelk" <in >out 2>err)
expect_lines "a name that exists as typed wins" 'Enter file --> Will convert %USERPROFILE%.sav' 'Marquenisto [%USERPROFILE%.sav]'
run 'A\n%s\n%s\n%s\n%s\nz\n' '"in put.sav"' '"out put.sav"' '"pc"' '%USERPROFILE%'
expect_lines "an output file yet to be made loses its quotes; values keep theirs and their %NAME%" \
  'Enter value --> Will convert in put.sav to out put.sav' 'Trevolandix [in put.sav] [out put.sav] ["pc"] [%USERPROFILE%]'

echo "# answers from a file with a byte-order mark, in UTF-8 or UTF-16"
run '\357\273\2772\r\n\357\273\277x\r\nz\r\n'
expect_out "a UTF-8 byte-order mark at the start is skipped, only there" "$menu$(op 'Save to Protobuf' "$(ask 'Please specify a filename.')" "Will convert $(printf '\357\273\277')x
" "Marquenisto [$(printf '\357\273\277')x]
")
$menu$farewell
"
run ''
python3 -c 'import sys; sys.stdout.buffer.write("\ufeff2\r\n\"C:\\My Saves\\\u00e9t\u00e9 \U0001F600.sav\"\r\nz\r\n".encode("utf-16-le"))' >"$work/in"
(cd "$work" && wine "$drelk" <in >out 2>err)
expect_out "input in UTF-16LE, as PowerShell 5 writes it, is read as UTF-16" "$menu$(op 'Save to Protobuf' "$(ask 'Please specify a filename.')" 'Will convert C:\My Saves\été 😀.sav
' 'Marquenisto [C:\My Saves\été 😀.sav]
')
$menu$farewell
"

echo "# a folder to start in: a folder's name, or a file's (a save dropped onto drelk.exe)"
run '0\nz\n'
mkdir -p "$work/My Saves"
: >"$work/My Saves/slot 1.sav"
(cd "$work" && wine "$drelk" 'My Saves' <in >out 2>err)
s1=$?
grep -qxF 'slot 1.sav' "$work/out" && [ "$s1" = 0 ] && ok "a folder argument starts drelk there" ||
  not_ok "a folder argument starts drelk there" "status $s1" "$(cat "$work/out" | head -3)"
mkdir -p "$work/замок"
: >"$work/замок/дракон.sav"
(cd "$work" && wine "$drelk" 'замок' <in >out 2>err)
s1=$?
grep -qxF 'дракон.sav' "$work/out" && [ "$s1" = 0 ] && ok "a folder named in Cyrillic, beyond the ANSI code page, is entered" ||
  not_ok "a folder named in Cyrillic, beyond the ANSI code page, is entered" "status $s1" "$(cat "$work/err")"
(cd "$work" && wine "$drelk" "Z:$(echo "$work/My Saves/slot 1.sav" | tr / '\\')" <in >out 2>err)
s1=$?
grep -qxF 'slot 1.sav' "$work/out" && [ "$s1" = 0 ] && ok "a file's full path starts drelk in its folder" ||
  not_ok "a file's full path starts drelk in its folder" "status $s1" "$(cat "$work/out" | head -3)"

echo "# a batch file is never run as a tool"
batch="$scratch/batch"
mkdir -p "$batch"
printf '@echo INJECTED\r\n@echo %%* > "%s\\ran.txt"\r\n' "Z:$(echo "$batch" | tr / '\\')" >"$batch/Hollimbrix.bat"
cp "$batch/Hollimbrix.bat" "$batch/Hollimbrix.cmd"
for answer in '"&echo INJECTED' 'x|echo INJECTED' '^&echo INJECTED' '%PATH%' 'a"b'; do
  printf '6\n%s\nz\n' "$answer" >"$scratch/in"
  (cd "$scratch" && WINEPATH="Z:$(echo "$batch" | tr / '\\')" wine "$drelk" <in >out 2>err)
  if ! grep -qx INJECTED "$scratch/out" && [ ! -e "$batch/ran.txt" ] && grep -q "Hollimbrix was not found." "$scratch/out"; then
    ok "batch tool fed [$answer] runs nothing"
  else
    not_ok "batch tool fed [$answer] runs nothing" "$(grep -a -e INJECTED -e Hollimbrix "$scratch/out")"
  fi
done

echo "# the relay"
run '6\nx\nz\n'
(cd "$work" && DRELK_FAKE=binary:1048576 wine "$drelk" <in >out 2>err)
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i * 7 % 256 for i in range(1048576)))' >"$work/bytes"
head -c "$(wc -c <"$work/bytes")" "$work/out" >/dev/null
prefix=$(printf '%s' "$menu$(ask 'Please specify protobuf file.')" | wc -c)
title=$(printf 'View Save Information\nWill process x\n' | wc -c)
tail -c +$((prefix + title + 1)) "$work/out" | head -c 1048576 >"$work/relayed"
cmp -s "$work/bytes" "$work/relayed" && ok "1 MiB of every byte value relayed exactly" ||
  not_ok "1 MiB of every byte value relayed exactly" "$(cmp "$work/bytes" "$work/relayed" 2>&1)"

run '6\nx\nz\n'
(cd "$work" || exit
  DRELK_FAKE=partial wine "$drelk" <in >out 2>err &
  i=0
  while [ $i -lt 1000 ] && ! grep -q '50%' out 2>/dev/null; do sleep 0.01; i=$((i + 1)); done
  grep -q '50%' out && echo seen >seen
  : >go
  wait)
[ -e "$work/seen" ] && grep -q "50%$(printf '\r')100%" "$work/out" && ok "a partial line shows while the tool runs" ||
  not_ok "a partial line shows while the tool runs" "$(od -c "$work/out" | tail -5)"

echo "# how a tool ended"
for case in "exit:3|Hollimbrix exited with status 3." "crash|Hollimbrix crashed (0xC0000005, access violation)." \
    "stderr|Hollimbrix exited with status 3."; do
  mode=${case%%|*} line=${case#*|}
  run '6\nx\nz\n'
  (cd "$work" && DRELK_FAKE=$mode wine "$drelk" <in >out 2>err)
  grep -qxF "$line" "$work/out" && grep -qx "Execution complete" "$work/out" && ok "$mode: $line" ||
    not_ok "$mode: $line" "$(grep -a Hollimbrix "$work/out")"
done
run '2\nx\nz\n'
(cd "$work" && WINEPATH='C:\nowhere' wine "$drelk" <in >out 2>err)
grep -qxF "Marquenisto was not found." "$work/out" && ok "a missing tool is not found" ||
  not_ok "a missing tool is not found" "$(cat "$work/out" | tail -3)"
notexe="$scratch/notexe"
mkdir -p "$notexe/Marquenisto.com"
printf 'not a program\n' >"$notexe/Marquenisto.exe"
(cd "$work" && WINEPATH="Z:$(echo "$notexe" | tr / '\\')" wine "$drelk" <in >out 2>err)
grep -qxF "Marquenisto could not be run." "$work/out" && ok "a file that is no program could not be run; a folder is no tool" ||
  not_ok "a file that is no program could not be run; a folder is no tool" "$(tail -3 "$work/out")"
beside="$scratch/beside"
mkdir -p "$beside"
cp "$drelk" "$tools/Marquenisto.exe" "$beside/"
(cd "$work" && WINEPATH='C:\nowhere' wine "$beside/drelk.exe" <in >out 2>err)
grep -qxF "Marquenisto [x]" "$work/out" && ok "a tool beside drelk.exe is found first" ||
  not_ok "a tool beside drelk.exe is found first" "$(tail -3 "$work/out")"

echo "# listings and names"
run '0\n1\nz\n'
(cd "$work" && : >'été.sav' && : >'замок.SAV' && : >'notes.txt' && : >'b.Proto' && mkdir 'folder.sav' &&
  wine "$drelk" <in >out 2>err)
sorted=$(awk '/File Listing$/ { inside = 1; next } /^0    / { inside = 0 } inside' "$work/out" | sort | tr '\n' ' ')
[ "$sorted" = "b.Proto été.sav замок.SAV " ] && ok "listings in UTF-8, extension without regard to case" ||
  not_ok "listings in UTF-8, extension without regard to case" "got: $sorted"
run '2\n~\\x.sav\n2\n~root\\y\nz\n'
grep -q '^Marquenisto \[C:\\users\\[^]]*\\x.sav\]$' "$work/out" && grep -qxF 'Marquenisto [~root\y]' "$work/out" &&
  grep -qF 'Will convert ~\x.sav' "$work/out" && ok "~\\ stands for USERPROFILE; ~user stays as typed" ||
  not_ok "~\\ stands for USERPROFILE; ~user stays as typed" "$(grep -a -e Marquenisto -e Will "$work/out")"

echo "# arguments"
run ''
(cd "$work" && wine "$drelk" --version >out 2>err)
[ "$status" = 0 ] && grep -qx 'drelk [0-9.]*' "$work/out" && ok "--version" || not_ok "--version" "$(cat "$work/out")"
(cd "$work" && wine "$drelk" -h <in >out 2>err)
s=$?
[ "$s" = 0 ] && grep -q "^usage: drelk" "$work/out" && ok "-h is --help" || not_ok "-h is --help" "status $s"
(cd "$work" && wine "$drelk" -x >out 2>err)
s=$?
[ "$s" = 2 ] && [ ! -s "$work/out" ] && grep -q '^usage: drelk' "$work/err" && ok "another argument: usage, status 2" ||
  not_ok "another argument: usage, status 2" "status $s"

echo "# at a console, through tmux"
if command -v tmux >/dev/null; then
  socket="$scratch/tmux"
  console() { tmux -S "$socket" "$@"; }
  # Wine's console keeps its lines in the pane's history: read that too.
  screen() { console capture-pane -p -S -300 -t drelk | grep -v '^$'; }
  wait_for() { # text anywhere on the screen
    i=0
    while [ $i -lt 600 ]; do screen | grep -qF -- "$1" && return 0; sleep 0.05; i=$((i + 1)); done
    return 1
  }
  # Waits for prompt on the last line, then types keys: wine's console takes
  # keys only once the read has begun, a moment after the prompt shows.
  answer() { # prompt keys...
    prompt=$1
    shift
    i=0
    while [ $i -lt 600 ]; do
      if screen | tail -1 | grep -qF -- "$prompt"; then
        sleep 1
        console send-keys -t drelk "$@"
        return 0
      fi
      sleep 0.05
      i=$((i + 1))
    done
    return 1
  }
  cwork="$scratch/console"
  mkdir -p "$cwork"
  console new-session -d -s drelk -x 100 -y 50 -c "$cwork" \
    "env WINEPATH='$toolPath' DRELK_FAKE=wait wine '$drelk'; echo \"drelk ended: \$?\"; sleep 60" ||
    echo "# tmux could not start a session"
  if wait_for 'Enter option -->'; then
    sleep 2  # wine readies its console after the first prompt shows
    answer 'Enter option -->' 2 Enter
    answer 'Enter file -->' 'été dragon' Enter
    # The tool's bytes are shown in the console's code page: Drelk's own line tells.
    wait_for 'Will convert été dragon' && wait_for 'started' && ok "typing at the console, in UTF-16" ||
      not_ok "typing at the console, in UTF-16" "$(screen | tail -12)"
    # Ctrl-C at the console is not tried here: wine's console, behind tmux,
    # neither ends a waiting read on it as Windows does nor redraws after it
    # reliably (the README says so).
    answer 'Enter option -->' 2 Enter
    answer 'Enter file -->' '"C:\My Saves\x 1.sav"' Enter
    wait_for 'Will convert C:\My Saves\x 1.sav' && ok "at the console a dropped path loses its quotes, one backslash each" ||
      not_ok "at the console a dropped path loses its quotes, one backslash each" "$(screen | tail -6)"
    answer 'Enter option -->' z Enter
    wait_for 'drelk ended: 0' && ok "the menu comes back and z leaves" || not_ok "the menu comes back and z leaves" "$(screen | tail -4)"
    console kill-session -t drelk 2>/dev/null
    # Alone on its console, as when started from Explorer, drelk keeps a refusal on screen until Enter.
    console new-session -d -s drelk -x 100 -y 50 -c "$cwork" \
      "wine '$drelk' no-such-folder; echo \"drelk ended: \$?\"; sleep 60"
    if wait_for 'Press Enter to close this window.' && wait_for 'usage: drelk'; then
      sleep 1
      console send-keys -t drelk Enter
      wait_for 'drelk ended: 2' && ok "a refusal waits for Enter on a console of its own" ||
        not_ok "a refusal waits for Enter on a console of its own" "$(screen | tail -4)"
    else
      not_ok "a refusal waits for Enter on a console of its own" "$(screen | tail -4)"
    fi
    console kill-session -t drelk 2>/dev/null
    # Started from cmd, which shares the console and keeps the window, it does not wait.
    console new-session -d -s drelk -x 100 -y 50 -c "$cwork" \
      "wine cmd /c '$(echo "Z:$drelk" | tr / '\\')' no-such-folder; echo \"drelk ended: \$?\"; sleep 60"
    wait_for 'drelk ended: 2' && ! screen | grep -q 'Press Enter' && ok "from cmd, a refusal does not wait" ||
      not_ok "from cmd, a refusal does not wait" "$(screen | tail -4)"
  else
    not_ok "drelk.exe at a console shows the menu" "$(screen | tail -5)"
  fi
  console kill-server 2>/dev/null
else
  echo "# tmux is not installed: the console cases are skipped"
fi

echo "1..$count"
[ "$failed" -eq 0 ] || { echo "# $failed of $count failed"; exit 1; }
