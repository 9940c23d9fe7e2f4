#!/usr/bin/env bash
# Tests scripts/make-demo-install.sh.
#   make_demo_install_test.sh stand-in <script> <built start.swf> <built demo data folder>
#     runs the script on a build folder whose velorix-db is a stand-in that
#     records how it was called, so the layout and every failure path can be
#     checked without the real database tool;
#   make_demo_install_test.sh real <script> <build-dir> <shell sources>
#     runs it on the real build folder, checks the database the real tool made
#     and that every medium of the shell's list (DemoMedia.hx) lies where the
#     shell will ask for it.
set -uo pipefail

mode=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_fails_with() { # <message part> <install-dir> -- <command...>
  local message=$1 target=$2; shift 3
  local out
  if out=$("$@" 2>&1); then fail "succeeded, expected failure mentioning '$message'"; return; fi
  grep -qF -- "$message" <<<"$out" || fail "failure output lacks '$message': $out"
  [ ! -e "$target" ] || fail "a failed run left $target behind"
}

MEDIA_TYPES=(table animation video biography description geomap interact interest
             photo picture reference slide vocab xrestomatia)

check_layout() { # <install-dir> <expected start.swf> <built demo data folder>
  local dir=$1 data=$3
  cmp -s "$dir/start.swf" "$2" || fail "start.swf is not the built movie"
  local entry
  while IFS= read -r entry; do
    [ -n "$entry" ] || continue
    cmp -s "$dir/data/$entry" "$data/$entry" || fail "data/$entry is not the built medium"
    [ ! -e "$dir/data/$entry.new" ] || fail "temporary copy of data/$entry left behind"
  done <"$data/media.list"
  [ -d "$dir/folders" ] || fail "folders/ missing"
  [ -s "$dir/database/velorix_db.adb" ] || fail "database/velorix_db.adb missing or empty"
  for t in "${MEDIA_TYPES[@]}"; do
    [ -d "$dir/data/$t" ] || fail "data/$t/ missing"
  done
  local extra
  extra=$(comm -13 <(printf '%s\n' "${MEDIA_TYPES[@]}" | sort) <(ls "$dir/data" | sort))
  [ -z "$extra" ] || fail "unexpected media folders: $extra"
  [ ! -e "$dir/start.swf.new" ] || fail "temporary copy left behind"
}

if [ "$mode" = real ]; then
  build=$3
  shell_sources=$4
  "$script" "$build" "$work/install" >/dev/null || fail "script failed on the real build"
  check_layout "$work/install" "$build/demo/start.swf" "$build/demo/data"
  [ "$(head -c 4 "$work/install/database/velorix_db.adb")" = "ACS2" ] || fail "database lacks its signature"
  # Each entry of the shell's list: new MediaItem("<file>", "<type>", ...).
  listed=$(grep -o 'new MediaItem("[^"]*", *"[^"]*"' "$shell_sources/DemoMedia.hx" \
           | sed 's/new MediaItem("\([^"]*\)", *"\([^"]*\)"/\2\/\1/')
  [ -n "$listed" ] || fail "no media entries found in DemoMedia.hx"
  for entry in $listed; do
    [ -s "$work/install/data/$entry" ] || fail "the shell lists data/$entry, which the installation lacks"
  done
  exit $((failures > 0))
fi

movie=$3
data=$4
build="$work/build"
mkdir -p "$build/demo" "$build/tools"
cp "$movie" "$build/demo/start.swf"
cp -r "$data" "$build/demo/data"
calls="$work/tool-calls"
# The stand-in writes a small file and records its arguments.
cat >"$build/tools/velorix-db" <<TOOL
#!/usr/bin/env bash
echo "\$*" >>"$calls"
[ -z "\${FAIL_TOOL:-}" ] || { echo partial >"\$2"; exit 3; }
printf 'ACS2-stand-in' >"\$2"
TOOL
chmod +x "$build/tools/velorix-db"

# A fresh installation, into a relative path.
(cd "$work" && "$script" build install) >/dev/null || fail "script failed"
check_layout "$work/install" "$movie" "$data"
[ "$(cat "$calls")" = "init $work/install/database/velorix_db.adb" ] || fail "tool called as: $(cat "$calls")"

# Running again refreshes the movie and the media and keeps the database and
# the pupils' folders.
echo "pupil data" >"$work/install/database/velorix_db.adb"
mkdir -p "$work/install/folders/8а/Петров Иван"
echo stale >"$work/install/start.swf"
first_medium=$(head -n 1 "$data/media.list")
echo stale >"$work/install/data/$first_medium"
"$script" "$build" "$work/install" >/dev/null || fail "second run failed"
cmp -s "$work/install/start.swf" "$movie" || fail "second run did not refresh start.swf"
cmp -s "$work/install/data/$first_medium" "$data/$first_medium" || fail "second run did not refresh data/$first_medium"
[ "$(cat "$work/install/database/velorix_db.adb")" = "pupil data" ] || fail "second run replaced the database"
[ -d "$work/install/folders/8а/Петров Иван" ] || fail "second run lost a personal folder"
[ "$(wc -l <"$calls")" -eq 1 ] || fail "second run called the tool again"

# Failure paths: each fails clearly and makes nothing.
expect_fails_with "usage:" "$work/none" -- "$script" "$build"
expect_fails_with "not found" "$work/a" -- "$script" "$work/no-build" "$work/a"
expect_fails_with "init" "$work/b/database/velorix_db.adb" -- env FAIL_TOOL=1 "$script" "$build" "$work/b"
mv "$build/tools/velorix-db" "$build/tools/velorix-db.off"
expect_fails_with "velorix-db" "$work/c" -- "$script" "$build" "$work/c"
mv "$build/tools/velorix-db.off" "$build/tools/velorix-db"
echo "not a movie" >"$build/demo/start.swf"
expect_fails_with "not a Flash movie" "$work/d" -- "$script" "$build" "$work/d"
rm "$build/demo/start.swf"
expect_fails_with "velorix_demo_shell" "$work/e" -- "$script" "$build" "$work/e"
cp "$movie" "$build/demo/start.swf"

# A medium the list names must be there and, for a movie, be one (plain or
# scrambled); the list may name only files of the media folders.
list="$build/demo/data/media.list"
cp "$list" "$work/list.good"
medium=$(grep -m 1 '\.dfg$' "$list")
mv "$build/demo/data/$medium" "$work/medium.off"
expect_fails_with "velorix_demo_media" "$work/f" -- "$script" "$build" "$work/f"
echo "not a movie" >"$build/demo/data/$medium"
expect_fails_with "not a Flash movie" "$work/g" -- "$script" "$build" "$work/g"
mv "$work/medium.off" "$build/demo/data/$medium"
cases=("films/$(basename "$medium")|no media type" "animation/../../x.dfg|no file" "animation/|no file")
for c in "${cases[@]}"; do
  { cat "$work/list.good"; echo "${c%%|*}"; } >"$list"
  expect_fails_with "${c#*|}" "$work/h" -- "$script" "$build" "$work/h"
done
: >"$list"
expect_fails_with "names no media" "$work/i" -- "$script" "$build" "$work/i"
rm "$list"
expect_fails_with "media.list" "$work/j" -- "$script" "$build" "$work/j"
cp "$work/list.good" "$list"
"$script" "$build" "$work/k" >/dev/null || fail "restored build folder no longer installs"

exit $((failures > 0))
