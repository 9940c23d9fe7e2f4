#!/usr/bin/env bash
# Makes the picture of a class report that the README shows: a new database
# with the demo pupils and their attempts (velorix-demo-pupils), the report
# written as PDF by velorix-db, and its first page drawn by pdftoppm.
#
# Usage: scripts/make-report-example.sh <build-dir> [<picture.png>]
#        (default picture: docs/report-example.png)
set -euo pipefail

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 <build-dir> [<picture.png>]" >&2; exit 2; }
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
picture=${2:-$root/docs/report-example.png}
dbtool="$build/tools/velorix-db"
pupils="$build/demo/velorix-demo-pupils"
[ -x "$dbtool" ] || { echo "$dbtool not found: build the target velorix-db first" >&2; exit 1; }
[ -x "$pupils" ] || { echo "$pupils not found: build the target velorix-demo-pupils first" >&2; exit 1; }
command -v pdftoppm >/dev/null || { echo "pdftoppm not found (Debian: poppler-utils)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/report-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$dbtool" init "$work/velorix_db.adb" >/dev/null
"$pupils" "$work/velorix_db.adb" >/dev/null
"$dbtool" report --output "$work/report.html" --pdf "$work/report.pdf" "$work/velorix_db.adb"
pdftoppm -r 90 -f 1 -l 1 -singlefile -png "$work/report.pdf" "$work/page"
mkdir -p "$(dirname "$picture")"
cp "$work/page.png" "$picture.new"
mv -f "$picture.new" "$picture"
echo "Wrote $picture"
