#!/usr/bin/env bash
# Alt+Shift+Down on the first row moves every tag of the file 10 ms earlier, odd ones too (a tag
# stopped at zero, minutes of three digits, LRC's milliseconds, tags inside a row); Ctrl+Z gives
# back every byte and the title its saved look, Ctrl+Y the shifted bytes, and each saves exactly.
#
# Usage: shift_and_take_it_back.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/song.txt"
original=$'[00:01:00]one\r\n[00:00:00]two\r\n[001:00:00]three\r\n[00:02.345]four\r\nplain [x]\r\n[]six\r\n[00:03:00]a[00:03:50]b\r\n'
shifted=$'[00:00:99]one\r\n[00:00:00]two\r\n[00:59:99]three\r\n[00:02.335]four\r\nplain [x]\r\n[]six\r\n[00:02:99]a[00:03:49]b\r\n'
printf '%s' "$original" >"$lyrics"

start_x_server
start_program "$program" "$lyrics"

click_control 60 80 100 16 # the first row, which gives the list the focus
xdotool key alt+shift+Down
wait_for_unsaved
xdotool key ctrl+z
wait_for_saved # back where it was loaded: nothing unsaved
xdotool key ctrl+y
wait_for_unsaved
xdotool key ctrl+s
wait_for_saved
cmp -s "$lyrics" <(printf '%s' "$shifted") || fail "the shift saved: $(od -c "$lyrics")"
echo "the shift, taken back and made again, saved the shifted bytes"

xdotool key ctrl+z
wait_for_unsaved # the saved rows were the shifted ones
xdotool key ctrl+s
wait_for_saved
cmp -s "$lyrics" <(printf '%s' "$original") || fail "the undo saved: $(od -c "$lyrics")"
quit_program
echo "PASS: a shift and its undo saved exactly the bytes each should"
