#!/usr/bin/env bash
# The song panel with the real program under a real X server and the sound server of the tests:
# a song and its lyrics named on the command line, the window grows the panel, a row's marker
# dragged in the waveform far past the next row's stops at that row's tag, and Ctrl+S saves it.
#
# Usage: drag_a_tag_in_the_waveform.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/lyrics.txt"
printf '[00:02:00]one\r\n[00:04:00]two\r\n[00:09:00]three\r\n' >"$lyrics"
audio="$work/song.wav"
make_sine_song "$audio" 30

start_x_server
start_program "$program" "$audio" "$lyrics"

# The panel below the controls: the window is 150 pixels taller than its 233.
height_is() { [[ $(xdotool getwindowgeometry "$window" | grep -oE '[0-9]+x[0-9]+$') == "$1" ]]; }
wait_for 10 height_is 477x463 ||
    fail "the window did not grow the panel: $(xdotool getwindowgeometry "$window")"
echo "the window grew the panel: 477x463"

# The zoomed view shows the first 10 s across the waveform's 452 pixels from x = 10; its lower
# part lies above the panel's bottom at 364. Row two's marker stands at 4 s.
marker_x=$((10 + 4000 * 452 / 10000))
y=350
# X delivers the press, the moves and the release in order, each with its place.
xdotool mousemove --sync --window "$window" "$marker_x" "$y"
xdotool mousedown 1
for x in $((marker_x + 40)) $((marker_x + 120)) 440; do
    xdotool mousemove --sync --window "$window" "$x" "$y"
done
xdotool mouseup 1
wait_for_unsaved

xdotool key ctrl+s
wait_for_saved
quit_program

expected=$(printf '[00:02:00]one\r\n[00:09:00]two\r\n[00:09:00]three\r\n' | od -c)
saved=$(od -c "$lyrics")
[[ $saved == "$expected" ]] || fail "the saved bytes are not as expected: $saved"
echo "PASS: the dragged tag stopped at its neighbour and was saved"
