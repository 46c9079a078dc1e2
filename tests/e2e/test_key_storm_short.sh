# A short key storm (about 20 s, a few thousand presses); scripts/long-checks/key_storm_long.sh
# runs the 10-minute version.
exec bash "$(dirname "$0")/../../harness/key_storm.sh" "$1" 20 1234
