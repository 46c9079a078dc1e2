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
  'driver/Main.cpp|#include "../platform/Platform.h"|pass'
  'tests/x/T.cpp|#include "platform/Platform.h"|pass'
  'core/Clock.cpp|#include "Clock.h"|pass'
  'core/Clock.cpp|#include "../show/Scenes.h"|fail'
  'show/Scene.cpp|#include "../effects/PostProcess.h"|fail'
  'effects/Chain.cpp|#include "../show/Scenes.h"|fail'
  'MirrorRaytracer/R.cpp|#include "../driver/Frame.h"|fail'
  'platform/Platform.cpp|#include "../core/Clock.h"|fail'
  'tools/tool.cpp|#include "platform/Platform.h"|fail'
  'show/Scene.cpp|#include "Clock.h"|fail'
  'web/WebPlatform.cpp|#include "../platform/Platform.h"|pass'
  'driver/WebMain.cpp|#include "../web/Web.h"|pass'
  'web/WebPlatform.cpp|#include "../core/Clock.h"|fail'
  'web/WebPlatform.cpp|#include "../platform/Other.h"|fail'
  'tools/tool.cpp|#include "web/Web.h"|fail'
)
headers=(core/Clock.h show/Scenes.h effects/PostProcess.h driver/Frame.h platform/Platform.h platform/Other.h web/Web.h)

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
