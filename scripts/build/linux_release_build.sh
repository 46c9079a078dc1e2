#!/usr/bin/env bash
# Builds the portable Linux program of the release into build/linux-release:
# quicksilver with SDL2 and SDL2_mixer linked in statically, so that it runs
# without the SDL packages, on every x86-64 Linux with glibc 2.31 or later.
#
# The program and both libraries are compiled and linked inside a Debian 11
# root (scripts/build/debian11_root.py, made once under /var/cache/quicksilver and
# reused): its glibc is 2.31, so no symbol the program needs is newer, and the
# libmpg123.so.0 the release carries beside the program is Debian 11's, which
# needs no newer glibc either. The show's generated assets come from the
# native build of this machine, as every other download's do.
#
# Debian's own SDL2 links X11, Wayland, PulseAudio and ALSA directly and its
# SDL2_mixer links every codec (FluidSynth, modplug, Opus, ...), so neither can
# be carried along. This script builds both from Debian's source packages, of
# the versions the native build uses (those of libsdl2-dev and
# libsdl2-mixer-dev): SDL2 loads X11, Wayland, PulseAudio and ALSA with
# dlopen when it starts, whichever the machine has; SDL2_mixer keeps only MP3
# through libmpg123, as the native build plays it. libmpg123 has no static
# library in Debian, so the program needs libmpg123.so.0, which the release
# carries beside it (RUNPATH $ORIGIN/lib). The C++ runtime is linked
# statically; what remains needed is glibc.
#
# The sources are fetched once with apt-get, through apt state of this
# directory's own (the system's apt configuration is not touched; the
# archives are the ones this machine's apt sources name), and both libraries
# are built once into build/linux-deps/prefix.
# The licence texts of what the download carries go to build/linux-release/licenses,
# the carried library to build/linux-release/lib.
# Usage: scripts/build/linux_release_build.sh   (prints the path of the program, and
# writes it to build/linux-release/program-path.txt for scripts that run it
# beside others, whose output they share)
# QS_ROOT_CACHE names another folder for the Debian 11 root (also the release test's).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/build/deps.sh"
qs_install_packages "${QS_PACKAGES[@]}" "${QS_LINUX_RELEASE_PACKAGES[@]}" >&2
jobs=$(nproc)
# Making the root and entering it need root privileges (sudo otherwise); the
# build inside runs as the caller, so the build directories stay the caller's.
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
build_root=$("${sudo[@]}" python3 "$root/scripts/build/debian11_root.py" \
             "${QS_ROOT_CACHE:-/var/cache/quicksilver}/debian11-build" "${QS_DEBIAN11_BUILD_PACKAGES[@]}")

# in_build_root COMMAND...: runs a command inside the Debian 11 root, in this
# directory's tree seen at the same path there (so the build paths, and what
# -ffile-prefix-map takes out of them, are the same), in a mount namespace of
# its own that ends with it, with a clean environment.
in_build_root() {
  "${sudo[@]}" unshare -m sh -c 'r=$1 tree=$2 user=$3; shift 3
    mount --bind "$tree" "$r$tree" && mount -t proc proc "$r/proc" &&
    exec chroot --userspec="$user" "$r" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 \
      sh -c '"'"'cd "$0" && exec "$@"'"'"' "$PWD" "$@"' \
    in_build_root "$build_root" "$root" "$(id -u):$(id -g)" "$@"
}

# The empty folders that hold the tree's mount point in the root are made
# for this run and removed after it, so the shared root gathers none.
made=
mount_point=$build_root$root
while [ ! -e "$mount_point" ]; do made=$mount_point; mount_point=$(dirname "$mount_point"); done
if [ -n "$made" ]; then
  "${sudo[@]}" mkdir -p "$build_root$root"
  trap '"${sudo[@]}" find "$made" -depth -type d -empty -delete' EXIT
fi

deps="$root/build/linux-deps"
prefix="$deps/prefix"
sdl_version=$(dpkg-query -W -f='${Version}' libsdl2-dev)
mixer_version=$(dpkg-query -W -f='${Version}' libsdl2-mixer-dev)
stamp="libsdl2 $sdl_version, libsdl2-mixer $mixer_version, in Debian 11 with gcc $(in_build_root gcc -dumpfullversion)"

fetch_sources() {
  local apt="$deps/apt"
  rm -rf "$deps/src" "$apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
  python3 "$root/scripts/build/debian11_root.py" --source-list >"$apt/sources.list"
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
              -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" -qq update >&2
  (cd "$deps/src" && apt-get "${opts[@]}" -qq source --download-only \
    "libsdl2=$sdl_version" "libsdl2-mixer=$mixer_version" >&2)
  # apt-get has checked every file against the signed index; unpacking
  # applies Debian's patches.
  (cd "$deps/src" && dpkg-source -x --no-check libsdl2_*.dsc sdl2 >/dev/null &&
    dpkg-source -x --no-check libsdl2-mixer_*.dsc mixer >/dev/null)
}

