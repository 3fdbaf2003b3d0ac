#!/bin/sh
# Builds the Debian package with CPack, unpacks it into a scratch folder and
# looks for the program and the manual in it (check "package"), or runs
# lintian on it (check "lintian"); skips (77) without dpkg-deb or lintian.
# usage: check_package.sh BUILD_DIR PROGRAM_PATH MANUAL_PATH package|lintian (paths under /usr)
set -eu
build=$1 program=$2 manual=$3 check=$4
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed: skipped"; exit 77; }
if [ "$check" = lintian ] && ! command -v lintian >/dev/null; then
  echo "lintian is not installed: skipped (Debian: apt-get install lintian)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/drelk-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
if [ "$check" = lintian ]; then
  # Errors fail the check; warnings are listed, each with its reason, in docs/contributing.md.
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  cat "$work/lintian.log"
  if grep -q '^E:' "$work/lintian.log"; then
    echo "lintian found errors in $(basename "$deb")"
    exit 1
  fi
  echo "$(basename "$deb"): no lintian errors"
  exit 0
fi
dpkg-deb -x "$deb" "$work/root"
test -x "$work/root/usr/$program" || { echo "no /usr/$program in $deb"; exit 1; }
test -f "$work/root/usr/$manual" || { echo "no /usr/$manual in $deb"; exit 1; }
echo "$(basename "$deb"): /usr/$program, /usr/$manual; depends: $(dpkg-deb -f "$deb" Depends)"
