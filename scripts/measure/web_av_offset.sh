#!/usr/bin/env bash
# Measures how far the picture of the playing page is ahead of its sound, in
# a browser, by the calibrated method of scripts/measure/av_offset.py:
#
#   scripts/measure/web_av_offset.sh [--runs N] [--seconds S] [--keep DIR] chromium|firefox [PAGE_DIR]
#
# Serves PAGE_DIR (default build/web-page, scripts/build/web_build.sh) with
# platform/web/serve.py on a port it picks, then runs scripts/measure/av_offset.py
# --launcher on scripts/measure/web_browser_window.sh: in av_offset.py's own virtual X
# server and PulseAudio null sink, the browser opens the page (the build the
# page picks), is started by a click, and its 640x320 window is recorded with
# the show's info overlay on (keys e, i). Prints av_offset.py's figures
# (positive: the picture is ahead). Defaults: 1 run, 20 seconds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
usage="usage: scripts/measure/web_av_offset.sh [--runs N] [--seconds S] [--keep DIR] chromium|firefox [PAGE_DIR]"
options=() browser="" page="$root/build/web-page"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs|--seconds|--keep) options+=("$1" "${2:?$usage}"); shift 2 ;;
    -h|--help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) if [ -z "$browser" ]; then browser=$1; else page=$1; fi; shift ;;
  esac
done
case $browser in
  chromium|firefox) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
[ -f "$page/index.html" ] || { echo "web_av_offset.sh: no page in $page (scripts/build/web_build.sh builds it)" >&2; exit 1; }
work=$(mktemp -d)
server_pid=""
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/reports"
# Port 0: the server takes a free one and prints it; it is used once it answers.
python3 "$root/platform/web/serve.py" "$page" 0 --reports "$work/reports" >"$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|^Serving the show at http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "$work/server.log")
  [ -n "$port" ] && curl -sf -o /dev/null "http://127.0.0.1:$port/" && break
  port=""
  sleep 0.1
done
[ -n "$port" ] || { echo "web_av_offset.sh: the page's server did not answer: $(cat "$work/server.log")" >&2; exit 1; }
printf '#!/bin/sh\nexec "%s" %s "%s" "%s" "%s"\n' "$root/scripts/measure/web_browser_window.sh" "$browser" \
  "http://127.0.0.1:$port/?report=1" "$work/reports" "$work/profile" >"$work/$browser-page"
chmod +x "$work/$browser-page"
python3 "$root/scripts/measure/av_offset.py" --launcher "${options[@]}" "$work/$browser-page"
