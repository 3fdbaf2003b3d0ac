#!/bin/sh
# Checks that a platform's manual, as plain text, names everything a player
# can meet there: the usage line that --help prints (its SYNOPSIS), every
# argument form, every key and every message; and that it says nothing
# the program contradicts or that only a developer would read.
# usage: check_manual_words.sh posix|windows TEXT [USAGE_LINE]
#   USAGE_LINE: the first line of drelk --help on that platform.
set -u
platform=$1 text=$2 usage=${3:-}
# One line, blanks squeezed: a phrase may be broken across lines.
flat=$(tr -s ' \t\r\n' '    ' <"$text")
failed=0
has() { case $flat in *"$1"*) return 0 ;; esac; return 1; }
if [ -n "$usage" ]; then
  synopsis=${usage#usage: }
  has "SYNOPSIS $synopsis " || { echo "the SYNOPSIS is not the usage line: $synopsis"; failed=1; }
fi
# Each line: where it holds (both, posix or windows; with a ! before it,
# what must not be there), a bar, the words.
while IFS='|' read -r where words; do
  case $where in
    '' | '#'*) continue ;;
    '!'*) absent=1 where=${where#!} ;;
    *) absent= ;;
  esac
  [ "$where" = both ] || [ "$where" = "$platform" ] || continue
  if [ -z "$absent" ] && ! has "$words"; then
    echo "missing: $words"
    failed=1
  elif [ -n "$absent" ] && has "$words"; then
    echo "present, but must not be: $words"
    failed=1
  fi
done <<'WORDS'
# Argument forms.
both|-h
both|--help
both|--version
both|folder
both|file
windows|/?
windows|-?
# The refusals.
both|drelk: unknown option '-x'
both|drelk: one folder or file at a time
posix|No such file or directory
windows|The system cannot find the file specified
windows|Press Enter to close this window.
# The menu and its prompts.
both|0 File Save Files
both|1 Find Protobuf Files
both|2 Convert Save to Protobuf Format
both|3 Convert Protobuf Format to Save
both|4 Convert Profile to Protobuf Format
both|5 Convert Protobuf Format to Profile
both|6 Get Save Information
both|7 Get Profile Information
both|8 Start Save Editor
both|9 Start Profile Editor
both|A Convert Saves Between Platforms
both|Z Exit
both|Enter option -->
both|Enter file -->
both|Enter value -->
both|File Listing
both|Will convert
both|Will process
both|Execution complete
both|The save editor is not available.
both|The profile editor is not available.
both|Thank you for choosing Drelk.
# The tools.
both|Marquenisto
both|Quobrenatil
both|Kelvadrosimune
both|Zandrumevolask
both|Hollimbrix
both|Wystrenoculam
both|Trevolandix
# How a tool ended, and the relay.
both|was not found.
both|could not be run.
both|exited with status
both|Failed to execute
both|Stopped waiting for
both|has ended; a process it started still holds its output. Press Ctrl-C to stop waiting.
posix|was ended by signal
windows|was ended by Ctrl-C.
windows|crashed (
windows|is a batch file; Drelk runs only programs (.exe, .com).
# Answers refused, the folder, the input.
both|Answer too long: at most 1023 bytes.
both|Answer refused: it holds a NUL byte.
both|Failed to list files.
posix|drelk: standard input:
# Keys.
both|Ctrl-C
both|Tab
both|Up
both|Down
both|Enter
posix|Ctrl-\
posix|Ctrl-Z
posix|Ctrl-D
posix|fg
posix|bg
windows|Ctrl-Z
windows|Ctrl-D
windows|Esc
windows|Backspace
windows|Delete
windows|Home
windows|End
windows|Ctrl-A
windows|Ctrl-E
windows|Ctrl-U
windows|Ctrl-K
# What a player needs first.
both|Keep a copy of a save before converting into it
windows|drop a save onto drelk.exe
windows|beside drelk.exe
# Nothing the program contradicts, nothing only a developer reads.
!both|Any other argument is refused
!windows|%NAME% are never
!windows|SIGTSTP
!windows|man drelk
!windows|C runtime
!windows|UTF-16
!windows|code page
!windows|1023 bytes of UTF-8
!windows|terminfo
WORDS
[ "$failed" = 0 ] && echo "the $platform manual names all a player meets"
exit "$failed"
