# sanitizer_build KIND TARGET...: configures build/KIND-tools (KIND address or
# thread) with the tools on, builds the targets and prints the build directory.
# Reuses the release build's generated assets when they exist.
sanitizer_build() {
  local kind=$1; shift
  local build="$root/build/$kind-tools" assets=()
  [ -f "$root/build/release/assets/generated/music.mp3" ] &&
    assets=(-DQS_PREBUILT_ASSETS="$root/build/release/assets/generated")
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_SANITIZE="$kind" -DQS_BUILD_DEMO=OFF \
    -DQS_BUILD_TESTS=OFF -DQS_BUILD_TOOLS=ON "${assets[@]}" >&2
  cmake --build "$build" -j"$(nproc)" --target "$@" >&2
  echo "$build"
}