build_libraries() {
  rm -rf "$deps/build-sdl2" "$deps/build-mixer" "$prefix"
  # No build path in the objects, so that a build elsewhere gives the same bytes.
  local common=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
                -DCMAKE_C_FLAGS="-ffile-prefix-map=$deps=.")
  # Debian 11 has no libdecor: Wayland windows get their frame from the desktop.
  in_build_root cmake -S "$deps/src/sdl2" -B "$deps/build-sdl2" "${common[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_RPATH=OFF \
    -DSDL_X11_SHARED=ON -DSDL_WAYLAND_SHARED=ON -DSDL_WAYLAND_LIBDECOR=OFF \
    -DSDL_PULSEAUDIO_SHARED=ON -DSDL_ALSA_SHARED=ON -DSDL_PIPEWIRE=OFF \
    -DSDL_JACK=OFF -DSDL_ESD=OFF -DSDL_ARTS=OFF -DSDL_NAS=OFF -DSDL_SNDIO=OFF \
    -DSDL_LIBSAMPLERATE=OFF -DSDL_KMSDRM=OFF -DSDL_IBUS=OFF -DSDL_HIDAPI_LIBUSB=OFF >/dev/null
  in_build_root cmake --build "$deps/build-sdl2" -j"$jobs" >&2
  in_build_root cmake --install "$deps/build-sdl2" >/dev/null
  in_build_root cmake -S "$deps/src/mixer" -B "$deps/build-mixer" "${common[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=OFF \
    -DSDL2MIXER_MP3_DRMP3=OFF -DSDL2MIXER_MP3_MPG123=ON -DSDL2MIXER_MP3_MPG123_SHARED=OFF >/dev/null
  in_build_root cmake --build "$deps/build-mixer" -j"$jobs" >&2
  in_build_root cmake --install "$deps/build-mixer" >/dev/null
  echo "$stamp" >"$prefix/built-from"
}

if [ "$(cat "$prefix/built-from" 2>/dev/null)" != "$stamp" ]; then
  [ -f "$deps/src/sdl2/debian/changelog" ] && [ -f "$deps/src/mixer/debian/changelog" ] &&
    head -1 "$deps/src/sdl2/debian/changelog" | grep -qF "($sdl_version)" &&
    head -1 "$deps/src/mixer/debian/changelog" | grep -qF "($mixer_version)" || fetch_sources
  build_libraries
fi

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j"$jobs" --target generated_assets >&2
dir="$root/build/linux-release"
# A build directory configured elsewhere than in this root is made anew.
[ "$(cat "$dir/built-in" 2>/dev/null)" = "$stamp" ] || rm -rf "$dir"
mkdir -p "$dir"
echo "$stamp" >"$dir/built-in"
rm -f "$dir/program-path.txt"
in_build_root cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQS_SDL_STATIC=ON -DCMAKE_PREFIX_PATH="$prefix" \
  -DQS_BUILD_TESTS=OFF -DQS_BUILD_TOOLS=OFF -DQS_PREBUILT_ASSETS="$root/build/release/assets/generated" \
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." -DCMAKE_C_FLAGS="-ffile-prefix-map=$root=." \
  -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc -s" \
  -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON -DCMAKE_INSTALL_RPATH='$ORIGIN/lib' >/dev/null
in_build_root cmake --build "$dir" -j"$jobs" --target quicksilver >&2
# The library the download carries (the root's, which the program was linked
# with) and the licences: SDL2 and SDL2_mixer (in the program), libmpg123
# (beside it, under the LGPL 2.1).
rm -rf "$dir/licenses" "$dir/lib"
mkdir -p "$dir/licenses" "$dir/lib"
cp "$(realpath "$build_root/usr/lib/x86_64-linux-gnu/libmpg123.so.0")" "$dir/lib/libmpg123.so.0"
cp "$deps/src/sdl2/LICENSE.txt" "$dir/licenses/SDL2.txt"
cp "$deps/src/mixer/LICENSE.txt" "$dir/licenses/SDL2_mixer.txt"
cp "$build_root/usr/share/doc/libmpg123-0/copyright" "$dir/licenses/mpg123.txt"
cp "$build_root/usr/share/common-licenses/LGPL-2.1" "$dir/licenses/LGPL-2.1.txt"
echo "$dir/quicksilver" >"$dir/program-path.txt"
echo "$dir/quicksilver"
