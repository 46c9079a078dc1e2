#!/usr/bin/env bash
# The longer reproducibility check: the release of this tree's commit built
# a second time from nothing, in a fresh clone elsewhere on the disk (its own
# build directories, sources fetched anew), and compared with this tree's
# dist/ file by file. The two must be the same, byte for byte.
# Usage: scripts/release/release_twice.sh   (status 0 when every file is the same)
# It takes a few minutes: every build of the release from scratch.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release_twice: the tree has uncommitted changes; commit them, so that both releases are of one commit" >&2
  exit 2
fi
commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

t0=$SECONDS
scripts/release/release.sh >/dev/null
echo "this tree's release (its builds brought up to date): $((SECONDS - t0)) s"
git clone -q --no-local "$root" "$work/tree"
git -C "$work/tree" checkout -q "$commit"
t0=$SECONDS
"$work/tree/scripts/release/release.sh" "$work/dist" >"$work/log.txt" 2>&1 ||
  { tail -20 "$work/log.txt"; echo "release_twice: the release from a fresh clone failed" >&2; exit 1; }
echo "release from a fresh clone of $commit in $work/tree: $((SECONDS - t0)) s"

status=0
for file in "$root"/dist/* "$work"/dist/*; do
  name=$(basename "$file")
  [ -f "$root/dist/$name" ] && [ -f "$work/dist/$name" ] || { echo "only in one release: $name"; status=1; }
done
for file in "$root"/dist/*; do
  name=$(basename "$file")
  [ -f "$work/dist/$name" ] || continue
  if cmp -s "$file" "$work/dist/$name"; then
    echo "same:    $name  $(sha256sum "$file" | cut -c1-16)…"
  else
    echo "differs: $name"
    status=1
  fi
done
count=$(ls "$root/dist" | wc -l)
[ "$status" = 0 ] && echo "the two releases are the same, byte for byte: all $count files" || echo "the two releases differ"
exit "$status"
