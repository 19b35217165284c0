#!/usr/bin/env bash
# Starts the real program with a lyric file and a "song" that takes seconds to open (2 GiB of
# zeros named .mp3, sparse on disk), as a file manager would. The opening runs in the background:
# a box says so over the window, Escape cancels it, no failure is shown, and the window goes on
# as without a song: a tap with the stopwatch and Ctrl+S write a tag into the file.
#
# Usage: cancel_a_slow_song.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

start_x_server

lyrics="$work/lyrics.txt"
printf '[]one\r\n[]two\r\n' >"$lyrics"
truncate -s 2G "$work/zeros.mp3"

start_program "$program" "$work/zeros.mp3" "$lyrics"

wait_for 20 have_dialog || fail "no box appeared while the song was opening"
box=$(dialog_window)
# The box may be mapped before it has its title.
box_is_the_openings() { [[ $(xdotool getwindowname "$box" 2>/dev/null) == *zeros.mp3*開いています* ]]; }
wait_for 10 box_is_the_openings ||
    fail "the box is not the opening's: $(xdotool getwindowname "$box" 2>/dev/null)"
echo "box $box: $(xdotool getwindowname "$box")"
# Under load the focus can land after the key: the key goes again to the box while it stays.
for _ in 1 2 3; do
    focus "$box"
    xdotool key Escape
    wait_for "$retry_seconds" no_dialog && break
done
no_dialog || fail "the box did not go on Escape (or a failure box followed it)"
# A failure box would come after the opening box has gone, before the window takes keys again:
# once the probe's menu shows, none came.
focus "$window"
wait_until_handled ||
    fail "the window takes no keys after the cancel: $(xdotool getwindowname "$(dialog_window)" 2>/dev/null)"
have_dialog && fail "a box is showing after the cancel: $(xdotool getwindowname "$(dialog_window)")"

start_clock
xdotool key Return
xdotool key ctrl+s
tagged() { grep -qaE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]one' "$lyrics"; }
wait_for 10 tagged || fail "no tag was saved after the cancel: $(od -c "$lyrics")"
quit_program
echo "PASS: the slow song's opening was cancelled and the window went on with its stopwatch"
