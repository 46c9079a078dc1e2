# A short key storm (about 20 s, a few thousand presses); tools/key_storm_long.sh
# runs the 10-minute version.
exec bash "$(dirname "$0")/key_storm.sh" "$1" 20 1234
