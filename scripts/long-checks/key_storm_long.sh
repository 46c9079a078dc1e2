#!/usr/bin/env bash
# Ten minutes of random key presses against a "win" run under a virtual X
# server (see tests/e2e/key_storm.sh). Usage: tools/key_storm_long.sh [SECONDS] [SEED]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake --build "$root/build/release" --target quicksilver >/dev/null
exec python3 "$root/tests/support/with_display.py" bash "$root/tests/e2e/key_storm.sh" "$root/build/release/quicksilver" \
  "${1:-600}" "${2:-$RANDOM}"
