#!/usr/bin/env bash
# Tagging along a song, with the real program under a real X server and the sound server of the
# tests: the song is opened from the list's context menu, Ctrl+Right seeks 5 s ahead while it
# plays, and the tap writes the song position, which the wall clock alone could not reach.
#
# Usage: tag_along_a_song.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/lyrics.txt"
printf '[]first\r\n[]second\r\n' >"$lyrics"
audio="$work/song.ogg"
make_sine_song "$audio" 20

start_x_server
start_program "$program"
load_through_dialog "$lyrics"

# Shift+F10 opens the list's menu; 曲を開く... is the eighth entry that can be chosen (元に戻す and
# やり直す are greyed: nothing was edited since the load).
xdotool key shift+F10
wait_for 10 have_menu || fail "Shift+F10 opened no menu"
for _ in $(seq 8); do
    xdotool key Down
done
xdotool key Return
# The menu goes before the dialog comes.
open_dialog_shown() { no_menu && have_dialog; }
wait_for 10 open_dialog_shown || fail "曲を開く... showed no open dialog"
# A message box instead of a closed dialog means the bind failed.
answer_open_dialog "$audio"
wait_for_song_panel # the song is opened on a worker

start_clock
# The song's own time, from when it was seen to play.
started=$(now_us)
sleep_until "$started" 1000
xdotool key ctrl+Right # 5 s ahead in the song
sleep_until "$started" 2000
xdotool key Return
wait_for_unsaved
stop_clock
click_save
wait_for_saved
quit_program

od -c "$lyrics" | head -n2
tag=$(sed -n 1p "$lyrics" | grep -oE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]') || fail "the first row has no tag"
minutes=$((10#${tag:1:2}))
hundredths=$((10#${tag:4:2} * 100 + 10#${tag:7:2}))
total=$((minutes * 6000 + hundredths))
echo "tag $tag = ${total}0 ms"
# About 1 s played, 5 s skipped, about 1 s more: 7 s, with room for a slow machine.
((total >= 650 && total <= 1000)) || fail "the tag $tag is not the song position (about 7 s)"
echo "PASS: the tap wrote the song position"
