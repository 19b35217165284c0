#!/usr/bin/env bash
# An LRC file opened from the command line: its "[mm:ss.xx]" and "[mm:ss.xxx]" tags move with
# Alt+Shift+Up as the program's own do and keep their form; a tap with the default setting writes
# the program's form into the "[]" row; Ctrl+S saves it all, as a tagged-text file beside the LRC
# (the sheet read from it is a new one), and the LRC file stays as it was.
#
# Usage: edit_an_lrc_file.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/song.lrc"
printf '[00:01.50]one\n[00:02.345]two\n[]three\n' >"$lyrics"
cp "$lyrics" "$work/song-before.lrc"

start_x_server
start_program "$program" "$lyrics"

click_control 60 80 100 16 # the first row, which gives the list the focus
xdotool key alt+shift+Up
start_clock
xdotool key Return
xdotool key ctrl+s
wait_for 10 have_dialog || fail "Ctrl+S asked for no name for the sheet read from the LRC file"
answer_open_dialog "$work/song.txt"
wait_for_saved
quit_program
cmp -s "$lyrics" "$work/song-before.lrc" || fail "the LRC file was written: $(od -c "$lyrics")"
lyrics="$work/song.txt"

od -c "$lyrics" | head -n4
[[ $(sed -n 1p "$lyrics") == $'[00:01.51]one\r' ]] || fail "the first tag: $(sed -n 1p "$lyrics")"
[[ $(sed -n 2p "$lyrics") == $'[00:02.355]two\r' ]] || fail "the second tag: $(sed -n 2p "$lyrics")"
grep -qaE $'^\\[00:0[0-9]:[0-9]{2}\\]three\r$' "$lyrics" || fail "the tap: $(sed -n 3p "$lyrics")"
[[ $(wc -l <"$lyrics") == 3 ]] || fail "rows were added"
echo "PASS: the LRC tags moved in their own form and the tap wrote the program's"
