#!/usr/bin/env bash
# The page's checks in Chromium against the native build, and as viewers meet
# it: tests/web/test_web.py, whose header lists them.
# Usage: test_web.sh PAGE_DIR RELEASE_BUILD_DIR
exec python3 "$(dirname "$0")/test_web.py" "$@"
