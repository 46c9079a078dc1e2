#!/usr/bin/env bash
# The release's downloads, packed from finished builds and tried as a user
# would meet them:
#
#   tests/release/test_release.sh WIN64_BUILD WIN32_BUILD LINUX_BUILD PAGE_DIR NATIVE_BUILD
#
# (tools/windows_build.sh x86_64 and i686, tools/linux_release_build.sh,
# tools/web_build.sh; NATIVE_BUILD holds render_frames and match_recording of
# the native release build). The checks:
#   1. packing: tools/pack_release.py packs the release twice, the second
#      time from copies of the builds with other file times and permissions,
#      the page's icons and preview drawn again (tools/page_pictures.sh) from
#      inputs with other file times, and under another umask: the two are the
#      same, byte for byte; the archives' layout, times, owners, modes,
#      READMEs and SHA256SUMS are checked (check_archives.py) and
#      `sha256sum -c` accepts them;
#   2. each Windows zip, unpacked in a fresh folder: its quicksilver.exe under
#      Wine (32-bit Wine for x86) opens a window that carries the program's
#      own icon, large and small (_NET_WM_ICON, pixel for pixel the icon
#      resource's images: window_icon.py), and makes a dump run that,
#      switched to the raytraced picture (keys e, r), writes frames byte for
#      byte as native render_frames --stage render; Escape ends it with
#      status 0;
#   3. the Linux tarball: objdump -T finds no symbol of a glibc newer than
#      2.31 in the program or in the library it carries; unpacked inside a
#      Debian 11 root (glibc 2.31) that holds nothing but a minimal system
#      and what a desktop has for the program: libx11-6, libxext6, libpulse0,
#      libgl1, libglx-mesa0 and libgl1-mesa-dri (X11, PulseAudio, OpenGL
#      through Mesa) and what they depend on (no development package, so no
#      header and no .so link of one, no SDL, and no system libmpg123), run
#      there with an empty environment but for the display and the sound
#      server: a "win" run opens its window (lit screenshot) and plays the
#      song into a private PulseAudio server (recorded, matched with
#      match_recording); the libraries it loaded are listed, libmpg123 being
#      the one it carries; Escape ends it with status 0; a dump run from
#      another folder writes frames as native render_frames (the root is
#      made once, tools/debian11_root.py, under /var/cache/quicksilver or
#      QS_ROOT_CACHE, and never written: the check's folder is its /home);
#   4. the page zip, unpacked and served by a plain static server
#      (python3 -m http.server, no special headers), loads in headless
#      Chromium and shows its start screen ready for the viewer, without an
#      error.
# Every check runs; the status is 1 when any failed. QS_RELEASE_KEEP=DIR
# keeps the checks' files (screenshots, frames, recordings).
set -u
if [ -z "${QS_RELEASE_TEST_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is not installed" >&2; exit 1; }
  exec env QS_RELEASE_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
