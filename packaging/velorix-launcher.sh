#!/bin/sh
# Starts the Velorix host in its course folder, which the host takes from its
# working directory. The course is, in this order: the folder named by
# VELORIX_COURSE, the "course=" line of /etc/velorix/course.conf
# (VELORIX_CONFIG names another file), or the installed demo course.
#
# The installed demo lies read-only below share/, but registering pupils and
# saving their work writes the database and the personal folders. So each
# user plays the demo from a folder of their own, made on first start:
# $XDG_DATA_HOME/velorix/demo with links to the installed course shell and
# media (an update of the package reaches them) and a copy of the empty
# database (the pupils registered there stay through updates).
set -eu

fail() {
    echo "velorix: $*" >&2
    exit 1
}

# Found beside this script, so an unpacked copy of the package runs as well.
script=$(readlink -f -- "$0")
prefix=$(CDPATH='' cd -- "$(dirname -- "$script")/.." && pwd)
host="$prefix/lib/velorix/velorix"
demo="$prefix/share/velorix/demo"
config=${VELORIX_CONFIG:-/etc/velorix/course.conf}

[ -x "$host" ] || fail "the host $host is missing; reinstall the package"

course=${VELORIX_COURSE:-}
if [ -z "$course" ] && [ -f "$config" ]; then
    [ -r "$config" ] || fail "cannot read $config"
    # The last "course=" line counts; blanks around the value are dropped.
    course=$(sed -n 's/^[[:space:]]*course[[:space:]]*=[[:space:]]*//p' "$config" \
             | sed 's/[[:space:]]*$//' | tail -n 1)
fi

if [ -z "$course" ]; then
    [ -f "$demo/start.swf" ] || fail "the demo course $demo is missing; reinstall the package"
    data_home=${XDG_DATA_HOME:-}
    # A relative XDG_DATA_HOME is no valid one (the base directory rules say
    # to ignore it), and a name such as "-P" would read as an option below.
    case $data_home in /*) ;; *) data_home="" ;; esac
    if [ -z "$data_home" ]; then
        [ -n "${HOME:-}" ] || fail "neither XDG_DATA_HOME nor HOME is set"
        data_home="$HOME/.local/share"
    fi
    course="$data_home/velorix/demo"
    mkdir -p "$data_home/velorix"
    # The pupils' work lies below it: private to the user.
    mkdir -m 700 "$course" 2>/dev/null || [ -d "$course" ] || fail "cannot make $course"
    mkdir -p "$course/database" "$course/folders"
    # A link is renewed each time; anything else there is the user's own.
    for entry in start.swf data; do
        if [ -L "$course/$entry" ] || [ ! -e "$course/$entry" ]; then
            ln -sfn "$demo/$entry" "$course/$entry"
        fi
    done
    database="$course/database/velorix_db.adb"
    if [ ! -e "$database" ]; then
        # Copied aside and renamed, so the host never meets half a file.
        (umask 077 && cp "$demo/database/velorix_db.adb" "$database.new")
        mv -f "$database.new" "$database"
    fi
fi

[ -d "$course" ] || fail "the course folder $course does not exist"
# Absolute before cd, which takes "-" for the previous folder and "-P" or
# "-L" for options.
case $course in /*) ;; *) course="$(pwd)/$course" ;; esac
cd "$course" || fail "cannot enter the course folder $course"
exec "$host" "$@"
