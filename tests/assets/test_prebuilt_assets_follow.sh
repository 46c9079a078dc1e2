#!/bin/bash
# A derived build (the sanitizers, the page, Windows) copies the generated
# assets of a native build: each one copied, and copied again when it alone
# changes, a picture as much as the music.
# Usage: test_prebuilt_assets_follow.sh PROJECT_ROOT
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
files=(DigitFont.tga LogoBitmap.tga TitleCardPicture.tga music.mp3 music-page.mp3)

mkdir "$work/prebuilt"
for file in "${files[@]}"; do echo "first $file" >"$work/prebuilt/$file"; done
cmake -S "$root" -B "$work/build" -DQS_PREBUILT_ASSETS="$work/prebuilt" -DQS_BUILD_DEMO=OFF -DQS_BUILD_TOOLS=OFF \
  -DQS_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
copy() { cmake --build "$work/build" --target generated_assets >"$work/build.log" 2>&1 || cat "$work/build.log"; }
copy
for file in "${files[@]}"; do
  cmp -s "$work/prebuilt/$file" "$work/build/assets/generated/$file" || fail "$file was not copied"
done

# Each file changed alone, later than the copies, is copied again.
for file in "${files[@]}"; do
  sleep 0.01
  echo "changed $file" >"$work/prebuilt/$file"
  touch -d '+2 seconds' "$work/prebuilt/$file"
  copy
  cmp -s "$work/prebuilt/$file" "$work/build/assets/generated/$file" || fail "a changed $file was not copied again"
done

[ "$failures" = 0 ] || exit 1
echo "ok: the ${#files[@]} prebuilt assets are copied, and each one again when it changes"
