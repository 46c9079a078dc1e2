#!/usr/bin/env bash
# The page in Chromium, Firefox ESR and WebKit against the native build, and
# its picture against its sound: tests/web/test_engines.py, whose header
# lists the checks.
# Usage: test_engines.sh [--whole-show] PAGE_DIR RELEASE_BUILD_DIR
exec python3 "$(dirname "$0")/test_engines.py" "$@"
