#!/bin/sh
# Runs a command with a fresh wine prefix of its own, and takes it all away
# afterwards, wine's processes included, whether the command passed or not.
# usage: with_wine.sh COMMAND...
set -u
command -v wine >/dev/null || { echo "wine is not installed (Debian: apt-get install wine wine64)"; exit 1; }
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/drelk-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" LANG=C.UTF-8
cleanup() {
  wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# The prefix is made by a first run with every stream on /dev/null: its
# background services would otherwise hold a test's standard error open.
start=$(date +%s)
wine cmd /c exit </dev/null >/dev/null 2>&1
echo "# a fresh wine prefix in $(( $(date +%s) - start )) s"
"$@"
