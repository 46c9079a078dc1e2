#!/usr/bin/env bash
# Ten minutes of random key presses against a "win" run under a virtual X
# server (see harness/key_storm.sh). Usage: scripts/long-checks/key_storm_long.sh [SECONDS] [SEED]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cmake --build "$root/build/release" --target quicksilver >/dev/null
exec python3 "$root/harness/with_display.py" bash "$root/harness/key_storm.sh" "$root/build/release/quicksilver" \
  "${1:-600}" "${2:-$RANDOM}"