[ $# -eq 5 ] || { echo "usage: tests/release/test_release.sh WIN64_BUILD WIN32_BUILD LINUX_BUILD PAGE_DIR NATIVE_BUILD" >&2; exit 2; }
win64=$(cd "$1" && pwd) || exit 2
win32=$(cd "$2" && pwd) || exit 2
linux=$(cd "$3" && pwd) || exit 2
page=$(cd "$4" && pwd) || exit 2
native=$(cd "$5" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/../e2e/lib.sh"
source "$here/../windows/wine.sh"
unset SDL_AUDIODRIVER  # lib.sh's dummy driver: the Linux check plays through a sound server
started=$SECONDS

for tool in "$native/render_frames" "$native/match_recording"; do
  [ -x "$tool" ] || fail "$tool is missing"
done
music=$native/assets/generated/music.mp3
[ -f "$music" ] || fail "$music is missing"
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

enter_work_directory
wine_started=
trap '[ -n "$wine_started" ] && stop_wine; stop_pulse; cd /; rm -rf "$work"' EXIT
dist=$work/dist

failed=()
run_check() {
  local name=$1 t0=$SECONDS
  mkdir -p "$work/$name"
  echo "--- $name"
  if (cd "$work/$name" && "$name"); then
    echo "ok: $name ($((SECONDS - t0)) s)"
  else
    echo "FAILED: $name ($((SECONDS - t0)) s)"
    failed+=("$name")
  fi
  if [ -n "${QS_RELEASE_KEEP:-}" ]; then
    mkdir -p "$QS_RELEASE_KEEP" && cp -r "$work/$name" "$QS_RELEASE_KEEP/"
  fi
}

pack() {  # pack OUT [pack_release.py options]: the release from the given builds
  local out=$1
  shift
  python3 "$root/tools/pack_release.py" --out "$out" "$@" >/dev/null
}

packing() {
  pack "$dist" --windows-x64 "$win64" --windows-x86 "$win32" --linux "$linux" --page "$page" ||
    fail "pack_release.py failed"
  # The same builds once more, as copies with new times and owner-only
  # permissions, packed under another umask and with the version and the
  # time given instead of read.
  mkdir copies
  local name
  for name in win64 win32 linux page; do
    cp -r "${!name}" "copies/$name"
    find "copies/$name" -exec touch -d '2001-02-03 04:05:06' {} +
    chmod -R go-rwx "copies/$name"
  done
  # The page's pictures drawn once more, from copies of their inputs with
  # other file times: ImageMagick must write them as web_build.sh did.
  mkdir pictures
  cp "$native/assets/generated/TitleCardPicture.tga" pictures/card.tga
  touch -d '2001-02-03 04:05:06' pictures/card.tga
  "$root/tools/page_pictures.sh" "$native/render_frames" pictures/card.tga copies/page ||
    fail "tools/page_pictures.sh failed"
  (umask 077 && pack again --windows-x64 copies/win64 --windows-x86 copies/win32 --linux copies/linux \
    --page copies/page --version "$version" --epoch "$epoch") || fail "pack_release.py failed on the copies"
  local file same=0
  for file in "$dist"/*; do
    cmp "$file" "again/$(basename "$file")" || fail "$(basename "$file") differs between two packings$(
      for name in icon-32.png icon-180.png icon-192.png icon-512.png favicon.ico preview.png; do
        cmp -s "$page/$name" "copies/page/$name" || printf '; %s drawn again differs' "$name"
      done)"
    same=$((same + 1))
  done
  [ "$same" = 5 ] || fail "$same files packed instead of 5"
  echo "packed twice: the same $same files, byte for byte"
  ls -l "$dist" | awk 'NR > 1 { print "  " $5 "  " $9 }'
  python3 "$here/check_archives.py" "$dist" "$version" "$epoch" "$page" || return 1
  (cd "$dist" && sha256sum -c --quiet SHA256SUMS) || fail "sha256sum -c rejects SHA256SUMS"
  echo "sha256sum -c SHA256SUMS: all OK"
}

# dump_run DIR PROGRAM...: starts a dump run in DIR, switches it to the
# raytraced picture after its first frame, ends it with Escape after frame
# 90 and checks its status (0). With WHILE_RUNNING naming a function, that
# function checks the running window after the first frame.
dump_run() {
  local dir=$1
  shift
  (cd "$dir" && "$@" >stdout.txt 2>stderr.txt) &
  local pid=$!
  wait_for 60 test -f "$dir/framedump_000000.tga" || { kill "$pid"; fail "no frame was written; $(cat "$dir"/std*.txt)"; }
  if [ -n "${WHILE_RUNNING:-}" ]; then
    "$WHILE_RUNNING" || { kill "$pid"; fail "the check of the running window failed"; }
  fi
  press_key e r || { kill "$pid"; fail "cannot send keys to the window"; }
  wait_for 60 test -f "$dir/framedump_000090.tga" || { kill "$pid"; fail "frame 90 was never written"; }
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; $(cat "$dir"/std*.txt)"
}

windows_zip() {
  local arch=$1 wine=$2 top=quicksilver-$version-windows-$1
  unzip -q "$dist/$top.zip" || fail "unzip failed"
  [ -f "$top/quicksilver.exe" ] || fail "no $top/quicksilver.exe"
  WHILE_RUNNING=window_icon dump_run "$top" "$wine" ./quicksilver.exe dump
  (cd "$top" && compare_dump 40)
}

# The running window's icons, as Wine gives them to X11, are the program's own.
window_icon() {
  local id
  id=$(window_id '^(Demo|[0-9]+ cores  FPS: )') || { echo "no window of the program"; return 1; }
  python3 "$here/window_icon.py" "$top/quicksilver.exe" "$id"
}

windows_x64() { windows_zip x64 "$WINE"; }

windows_x86() {
  # Debian's wine package adds the loader that runs 32-bit programs beside wine64.
  local wine32
  wine32=$(command -v wine || { [ -x "$(dirname "$WINE")/wine" ] && echo "$(dirname "$WINE")/wine"; }) ||
    fail "no Wine for 32-bit programs (Debian: dpkg --add-architecture i386; apt-get install wine32:i386)"
  windows_zip x86 "$wine32"
}

# A PulseAudio server of this test with a null sink (the Windows programs
# need an audio device even for a dump); in_root shows its directory to the
# program in the Debian 11 root as /home/pulse.
start_pulse() {
  local dir=$work/pulse
  mkdir -p "$dir"
  printf 'load-module module-null-sink sink_name=qs_null\n%s\nset-default-sink qs_null\n' \
    "load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1" >"$work/root.pa"
  HOME=$work XDG_RUNTIME_DIR=$work pulseaudio -n -F "$work/root.pa" --daemonize=no --exit-idle-time=-1 \
    --log-target="file:$work/pulse.log" &
  pulse_pid=$!
  export PULSE_SERVER=unix:$dir/native
  wait_for 10 pactl info || fail "the PulseAudio server did not start: $(cat "$work/pulse.log")"
}

stop_pulse() {
  [ -n "${pulse_pid:-}" ] || return 0
  kill "$pulse_pid" 2>/dev/null
  wait "$pulse_pid" 2>/dev/null
  pulse_pid=
}

# in_root DIR PROGRAM ARGS...: runs a program of the Debian 11 root in a
# mount namespace of its own (the root's /proc, /sys, /dev, this check's
# folder home/ as its /home and the sound server's folder as /home/pulse
# mounted there, gone with it; the root itself, shared by every run, is not
# written), with DIR of the root as its working directory and no environment
# but the display, its cookie and the sound server. The process becomes the
# program (exec all the way), so its pid is the caller's $!.
in_root() {
  local dir=$1
  shift
  exec env -i DISPLAY="$DISPLAY" XAUTHORITY=/home/Xauthority PULSE_SERVER=unix:/home/pulse/native HOME=/home/user \
    unshare -m sh -c 'r=$1 home=$2 pulse=$3 wd=$4; shift 4; mount -t proc proc "$r/proc" && mount --rbind /sys "$r/sys" &&
      mount --rbind /dev "$r/dev" && mount --bind "$home" "$r/home" && mount --bind "$pulse" "$r/home/pulse" &&
      exec unshare --root="$r" --wd="$wd" "$@"' in_root "$runtime" "$home" "$work/pulse" "$dir" "$@"
}

# newest_glibc FILE: the newest GLIBC_ version among the symbols FILE needs.
newest_glibc() {
  objdump -T "$1" | grep -oE 'GLIBC_[0-9]+\.[0-9]+(\.[0-9]+)?' | sed 's/GLIBC_//' | sort -uV | tail -1
}

# What the Debian 11 root for the Linux program holds beside a minimal system:
# what a desktop has for it (X11, PulseAudio's client library, Mesa's OpenGL).
desktop_packages=(libx11-6 libxext6 libpulse0 libgl1 libglx-mesa0 libgl1-mesa-dri)

linux_tarball() {
  local top=quicksilver-$version-linux-x86_64 file newest
  home=$PWD/home
  mkdir -p "$home/user/frames" "$home/pulse"
  tar -xzf "$dist/$top.tar.gz" -C "$home/user" || fail "tar failed"
  for file in "$home/user/$top/quicksilver" "$home/user/$top/lib/libmpg123.so.0"; do
    newest=$(newest_glibc "$file")
    [ -n "$newest" ] || fail "objdump -T found no glibc symbol in ${file#"$home"/user/}"
    echo "${file#"$home"/user/}: newest glibc symbol version $newest"
    [ "$(printf '%s\n' "$newest" 2.31 | sort -V | tail -1)" = 2.31 ] ||
      fail "${file#"$home"/user/} needs glibc $newest, newer than Debian 11's 2.31: $(objdump -T "$file" | grep "GLIBC_$newest")"
  done
  runtime=$(python3 "$root/tools/debian11_root.py" "${QS_ROOT_CACHE:-/var/cache/quicksilver}/debian11-desktop" \
            "${desktop_packages[@]}") || fail "the Debian 11 root could not be made"
  echo "Debian 11 root: $(du -sh "$runtime" | cut -f1), $(chroot "$runtime" dpkg-query -W | wc -l) packages," \
    "glibc $(chroot "$runtime" dpkg-query -W -f='${Version}' libc6)"
  cp "${XAUTHORITY:-/dev/null}" "$home/Xauthority" 2>/dev/null || : >"$home/Xauthority"
  local dev
  dev=$(find "$runtime" \( -name '*.h' -o -name '*.a' -o -name '*.pc' -o -name 'libSDL2*' -o -name 'libmpg123*' \) \
        -not -path "$runtime/home/*" | head -3)
  [ -z "$dev" ] || fail "the Debian 11 root holds development or SDL files: $dev"
  dev=$(chroot "$runtime" dpkg-query -W -f='${Package}\n' | grep -E -- '-dev$')
  [ -z "$dev" ] || fail "the Debian 11 root holds development packages: $dev"

  in_root "/home/user/$top" ./quicksilver win >win.txt 2>&1 &
  local pid=$!
  wait_for 30 window_title_matches '^[0-9]+ cores  FPS: ' || { kill "$pid"; fail "the FPS title never appeared; $(cat win.txt)"; }
  local id X Y WIDTH HEIGHT
  id=$(window_id 'cores  FPS: ')
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "window: $(xdotool getwindowname "$id"), ${WIDTH}x${HEIGHT}"
  import -window root -crop "640x320+$X+$Y" +repage window.png
  local lit
  lit=$(convert window.png -colorspace Gray -format '%[fx:mean]' info:)
  echo "window screenshot: mean brightness $lit"
  sleep 1.5  # the music starts a second after the window
  timeout 6 parec -d qs_null.monitor --format=s16le --rate=44100 --channels=2 --raw sink.raw
  local maps
  maps=$(grep -oE '/[^ ]+\.so[.0-9]*$' "/proc/$pid/maps" | sort -u)
  echo "libraries loaded: $(echo "$maps" | sed 's|.*/||' | tr '\n' ' ')"
  press_key Escape
  wait_exit "$pid" 30
  [ "$EXIT_STATUS" = 0 ] || fail "win: exit status $EXIT_STATUS; $(cat win.txt)"
  awk -v b="$lit" 'BEGIN { exit !(b > 0.02) }' || fail "the window is dark"
  # The paths as seen from outside the root: the carried file, under it.
  echo "$maps" | grep -qE "/home/user/$top/lib/libmpg123\.so\.0\$" || fail "the carried libmpg123 was not loaded"
  echo "$maps" | grep -q '/libX11\.so\.6' || fail "libX11 was not loaded"
  echo "$maps" | grep -q '/libpulse' || fail "libpulse was not loaded"
  "$native/match_recording" --min-seconds 5 --allow-gaps "$music" sink.raw || fail "the recorded sound is not the song"

  dump_run "$home/user/frames" in_root /home/user/frames "/home/user/$top/quicksilver" dump
  (cd "$home/user/frames" && compare_dump 40)
}

web_zip() {
  local top=quicksilver-$version-web
  unzip -q "$dist/$top.zip" || fail "unzip failed"
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$top" >server.log 2>&1 &
  local server=$! port=
  for _ in $(seq 50); do
    port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' server.log)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { kill "$server"; fail "the static server did not start: $(cat server.log)"; }
  python3 "$here/page_start_screen.py" "http://127.0.0.1:$port/" 120 start.png "$PWD/profile"
  local status=$?
  kill "$server"
  wait "$server" 2>/dev/null
  [ "$status" = 0 ] || fail "the page did not show its start screen"
}

run_check packing
if [ -f "$dist/SHA256SUMS" ]; then
  start_pulse
  start_wine_prefix "$work/prefix" && wine_started=1
  run_check windows_x64
  run_check windows_x86
  stop_wine
  run_check linux_tarball
  stop_pulse
  run_check web_zip
fi
echo "release checks took $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all release checks passed"
