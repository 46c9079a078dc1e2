#!/bin/bash
# The layer check against small trees: each case writes one file with one
# include and says whether the check must pass.
set -u
check="$(cd "$(dirname "$0")" && pwd)/check_layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | include line | expected (pass/fail)
cases=(
  'show/Scene.cpp|#include "../core/Clock.h"|pass'
  'tools/tool.cpp|#include "driver/Frame.h"|pass'
  'driver/Main.cpp|#include "Platform.h"|pass'
  'tests/x/T.cpp|#include "platform/sdl/SdlPlatform.h"|pass'
  'core/Clock.cpp|#include "Clock.h"|pass'
  'core/Clock.cpp|#include "../show/Scenes.h"|fail'
  'show/Scene.cpp|#include "../effects/PostProcess.h"|fail'
  'effects/Chain.cpp|#include "../show/Scenes.h"|fail'
  'MirrorRaytracer/R.cpp|#include "../driver/Frame.h"|fail'
  'show/Scene.cpp|#include "Clock.h"|fail'
  'platform/sdl/SdlPlatform.cpp|#include "../../driver/Platform.h"|pass'
  'platform/sdl/SdlPlatform.cpp|#include "SdlPlatform.h"|pass'
  'platform/web/WebPlatform.cpp|#include "../../driver/PagePlatform.h"|pass'
  'platform/sdl/SdlPlatform.cpp|#include "../../core/Clock.h"|fail'
  'platform/sdl/SdlPlatform.cpp|#include "../../driver/Frame.h"|fail'
  'platform/web/WebPlatform.cpp|#include "../sdl/SdlPlatform.h"|fail'
  'driver/Main.cpp|#include "../platform/sdl/SdlPlatform.h"|fail'
  'tools/tool.cpp|#include "platform/sdl/SdlPlatform.h"|fail'
  'platform/sdl/SdlPlatform.cpp|#include <SDL.h>|pass'
  'platform/web/WebPlatform.cpp|#include <emscripten/emscripten.h>|pass'
  'tests/x/FakeSdl.h|#include <SDL.h>|pass'
  'MirrorRaytracer/R.cpp|#include <SDL.h>|fail'
  'driver/Main.cpp|#include <SDL2/SDL_mixer.h>|fail'
  'driver/WebMain.cpp|#include <emscripten.h>|fail'
  'platform/web/WebPlatform.cpp|#include <SDL.h>|fail'
  'core/Clock.cpp|#include <windows.h>|fail'
  'MirrorRaytracer/R.cpp|#if defined(__EMSCRIPTEN__)|fail'
  'MirrorRaytracer/R.h|#ifdef _WIN32|fail'
  'tests/x/T.cpp|#if __EMSCRIPTEN_PTHREADS__|fail'
  'platform/web/WebPlatform.cpp|#if defined(__EMSCRIPTEN_PTHREADS__)|pass'
  'core/Numeric.h|#if defined(__x86_64__)|pass'
  'core/SystemThread.cpp|#include <pthread.h>|pass'
  'platform/sdl/SdlPlatform.cpp|#include <pthread.h>|pass'
  'platform/win32/Win32Music.cpp|#include <pthread.h>|pass'
  'tests/x/no_threads.c|#include <pthread.h>|pass'
  'MirrorRaytracer/Thread.cpp|#include <pthread.h>|fail'
  'core/Clock.cpp|#include <pthread.h>|fail'
  'driver/Main.cpp|#include <pthread.h>|fail'
  'tools/tool.cpp|#include  <pthread.h>|fail'
)
headers=(core/Clock.h show/Scenes.h effects/PostProcess.h driver/Frame.h driver/Platform.h driver/PagePlatform.h
         platform/sdl/SdlPlatform.h)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree"
  for h in "${headers[@]}"; do
    mkdir -p "$tree/$(dirname "$h")"
    echo "#pragma once" >"$tree/$h"
  done
  mkdir -p "$tree/$(dirname "$file")"
  echo "$line" >"$tree/$file"
  git -C "$tree" init -q
  if bash "$check" "$tree" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file with '$line': expected $expected, got $got"
    cat "$work/out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "ok: ${#cases[@]} cases"
