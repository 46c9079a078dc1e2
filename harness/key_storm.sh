# The key storm: drives a "win" run with random presses of every key of the
# key table except Escape (e, r, i, f, arrows, 0, Space, Page Up/Down), in
# bursts, with rapid seeks back across scene boundaries and pause/seek mixes,
# then Escape. It checks that frames keep coming (the FPS title keeps
# changing), that nothing crashes or hangs, and that the exit status is 0.
#
# key_storm.sh EXE SECONDS SEED
# The storm tracks edit mode, pause and an estimate of the music position
# itself, and seeks back whenever the show would come near its end, so the run
# ends only by the final Escape.
set -u
exe=$1
seconds=$2
RANDOM=$3
source "$(dirname "$0")/lib.sh"
enter_work_directory

"$exe" win >stdout.txt 2>stderr.txt &
pid=$!
wait_for 15 window_title_matches 'cores  FPS: ' || fail "the FPS title never appeared"
id=$(window_id 'cores  FPS: ')
xdotool windowfocus "$id"

keys=(e r i f Up Down Left Right 0 space Next Prior)  # Next = Page Down, Prior = Page Up
edit=0 paused=0 position=3 presses=0 titles=0
last_title=$(xdotool getwindowname "$id")
start=$SECONDS previous=$SECONDS

burst() {
  local burst=() k n
  for ((n = 0; n < 40; n++)); do
    k=${keys[RANDOM % ${#keys[@]}]}
    # Edit mode on most of the time: e is drawn rarely, and again at once.
    if [ "$k" = e ] && [ $((RANDOM % 4)) != 0 ]; then continue; fi
    # Page Up only while the estimated position leaves room before the end.
    if [ "$k" = Prior ] && [ "$position" -gt 120 ]; then k=Next; fi
    case $k in
      e) edit=$((1 - edit)) ;;
      space) [ $edit = 1 ] && paused=$((1 - paused)) ;;
      Next) [ $edit = 1 ] && position=$((position > 5 ? position - 5 : 0)) ;;
      Prior) [ $edit = 1 ] && position=$((position + 5)) ;;
    esac
    burst+=("$k")
  done
  # Rapid seeks back across scene boundaries (8.7 s per pattern).
  if [ $((RANDOM % 3)) = 0 ] && [ $edit = 1 ]; then
    burst+=(Next Next Next Next)
    position=$((position > 20 ? position - 20 : 0))
  fi
  xdotool key --delay 2 "${burst[@]}"
  presses=$((presses + ${#burst[@]}))
}

while [ $((SECONDS - start)) -lt "$seconds" ]; do
  kill -0 "$pid" 2>/dev/null || fail "the demo ended during the storm; stderr: $(cat stderr.txt)"
  burst
  [ $paused = 0 ] && position=$((position + SECONDS - previous))
  previous=$SECONDS
  # Never near the end of the show: bring the position back (leaving edit
  # mode on and the music playing).
  if [ "$position" -gt 130 ]; then
    [ $edit = 0 ] && { xdotool key e; edit=1; }
    xdotool key --delay 2 Next Next Next Next Next Next Next Next Next Next Next Next Next Next Next Next Next Next Next Next
    position=$((position > 100 ? position - 100 : 0))
  fi
  title=$(xdotool getwindowname "$id" 2>/dev/null) || fail "the window is gone"
  if [ "$title" != "$last_title" ]; then titles=$((titles + 1)); last_title=$title; fi
done

# Frames still come: the title changes again within a few seconds.
wait_for 10 bash -c "[ \"\$(xdotool getwindowname $id)\" != \"$last_title\" ]" ||
  fail "the frame rate title stopped changing (hang?)"
xdotool key Escape
wait_exit "$pid" 15
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS; stderr: $(cat stderr.txt)"
[ "$titles" -gt 0 ] || fail "the title never changed during the storm"
echo "ok: $presses key presses in $((SECONDS - start)) s, the title changed $titles times, exit status 0"
