# sanitizer_build KIND TARGET...: configures build/KIND-tools (KIND address or
# thread) with the tools on, builds the targets and prints the build directory.
# The assets come from the release build (made there first if need be), so
# the generators do not run under the sanitizer.
sanitizer_build() {
  local kind=$1; shift
  local build="$root/build/$kind-tools"
  local assets="$root/build/release/assets/generated"
  if [ ! -f "$assets/music.mp3" ]; then
    cmake --preset release -S "$root" >&2
    cmake --build "$root/build/release" -j"$(nproc)" --target generated_assets >&2
  fi
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_SANITIZE="$kind" -DQS_BUILD_DEMO=OFF \
    -DQS_BUILD_TESTS=OFF -DQS_BUILD_TOOLS=ON -DQS_PREBUILT_ASSETS="$assets" >&2
  cmake --build "$build" -j"$(nproc)" --target "$@" >&2
  echo "$build"
}
