#!/usr/bin/env bash
# The layer check catches what it is for: an include from a lower folder up,
# a loop of units, two headers of one name; and passes a tree that keeps the
# layers. Usage: check_layers_test.sh PYTHON CHECK_SCRIPT
set -uo pipefail
python=$1 check=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tree/src/base" "$tree/src/store" "$tree/src/shell"
printf '#pragma once\n#include <QString>\n' > "$tree/src/base/Path.h"
printf '#pragma once\n#include "Path.h"\n' > "$tree/src/store/Users.h"
printf '#include "Users.h"\n#include <Path.h>\n' > "$tree/src/store/Users.cpp"
printf '#pragma once\n#include <Users.h>\n' > "$tree/src/shell/Window.h"

out=$("$python" "$check" "$tree") || fail "a tree that keeps the layers was refused: $out"

printf '#pragma once\n#include <Window.h>\n' > "$tree/src/base/Path.h"
out=$("$python" "$check" "$tree") && fail "an include from src/base up to src/shell passed"
grep -q 'src/base/Path.h: includes src/shell/Window.h' <<<"$out" || fail "the upward include was not named: $out"

printf '#pragma once\n#include <QString>\n' > "$tree/src/base/Path.h"
printf '#pragma once\n#include "Quota.h"\n' > "$tree/src/store/Users.h"
printf '#pragma once\n#include "Users.h"\n' > "$tree/src/store/Quota.h"
out=$("$python" "$check" "$tree") && fail "two units including each other passed"
grep -q 'units include each other: src/store/Quota -> src/store/Users' <<<"$out" || fail "the loop was not named: $out"

printf '#pragma once\n' > "$tree/src/store/Quota.h"
printf '#pragma once\n' > "$tree/src/shell/Path.h"
out=$("$python" "$check" "$tree") && fail "two headers of one name passed"
grep -q 'Path.h: more than one header' <<<"$out" || fail "the clash was not named: $out"
echo "ok"
