# Installs the Debian packages that building, running and testing need,
# skipping those already present; apt-get update runs only when something is
# missing. Sourced by run.sh and test.sh.

QS_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libmp3lame-dev libmpg123-dev
             libx11-dev zlib1g-dev ffmpeg)
# A window manager (openbox) lets the silent show's test minimise the demo;
# xprop (x11-utils) tells when it is in charge.
QS_TEST_PACKAGES=(googletest libgtest-dev xvfb xauth xdotool locales openbox x11-utils)
# The page server's test reads its listen queue with ss.
QS_TEST_PACKAGES+=(iproute2)
# ./test.sh compiles its native builds through a compiler cache kept on the machine.
QS_TEST_PACKAGES+=(ccache)
# The sound checks run a private PulseAudio server with a null sink (recorded
# with parec, or by tools/av_offset, which links libpulse).
QS_TEST_PACKAGES+=(pulseaudio pulseaudio-utils libpulse-dev)
# The browser build and its tests: Debian's emscripten (with the acorn its
# optimizer needs), Chromium, Python for the page's server, and ImageMagick
# for the page's icons and preview picture.
QS_WEB_PACKAGES=(emscripten node-acorn chromium python3 imagemagick)
# The web tests also take screenshots and look at them.
QS_WEB_TEST_PACKAGES=(imagemagick curl xvfb xauth)
# The other engines: Firefox ESR, and WebKitGTK's MiniBrowser with its
# WebDriver (WebKitWebDriver).
QS_WEB_TEST_PACKAGES+=(firefox-esr webkit2gtk-driver)
# The Windows programs: Debian's mingw-w64 cross-compilers (POSIX threads)
# for 64- and 32-bit x86 and Wine to run them (Python makes the icon and packs
# the release zip), with ImageMagick for the tests' screenshots. The 32-bit
# programs run in Wine's 32-bit half, a package of the i386 architecture
# (qs_install_i386_packages adds that architecture where it is missing).
QS_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 python3)
# A window manager (openbox) runs for the minimised-window check; xprop
# (x11-utils) tells when it is in charge.
QS_WINDOWS_TEST_PACKAGES=(imagemagick xvfb xauth xdotool pulseaudio pulseaudio-utils ffmpeg openbox x11-utils)
QS_WINDOWS_I386_TEST_PACKAGES=(wine32:i386)
# scripts/long-checks/audio_gap_check.py loads the machine with headless Chromium; it
# installs it itself, as it is not needed by the tests.
QS_LOAD_PACKAGES=(chromium)
# The release's portable Linux program (scripts/build/linux_release_build.sh): built
# in a Debian 11 root that debootstrap makes (scripts/build/debian11_root.py), from
# Debian's source packages of SDL2 and SDL2_mixer, which dpkg-source unpacks
# here. QS_DEBIAN11_BUILD_PACKAGES is what that root holds: the compiler,
# CMake, the headers of what SDL2 loads at run time, libmpg123 (linked and
# carried) and LAME (the music library that CMake's configuration finds).
QS_LINUX_RELEASE_PACKAGES=(debootstrap dpkg-dev)
QS_DEBIAN11_BUILD_PACKAGES=(build-essential cmake pkg-config libx11-dev libxext-dev libxcursor-dev libxi-dev
                            libxfixes-dev libxrandr-dev libxss-dev libwayland-dev libwayland-bin libxkbcommon-dev
                            libpulse-dev libasound2-dev libdbus-1-dev libudev-dev libegl-dev libgles-dev libgl-dev
                            libmpg123-dev libmp3lame-dev)
# The release's test: the Windows programs under Wine, the Linux program under
# Xvfb in a Debian 11 root holding only what a desktop has (made by
# debootstrap), its symbols read by objdump, and the page in Chromium.
QS_RELEASE_TEST_PACKAGES=(xvfb xauth xdotool imagemagick chromium python3 unzip pulseaudio pulseaudio-utils
                          debootstrap binutils)

qs_install_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# qs_install_i386_packages PACKAGE:i386...: as qs_install_packages, after
# adding the i386 architecture to dpkg when it is not there yet.
qs_install_i386_packages() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
  qs_install_packages "$@"
}
