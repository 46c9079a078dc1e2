#!/bin/bash
# Fails when a source file includes a header of a higher layer, or one that
# the layer may not see. The layers, bottom to top:
#
#   assets          generated pictures and music, and the tools that make them
#   core            clock values, controls, frame images, numeric, random
#   MirrorRaytracer the raytracer
#   show | effects  the scenes and the post-processing chain, side by side:
#                   neither includes the other
#   driver          start-up, the frame step, the key table, the live loop
#   tools           offline tools and benchmarks
#
# platform/ and web/ stand at the edge: they include nothing of ours, except
# that web/ implements the platform calls declared in platform/Platform.h for
# the browser; only the driver (which runs the live loop on them) includes
# them. tests/ may include anything. A quoted include must name a file of the tree, either
# beside the including file or from the project root, so that this check can
# see which layer it belongs to.
#
# Usage: check_layers.sh [PROJECT_ROOT]
set -u
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cd "$root" || exit 2

rank() {
  case "$1" in
    assets) echo 0 ;;
    core) echo 1 ;;
    MirrorRaytracer) echo 2 ;;
    show | effects) echo 3 ;;
    driver) echo 4 ;;
    tools) echo 5 ;;
    *) echo -1 ;;
  esac
}

# The top folder of a path relative to the root.
layer_of() { echo "${1%%/*}"; }

# Whether a file of layer "from" may include the header "target" of layer "to".
may_include() {
  local from=$1 to=$2 target=$3
  [ "$from" = "$to" ] && return 0
  [ "$from" = tests ] && return 0
  if [ "$to" = platform ] || [ "$to" = web ]; then
    [ "$from" = driver ] || { [ "$from" = web ] && [ "$target" = platform/Platform.h ]; }
    return
  fi
  [ "$from" = platform ] || [ "$from" = web ] && return 1
  local a b
  a=$(rank "$from")
  b=$(rank "$to")
  [ "$a" -ge 0 ] && [ "$b" -ge 0 ] && [ "$b" -lt "$a" ]
}

failures=0
checked=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  dir=$(dirname "$file")
  while IFS= read -r included; do
    checked=$((checked + 1))
    if [ -f "$dir/$included" ]; then
      target=$(realpath -m --relative-to="$root" "$dir/$included")
    elif [ -f "$included" ]; then
      target=$(realpath -m --relative-to="$root" "$included")
    else
      echo "$file: \"$included\" is neither beside it nor under the project root"
      failures=$((failures + 1))
      continue
    fi
    to=$(layer_of "$target")
    if ! may_include "$from" "$to" "$target"; then
      echo "$file: includes $target ($from may not see $to)"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' '*.inc' '*.S.in' |
         grep -v '^build/')

if [ "$failures" -gt 0 ]; then
  echo "FAIL: $failures include(s) break the layers"
  exit 1
fi
echo "ok: $checked includes keep to the layers"
