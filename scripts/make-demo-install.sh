#!/usr/bin/env bash
# Makes a demo installation of the host in <install-dir>: the demo course shell
# start.swf, the personal folder root folders/, a new user database made by the
# project's own velorix-db tool, one media folder data/<type>/ per media type,
# and in them the demo media the build stored below <build-dir>/demo/data/
# (every file its media.list names). Run it again to refresh start.swf and the
# media: an existing database is kept, since it holds the pupils registered so
# far.
#
# Usage: scripts/make-demo-install.sh <build-dir> <install-dir>
set -euo pipefail

# The media types of the catalogue; each type's files lie in data/<type>/.
MEDIA_TYPES=(table animation video biography description geomap interact interest
             photo picture reference slide vocab xrestomatia)

fail() { echo "make-demo-install: $*" >&2; exit 1; }

is_media_type() {
  local t
  for t in "${MEDIA_TYPES[@]}"; do [ "$t" = "$1" ] && return 0; done
  return 1
}

# A Flash movie as stored: plain (FWS, CWS, ZWS) or scrambled with the
# default key 0xA5, which the host deciphers.
is_stored_movie() {
  case "$(head -c 3 "$1" | od -An -tx1 | tr -d ' \n')" in
    465753|435753|5a5753|e3f2f6|e6f2f6|fff2f6) return 0 ;;
  esac
  return 1
}

[ $# -eq 2 ] || { echo "usage: $0 <build-dir> <install-dir>" >&2; exit 2; }
[ -d "$1" ] || fail "build folder '$1' not found: configure and build the project first"
build=$(cd "$1" && pwd)
shell="$build/demo/start.swf"
dbtool="$build/tools/velorix-db"
media="$build/demo/data"
media_list="$media/media.list"

# Everything is checked before anything is made, so a failed run leaves no
# half installation behind.
[ -f "$shell" ] || fail "$shell not found: build the target velorix_demo_shell first"
case "$(head -c 3 "$shell")" in
  FWS|CWS|ZWS) ;;
  *) fail "$shell is not a Flash movie" ;;
esac
[ -x "$dbtool" ] || fail "$dbtool not found: build the target velorix-db first (it creates the user database)"
[ -f "$media_list" ] || fail "$media_list not found: configure the build folder first"
media_files=()
while IFS= read -r entry || [ -n "$entry" ]; do
  [ -n "$entry" ] || continue
  type=${entry%%/*}
  name=${entry#*/}
  is_media_type "$type" || fail "$media_list names '$entry', whose type is no media type"
  case "$name" in
    ''|.|..|*/*) fail "$media_list names '$entry', which is no file of data/$type/" ;;
  esac
  [ -f "$media/$entry" ] || fail "$media/$entry not found: build the target velorix_demo_media first"
  case "$name" in
    *.dfg) is_stored_movie "$media/$entry" || fail "$media/$entry is not a Flash movie, plain or scrambled" ;;
  esac
  media_files+=("$entry")
done <"$media_list"
[ ${#media_files[@]} -gt 0 ] || fail "$media_list names no media"

mkdir -p "$2"
install=$(cd "$2" && pwd)
database="$install/database/velorix_db.adb"

mkdir -p "$install/folders" "$install/database"
for type in "${MEDIA_TYPES[@]}"; do
  mkdir -p "$install/data/$type"
done

# Copy, then rename: the host never finds half a course shell or medium.
cp "$shell" "$install/start.swf.new"
mv -f "$install/start.swf.new" "$install/start.swf"
for entry in "${media_files[@]}"; do
  cp "$media/$entry" "$install/data/$entry.new"
  mv -f "$install/data/$entry.new" "$install/data/$entry"
done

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
