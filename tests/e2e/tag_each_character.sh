#!/usr/bin/env bash
# Karaoke timing with the real program under a real X server, on a Shift-JIS file: Ctrl+U turns
# the character mode on, Enter tags each sung character, E tags the end of the run, Ctrl+S saves.
# The saved row holds a tag before each character and the end tag; every other byte is as it was.
#
# Usage: tag_each_character.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/kana.txt"
printf '[]\x82\xa0\x82\xa2\r\n[]next\r\n' >"$lyrics" # あい in Shift-JIS

start_x_server
start_program "$program" "$lyrics"

start_clock
# X delivers the keys in order and each is handled before the next.
xdotool key ctrl+u
xdotool key Return
xdotool key Return
xdotool key e
wait_for_unsaved
xdotool key ctrl+s
wait_for_saved
quit_program

od -c "$lyrics" | head -n4
tag='\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]'
row=$(sed -n 1p "$lyrics")
LC_ALL=C grep -qaE "^${tag}"$'\x82\xa0'"${tag}"$'\x82\xa2'"${tag}"$'\r$' <<<"$row" ||
    fail "the first row is not a tag before each character and one after: $(od -c <<<"$row")"
[[ $(sed -n 2p "$lyrics") == $'[]next\r' ]] || fail "the second row changed"
[[ $(wc -l <"$lyrics") == 2 ]] || fail "rows were added"
echo "PASS: each character got its tag, and the run its end"
