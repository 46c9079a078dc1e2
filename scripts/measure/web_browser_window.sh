#!/usr/bin/env bash
# Opens the page in a browser window for scripts/measure/av_offset.py --launcher:
#
#   scripts/measure/web_browser_window.sh chromium|firefox URL REPORTS_DIR PROFILE_DIR
#
# URL is the page with report=1, served with its reports going to
# REPORTS_DIR (platform/web/serve.py --reports). Starts the browser in kiosk
# mode with a fresh profile in PROFILE_DIR, clicks the page's start screen
# (the viewer's gesture that lets sound start), waits until the page reports
# the show's clock, then makes the window 640x320 (the picture at twice its
# size, filling the window from its top-left corner), which is what
# av_offset.py waits for. A TERM signal ends the browser. The sound goes to
# the PulseAudio server of PULSE_SERVER.
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: scripts/measure/web_browser_window.sh chromium|firefox URL REPORTS_DIR PROFILE_DIR" >&2; exit 2; }
browser=$1 url=$2 reports=$3 profile=$4
rm -rf "$profile"
mkdir -p "$profile"
rm -f "$reports/clock.txt" "$reports/screen.txt"
case $browser in
  chromium)
    setsid chromium --no-sandbox --disable-gpu --no-first-run --user-data-dir="$profile" --window-position=0,0 --kiosk \
      "$url" >"$profile.log" 2>&1 &
    ;;
  firefox)
    # A profile that asks nothing, fetches nothing from elsewhere and lets
    # the page's sound start on the click.
    printf 'user_pref("%s", %s);\n' browser.shell.checkDefaultBrowser false \
      browser.startup.homepage_override.mstone '"ignore"' datareporting.policy.dataSubmissionEnabled false \
      toolkit.telemetry.reportingpolicy.firstRun false app.update.enabled false browser.startup.page 0 \
      browser.newtabpage.enabled false app.normandy.enabled false messaging-system.rsexperimentloader.enabled false \
      >"$profile/user.js"
    setsid firefox-esr --no-remote --profile "$profile" --kiosk "$url" >"$profile.log" 2>&1 &
    ;;
  *) echo "web_browser_window.sh: no browser '$browser' (chromium or firefox)" >&2; exit 2 ;;
esac
browser_pid=$!  # also its process group (setsid): ending the group ends all its processes
stop_browser() {
  kill -TERM -- "-$browser_pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 -- "-$browser_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$browser_pid" 2>/dev/null
}
give_up() {
  echo "web_browser_window.sh: $*; the browser's last lines:" >&2
  tail -5 "$profile.log" >&2
  stop_browser
  exit 1
}
trap 'stop_browser; exit 0' TERM INT

page_window() {  # the largest visible window of the page: its id, width and height
  local id
  for id in $(xdotool search --onlyvisible --name 'Quicksilver Hour' 2>/dev/null); do
    xdotool getwindowgeometry "$id" 2>/dev/null |
      awk -v id="$id" '/Geometry:/ { split($2, s, "x"); print s[1] * s[2], id, s[1], s[2] }'
  done | sort -n | tail -1 | cut -d' ' -f2-
}

waited=0
until [ -s "$reports/clock.txt" ] || grep -qx start "$reports/screen.txt" 2>/dev/null; do
  [ "$waited" -lt 600 ] || give_up "the page neither played nor waited to start"
  sleep 0.1
  waited=$((waited + 1))
done
read -r window width height <<<"$(page_window)"
[ -n "$window" ] || give_up "no window of the page"
if [ ! -s "$reports/clock.txt" ]; then
  sleep 0.5  # the window mapped and its start screen drawn, as a viewer sees it before clicking
  xdotool mousemove --window "$window" $((width / 2)) $((height / 3)) click 1
fi
waited=0
until [ -s "$reports/clock.txt" ]; do
  [ "$waited" -lt 300 ] || give_up "the click did not start the show"
  sleep 0.1
  waited=$((waited + 1))
done
xdotool windowmove "$window" 0 0 windowsize "$window" 640 320
wait "$browser_pid"
