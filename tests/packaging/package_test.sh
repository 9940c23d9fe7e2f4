#!/usr/bin/env bash
# Builds the .deb from the build folder, checks its control data, file list
# and lintian's verdict, unpacks it into a scratch root and starts the
# unpacked host through its launcher on the display of the test run until the
# course shell's first command.
#   package_test.sh <build-dir> <version>
set -uo pipefail

build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
host_pid=""
cleanup() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The package, made from the built tree into the scratch folder.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack failed" >&2
  exit 1
fi
debs=("$work"/pkg/velorix_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single velorix_*.deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velorix ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Section)" = education ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | sort -u)
# Named in the package: what the executables load at run time. From
# dpkg-shlibdeps: what they link (libc6 and Qt Core prove that it ran).
for p in libqt6webenginecore6-bin libqt6webenginewidgets6 libqt6webchannel6 libqt6multimedia6 \
         gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
         gstreamer1.0-libav libjpeg62-turbo zlib1g liblzma5 libgl1-mesa-dri libqt6opengl6 \
         libc6 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6; do
  grep -qx -- "$p" <<<"$depends" || fail "Depends lacks $p: $(field Depends)"
done

# File list: everything owned by root, nothing writable but by root.
dpkg-deb -c "$deb" >"$work/list" || fail "dpkg-deb -c failed"
awk '$2 != "root/root" { print "owner " $2 ": " $6 }
     substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w" { print "writable " $1 ": " $6 }' \
  "$work/list" >"$work/bad-entries"
[ ! -s "$work/bad-entries" ] || fail "entries not root's alone: $(head -5 "$work/bad-entries")"
demo=./usr/share/velorix/demo
expected=(./usr/bin/velorix ./usr/bin/velorix-db ./usr/bin/velorix-content ./usr/lib/velorix/velorix
          ./usr/share/applications/velorix.desktop ./usr/share/doc/velorix/copyright
          ./usr/share/doc/velorix/changelog.gz ./usr/share/man/man1/velorix.1.gz
          ./usr/share/man/man1/velorix-db.1.gz ./usr/share/man/man1/velorix-content.1.gz
          "$demo/start.swf" "$demo/database/velorix_db.adb" "$demo/folders/")
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/velorix.png")
done
while IFS= read -r entry; do
  [ -n "$entry" ] && expected+=("$demo/data/$entry")
done <"$build/demo/data/media.list"
awk '{ print $6 }' "$work/list" | sort >"$work/names"
for e in "${expected[@]}"; do
  grep -qxF -- "$e" "$work/names" || fail "the package lacks $e"
done
for e in ./usr/bin/velorix ./usr/bin/velorix-db ./usr/bin/velorix-content ./usr/lib/velorix/velorix; do
  grep -q " $e\$" <(awk '$1 ~ /^-rwxr-xr-x/ { print " " $6 }' "$work/list") || fail "$e is not an executable file"
done

# lintian's errors fail the test; its warnings are shown.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
  [ ! -s "$work/lintian.log" ] || { echo "lintian says:"; cat "$work/lintian.log"; }
else
  echo "lintian not installed: skipped"
fi

root="$work/root"
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x failed" >&2; exit 1; }

# The menu entry and its icons.
entry="$root/usr/share/applications/velorix.desktop"
for line in 'Type=Application' 'Name=Velorix' 'Name[ru]=Велорикс' 'Exec=velorix' 'Icon=velorix' \
            'Categories=Education;' 'Terminal=false'; do
  grep -qxF -- "$line" "$entry" || fail "the menu entry lacks '$line'"
done
grep -q '^Comment\[ru\]=.' "$entry" || fail "the menu entry lacks a Russian comment"
for size in 16 48 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/velorix.png"
  # IHDR: width and height as 32-bit big-endian numbers from byte 16 on.
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  [ "$(od -An -tu1 -j 16 -N 8 "$png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "$size $size" ] \
    || fail "$png is not ${size}x${size}"
done
for exe in usr/lib/velorix/velorix usr/bin/velorix-db; do
  file -b "$root/$exe" | grep -q ', stripped' || fail "$exe is not stripped: $(file -b "$root/$exe")"
done

# The installed demo: the built course shell and a database the installed
# tool accepts.
cmp -s "$root/usr/share/velorix/demo/start.swf" "$build/demo/start.swf" || fail "the demo's start.swf is not the built one"
"$root/usr/bin/velorix-db" check "$root/usr/share/velorix/demo/database/velorix_db.adb" >/dev/null \
  || fail "the installed velorix-db rejects the demo's database"

