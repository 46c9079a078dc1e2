# Installs the Debian packages that building, running and testing need,
# skipping those already present; apt-get update runs only when something is
# missing. Sourced by run.sh and test.sh.

QS_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libmp3lame-dev libmpg123-dev
             libx11-dev zlib1g-dev ffmpeg)
QS_TEST_PACKAGES=(googletest libgtest-dev xvfb xauth xdotool locales)
# The sound checks run a private PulseAudio server with a null sink (recorded
# with parec, or by tools/av_offset, which links libpulse).
QS_TEST_PACKAGES+=(pulseaudio pulseaudio-utils libpulse-dev)
# The browser build and its tests: Debian's emscripten (with the acorn its
# optimizer needs), Chromium, and Python for the page's server.
QS_WEB_PACKAGES=(emscripten node-acorn chromium python3)
# The web tests also take screenshots and look at them.
QS_WEB_TEST_PACKAGES=(imagemagick curl xvfb xauth)
# The other engines: Firefox ESR, and WebKitGTK's MiniBrowser with its
# WebDriver (WebKitWebDriver).
QS_WEB_TEST_PACKAGES+=(firefox-esr webkit2gtk-driver)
# The Windows program: Debian's mingw-w64 cross-compiler (POSIX threads) and
# Wine to run it (Python packs the release zip), with ImageMagick for the
# tests' screenshots.
QS_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 python3)
QS_WINDOWS_TEST_PACKAGES=(imagemagick xvfb xauth xdotool pulseaudio pulseaudio-utils ffmpeg)
# tools/audio_gap_check.sh loads the machine with headless Chromium; it
# installs it itself, as it is not needed by the tests.
QS_LOAD_PACKAGES=(chromium)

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
