#!/usr/bin/env bash
# Makes a demo installation of the host in <install-dir>: the demo course shell
# start.swf, the personal folder root folders/, a new user database made by the
# project's own velorix-db tool, and one empty media folder data/<type>/ per
# media type. Run it again to refresh start.swf: an existing database is kept,
# since it holds the pupils registered so far.
#
# Usage: scripts/make-demo-install.sh <build-dir> <install-dir>
set -euo pipefail

# The media types of the catalogue; each type's files lie in data/<type>/.
MEDIA_TYPES=(table animation video biography description geomap interact interest
             photo picture reference slide vocab xrestomatia)

fail() { echo "make-demo-install: $*" >&2; exit 1; }

[ $# -eq 2 ] || { echo "usage: $0 <build-dir> <install-dir>" >&2; exit 2; }
[ -d "$1" ] || fail "build folder '$1' not found: configure and build the project first"
build=$(cd "$1" && pwd)
shell="$build/demo/start.swf"
dbtool="$build/tools/velorix-db"

# Everything is checked before anything is made, so a failed run leaves no
# half installation behind.
[ -f "$shell" ] || fail "$shell not found: build the target velorix_demo_shell first"
case "$(head -c 3 "$shell")" in
  FWS|CWS|ZWS) ;;
  *) fail "$shell is not a Flash movie" ;;
esac
[ -x "$dbtool" ] || fail "$dbtool not found: build the target velorix-db first (it creates the user database)"

mkdir -p "$2"
install=$(cd "$2" && pwd)
database="$install/database/velorix_db.adb"

mkdir -p "$install/folders" "$install/database"
for type in "${MEDIA_TYPES[@]}"; do
  mkdir -p "$install/data/$type"
done

# Copy, then rename: the host never finds half a course shell.
cp "$shell" "$install/start.swf.new"
mv -f "$install/start.swf.new" "$install/start.swf"

if [ -e "$database" ]; then
  echo "make-demo-install: keeping the existing user database $database"
else
  if ! "$dbtool" init "$database"; then
    rm -f "$database"
    fail "'$dbtool init $database' failed"
  fi
  [ -s "$database" ] || fail "'$dbtool init' reported success but made no database at $database"
fi

echo "make-demo-install: demo installation ready in $install"
