# Start-up failures a person can meet: each prints its exact line on standard
# output and plain words on standard error, writes no frame file, plays no
# sound and ends at once with status 1. The sound goes through SDL's disk
# driver into a file, so "no sound" is a file without a sample that is not
# silence.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../harness/lib.sh"
enter_work_directory

no_display_words="No screen was found to show the picture on. Start the show from a desktop session on this computer's screen, then start it again."
no_sound_words='No sound output was found. Connect or switch on a sound device, then start the show again.'

# expect_start_failure NAME MODE LINE_PREFIX WORDS ENV...: runs the demo in MODE
# under env ENV... (inside the command in the array wrap, if any) and checks
# what it left.
wrap=()
failures=0
expect_start_failure() {
  local name=$1 mode=$2 prefix=$3 words=$4 problem=''
  shift 4
  mkdir "$name" && cd "$name" || fail "$name: no directory"
  env "$@" SDL_DISKAUDIOFILE="$PWD/sound.raw" "${wrap[@]}" "$exe" "$mode" >stdout.txt 2>stderr.txt &
  wait_exit $! 10
  if [ "$EXIT_STATUS" != 1 ]; then problem="exit status $EXIT_STATUS"
  elif [ "$(wc -l <stdout.txt)" != 1 ]; then problem="not one line on standard output"
  elif ! grep -q "^$prefix." stdout.txt; then problem="unexpected line"
  elif ! grep -qxF "$words" stderr.txt; then problem="no plain words on standard error"
  elif ls framedump_* >/dev/null 2>&1; then problem="frame files were written"
  elif [ -s sound.raw ] && [ -n "$(tr -d '\0' <sound.raw | head -c 1)" ]; then problem="a sound was played"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: $name: $problem; $(cat stdout.txt stderr.txt)" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: $(cat stdout.txt)"
  fi
  cd ..
}

expect_start_failure bad_video_driver win 'SDL could not initialize! SDL_Error: ' \
  'The picture or the sound could not be started. Start the show from a desktop session with a sound device switched on, then start it again.' \
  SDL_VIDEODRIVER=no_such_driver
# No display: SDL would draw off screen unseen; the demo refuses, in every mode.
for mode in win dump full; do
  expect_start_failure "no_display_$mode" "$mode" 'Window could not be created! SDL_Error: no display could be opened' \
    "$no_display_words" -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=disk
done
# No sound device: ALSA finds no such output.
expect_start_failure no_sound_device win 'SDL_mixer could not initialize! Mix_Error: ' "$no_sound_words" \
  SDL_AUDIODRIVER=alsa AUDIODEV=qs_no_such_device
# No OpenGL: a display without GLX.
wrap=(python3 "$here/../../harness/with_display.py" --server-args '-extension GLX')
expect_start_failure no_opengl win 'Renderer could not be created! SDL_Error: ' \
  "The graphics driver offers no accelerated drawing (OpenGL) for the show's window. Install or update the computer's graphics driver, then start the show again." \
  SDL_AUDIODRIVER=disk
[ "$failures" = 0 ] || fail "$failures of the start-up failures above"
