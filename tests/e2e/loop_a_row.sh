#!/usr/bin/env bash
# Looping a row along a song, with the real program under a real X server and the sound server of
# the tests: a song and lyrics named on the command line, the first row selected, Ctrl+L plays
# it from its tag (2 s) to the next row's (4 s) over and over. A tap more than a pass later still
# reads a time inside the row, which only a song that went back to the row's start can give;
# Ctrl+L again ends the loop, ストップ and セーブ write the tap and leave every other byte as it was.
#
# Usage: loop_a_row.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/lyrics.txt"
printf '[00:02:00]first\r\n[00:04:00]second\r\n[]third\r\n' >"$lyrics"
audio="$work/song.ogg"
make_sine_song "$audio" 30

# Settings of its own: no reaction offset the user set moves the tap.
export XDG_CONFIG_HOME="$work/config"
start_x_server
start_program "$program" "$audio" "$lyrics"
wait_for_song_panel # the song is opened on a worker

click_control 60 80 100 16 # the first row, which gives the list the focus
xdotool key ctrl+l         # the clock starts with the loop, at 2 s
wait_for 10 button_disabled 9 15 75 61 || fail "Ctrl+L did not start the clock"
# The song's own time, from when the loop was seen to play: a pass is 2 s, and without the loop
# the song would be at 5.5 s or more.
sleep 3.5
xdotool key Return
wait_for_unsaved
xdotool key ctrl+l # the loop ends; the song plays on
stop_clock
click_save
wait_for_saved
quit_program

od -c "$lyrics" | head -n4
[[ $(sed -n 1p "$lyrics") == $'[00:02:00]first\r' ]] || fail "the first row changed"
[[ $(sed -n 2p "$lyrics") == $'[00:04:00]second\r' ]] || fail "the second row changed"
[[ $(wc -l <"$lyrics") == 3 ]] || fail "rows were added or lost"
row=$(sed -n 3p "$lyrics")
[[ $row =~ ^\[([0-9]{2}):([0-9]{2}):([0-9]{2})\]third$'\r'$ ]] ||
    fail "the third row did not get one tag: $(od -c <<<"$row")"
total=$((10#${BASH_REMATCH[1]} * 6000 + 10#${BASH_REMATCH[2]} * 100 + 10#${BASH_REMATCH[3]}))
echo "tap at ${total}0 ms"
((total >= 200 && total <= 400)) ||
    fail "the tap at ${total}0 ms is not inside the looped row (2 s to 4 s): the song did not go back"
echo "PASS: the song went back to the row's start after its end, and the tap is in the file"
