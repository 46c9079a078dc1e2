# Wine for the Windows tests: one fresh prefix per run, quiet, in the test's
# own directory, and the programs started through it. Debian's wine64 package
# puts its launcher in /usr/lib/wine; the wine package adds /usr/bin/wine.
# wine_program and wineserver_program are the one place that finds them
# (run.sh and tests/platform/win32/run_contract.py ask them too).

wine_program() {
  command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; }
}

wineserver_program() {
  command -v wineserver || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; }
}

# start_wine_prefix DIR: creates the prefix (Wine's first start, 12 to 15 s)
# and waits until its services have settled. With QS_WINE_PREFIX_CACHE naming
# a directory, the first fresh prefix is also kept there and later ones are
# copies of it, made before any check has touched it.
start_wine_prefix() {
  WINE=$(wine_program) || fail "Wine is not installed (Debian: apt-get install wine64)"
  WINESERVER=$(wineserver_program) || fail "wineserver is missing"
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local t0=$SECONDS cache=${QS_WINE_PREFIX_CACHE:-}
  if [ -n "$cache" ] && [ -f "$cache/system.reg" ]; then
    mkdir -p "$WINEPREFIX" && cp -a "$cache/." "$WINEPREFIX/" || fail "cannot copy the Wine prefix from $cache"
    echo "Wine prefix copied from the first one in $((SECONDS - t0)) s"
    return 0
  fi
  "$WINE" wineboot --init >/dev/null 2>&1 || fail "Wine could not create its prefix in $WINEPREFIX"
  "$WINESERVER" -w
  if [ -n "$cache" ]; then
    mkdir -p "$cache" && cp -a "$WINEPREFIX/." "$cache/" || fail "cannot keep the Wine prefix in $cache"
  fi
  echo "Wine prefix created in $((SECONDS - t0)) s"
}

run_wine() { "$WINE" "$@"; }

# run_wine_within SECONDS PROGRAM ARGS...: a program that must end by itself,
# stopped after SECONDS (status 124) so that a hang fails the check instead
# of the whole run.
run_wine_within() {
  local seconds=$1
  shift
  timeout "$seconds" "$WINE" "$@"
}

# Ends every process of the prefix (they would outlive the X server).
stop_wine() {
  [ -n "${WINESERVER:-}" ] && "$WINESERVER" -k 2>/dev/null
  return 0
}