# The host runs as a pupil would: as an ordinary user (nobody, when the test
# runs as root) with a home of the test's own. The sandbox is off as in every
# engine test here.
home="$work/home"
mkdir -p "$home" "$work/run" "$work/xdg" "$work/tmp"
chmod 700 "$work/run"
chmod 755 "$work" "$root"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown -R 65534:65534 "$home" "$work/run" "$work/tmp"
fi
user_id=$("${as_user[@]}" id -u)
launch() { # <log> [VAR=value...]: starts the launcher in the background
  local log=$1; shift
  env -u VELORIX_COURSE -u XDG_DATA_HOME HOME="$home" XDG_CONFIG_HOME="$home/.config" \
      XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_DIRS="$work/xdg" TMPDIR="$work/tmp" \
      VELORIX_CONFIG="$work/course.conf" QTWEBENGINE_DISABLE_SANDBOX=1 \
      QT_LOGGING_RULES=$'velorix.command.debug=true\nvelorix.message.debug=true' \
      "$@" "${as_user[@]}" "$root/usr/bin/velorix" >"$log" 2>&1 &
  host_pid=$!
}
# Waits for the shell's first command, checks the host's working folder and
# that no message box came up, then ends the host.
expect_course() { # <what> <log> <course folder>
  local what=$1 log=$2 folder=$3 cwd=""
  for _ in $(seq 1 600); do
    grep -q 'fscommand askLogin' "$log" && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q 'fscommand askLogin' "$log" || fail "$what: no first command from the course shell: $(tail -20 "$log")"
  cwd=$(readlink "/proc/$host_pid/cwd")
  [ "$cwd" = "$(readlink -f "$folder")" ] || fail "$what: the host runs in '$cwd', not in $folder"
  ! grep -q 'velorix.message:' "$log" || fail "$what: a message came up: $(grep 'velorix.message:' "$log")"
  kill "$host_pid" 2>/dev/null
  wait "$host_pid" 2>/dev/null
  host_pid=""
}

# Without a course named: the user's own copy of the demo.
own="$home/.local/share/velorix/demo"
installed="$root/usr/share/velorix/demo"
launch "$work/first.log"
expect_course "first start" "$work/first.log" "$own"
[ "$(readlink "$own/start.swf")" = "$installed/start.swf" ] || fail "start.swf of the own copy is not a link to the installed one"
[ "$(readlink "$own/data")" = "$installed/data" ] || fail "data of the own copy is not a link to the installed one"
[ -d "$own/folders" ] || fail "the own copy has no folders/"
[ "$(stat -c %a "$own")" = 700 ] || fail "the own copy has mode $(stat -c %a "$own"), not 700"
db="$own/database/velorix_db.adb"
if [ -f "$db" ] && [ ! -L "$db" ]; then
  [ "$(stat -c %a "$db")" = 600 ] || fail "the own database has mode $(stat -c %a "$db"), not 600"
  [ "$(stat -c %u "$db")" = "$user_id" ] || fail "the own database is not the user's"
  "${as_user[@]}" test -w "$db" || fail "the user cannot write the own database"
  "$root/usr/bin/velorix-db" check "$db" >/dev/null || fail "the own database does not pass velorix-db check"
else
  fail "the own copy has no database file of its own"
fi
# Pupils cannot write the installed demo.
if [ ${#as_user[@]} -gt 0 ]; then
  ! "${as_user[@]}" test -w "$installed/database/velorix_db.adb" || fail "the installed database is writable by users"
  ! "${as_user[@]}" test -w "$installed/folders" || fail "the installed folders/ is writable by users"
fi
# The content reached through the links opens with the installed tool.
"${as_user[@]}" "$root/usr/bin/velorix-content" check "$own" >"$work/content.log" 2>&1 \
  || fail "velorix-content check on the own copy: $(tail -20 "$work/content.log")"

# A second start keeps the user's database and renews a link that broke.
inode=$(stat -c %i "$db")
ln -sfn "$work/nowhere/start.swf" "$own/start.swf"
launch "$work/second.log"
expect_course "second start" "$work/second.log" "$own"
[ "$(stat -c %i "$db")" = "$inode" ] || fail "the second start replaced the user's database"
[ "$(readlink "$own/start.swf")" = "$installed/start.swf" ] || fail "the broken link to start.swf was not renewed"

# A school's course: named in the configuration file, and overridden by the
# environment.
cp -r "$installed" "$work/school"
cp -r "$installed" "$work/other school"
[ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$work/school" "$work/other school"
printf '# the school\ncourse = /nonexistent\n  course=%s  \n' "$work/school" >"$work/course.conf"
launch "$work/school.log"
expect_course "course from the configuration file" "$work/school.log" "$work/school"
launch "$work/env.log" VELORIX_COURSE="$work/other school"
expect_course "course from the environment" "$work/env.log" "$work/other school"

# A relative course folder named like an option of cd ("-P") or like its
# previous folder ("-"): the host runs in that folder, not in $HOME or $OLDPWD.
mkdir -p "$work/cwd"
for name in -P -; do
  cp -r "$installed" "$work/cwd/$name"
done
[ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$work/cwd"
for name in -P -; do
  cd "$work/cwd" || fail "cannot enter $work/cwd"
  launch "$work/dash.log" VELORIX_COURSE="$name" OLDPWD="$work/school"
  cd - >/dev/null || exit 1
  expect_course "relative course folder '$name'" "$work/dash.log" "$work/cwd/$name"
done

# A course folder that is not there: the launcher says so, no host starts.
launch "$work/missing.log" VELORIX_COURSE="$work/missing"
for _ in $(seq 1 100); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$host_pid" 2>/dev/null; then
  fail "the launcher did not end without its course folder"
  kill "$host_pid"
fi
wait "$host_pid"; status=$?
host_pid=""
[ "$status" -eq 1 ] || fail "a missing course folder gave exit status $status"
grep -qF "$work/missing" "$work/missing.log" || fail "the missing course folder is not named: $(cat "$work/missing.log")"
! grep -q fscommand "$work/missing.log" || fail "a host started without its course folder"

exit $((failures > 0))
