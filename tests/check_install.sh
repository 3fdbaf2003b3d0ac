#!/bin/sh
# make install with PREFIX and DESTDIR puts the program, the manual and the
# licence under DESTDIR/PREFIX; make uninstall removes them all again.
# usage: check_install.sh SOURCE_DIR BUILD_DIR MANDIR
set -eu
source=$1 build=$2 mandir=$3
dest=$(mktemp -d "${TMPDIR:-/tmp}/drelk-install.XXXXXX")
trap 'rm -rf "$dest"' EXIT
make -s -C "$source" install BUILD="$build" PREFIX=/opt/drelk DESTDIR="$dest" >"$dest.log" 2>&1 ||
  { cat "$dest.log"; rm -f "$dest.log"; exit 1; }
rm -f "$dest.log"
for file in bin/drelk "$mandir/man1/drelk.1.gz" share/doc/drelk/copyright; do
  test -f "$dest/opt/drelk/$file" || { echo "make install put no $file under DESTDIR/PREFIX"; find "$dest"; exit 1; }
done
test -x "$dest/opt/drelk/bin/drelk"
make -s -C "$source" uninstall BUILD="$build" PREFIX=/opt/drelk DESTDIR="$dest" >/dev/null 2>&1
left=$(find "$dest" -type f)
[ -z "$left" ] || { echo "make uninstall left: $left"; exit 1; }
echo "make install and uninstall under DESTDIR=$dest PREFIX=/opt/drelk: clean"
