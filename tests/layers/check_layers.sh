#!/bin/bash
# Fails when a source file includes a header of a higher layer, or one that
# the layer may not see, or knows of a platform outside the platform's own
# backend. The layers, bottom to top:
#
#   assets          generated pictures and music, and the tools that make them
#   core            clock values, controls, frame images, numeric, random
#   MirrorRaytracer the raytracer
#   show | effects  the scenes and the post-processing chain, side by side:
#                   neither includes the other
#   driver          start-up, the frame step, the key table, the live run and
#                   the platform interface (Platform.h, PagePlatform.h)
#   tools           offline tools and benchmarks
#
# The backends stand at the edge, one folder each under platform/: a backend
# includes the files of its own folder and the driver's interface headers,
# nothing else of ours, and nothing but tests includes a backend's files.
# Only a backend includes its system's headers (<SDL...>, <emscripten...>,
# <windows.h>...), besides the tests' stand-ins for them. The threads' header
# <pthread.h> belongs to every backend and to the one module of ours that
# makes the show's threads (core/SystemThread.cpp), nothing else. Only a backend
# tests the platform macros (__EMSCRIPTEN__, _WIN32, ...); build files may.
# Otherwise tests/ may include anything. A quoted include must name a
# file of the tree, either beside the including file or from the project
# root, so that this check can see which layer it belongs to.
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

# The layer of a path relative to the root: its top folder, or for a backend
# platform/<name>.
layer_of() {
  case "$1" in
    platform/*/*) local rest=${1#platform/}; echo "platform/${rest%%/*}" ;;
    *) echo "${1%%/*}" ;;
  esac
}

is_backend() { [[ "$1" == platform/* ]]; }

# The headers of the platform interface, which the backends implement.
is_interface() { [ "$1" = driver/Platform.h ] || [ "$1" = driver/PagePlatform.h ]; }

# Whether a file of layer "from" may include the header "target" of layer "to".
may_include() {
  local from=$1 to=$2 target=$3
  [ "$from" = "$to" ] && return 0
  [ "$from" = tests ] && return 0
  is_backend "$to" && return 1
  if is_backend "$from"; then
    is_interface "$target"
    return
  fi
  local a b
  a=$(rank "$from")
  b=$(rank "$to")
  [ "$a" -ge 0 ] && [ "$b" -ge 0 ] && [ "$b" -lt "$a" ]
}

# The backend that owns a system header included with angle brackets, if any.
system_of() {
  case "$1" in
    SDL* | SDL2/*) echo platform/sdl ;;
    emscripten*) echo platform/web ;;
    windows.h | mmsystem.h | mmreg.h | msacm.h | winuser.h | mmdeviceapi.h | audioclient.h) echo platform/win32 ;;
    pthread.h) echo threads ;;
  esac
}

# Whether the file (of layer from) may include a system header of owner.
may_include_system() {
  local file=$1 from=$2 owner=$3
  [ "$from" = tests ] && return 0
  if [ "$owner" = threads ]; then
    is_backend "$from" || [ "$file" = "$threads_module" ]
    return
  fi
  [ "$owner" = "$from" ]
}

threads_module=core/SystemThread.cpp

platform_macros='__EMSCRIPTEN[A-Z_]*__|\b_WIN32\b|\b_WIN64\b|__MINGW[0-9]*__|\b_MSC_VER\b|__linux__|__APPLE__|__ANDROID__'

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
  while IFS= read -r included; do
    owner=$(system_of "$included")
    if [ -n "$owner" ] && ! may_include_system "$file" "$from" "$owner"; then
      if [ "$owner" = threads ]; then
        echo "$file: includes <$included>, which only a backend and $threads_module may"
      else
        echo "$file: includes <$included>, which only $owner may"
      fi
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file")
  if ! is_backend "$from"; then
    while IFS= read -r hit; do
      echo "$file:$hit: a platform macro outside platform/"
      failures=$((failures + 1))
    done < <(grep -n -E "$platform_macros" "$file")
  fi
done < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' '*.inc' '*.S.in' |
         grep -v '^build/')

if [ "$failures" -gt 0 ]; then
  echo "FAIL: $failures include(s) or macro(s) break the layers"
  exit 1
fi
echo "ok: $checked includes keep to the layers; no platform outside its backend"
