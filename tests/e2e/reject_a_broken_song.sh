#!/usr/bin/env bash
# Starts the real program with a lyric file and a "song" that is no song at all: 2 GiB of zeros
# named .mp3, sparse on disk. However long the program looks through it (a box says it is opening
# while it takes long), it ends in a failure box (the program's tests hold its text), the song is
# not bound, and the window goes on as without a song: a tap with the stopwatch and Ctrl+S write
# a tag into the file.
#
# Usage: reject_a_broken_song.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

start_x_server

lyrics="$work/lyrics.txt"
printf '[]one\r\n[]two\r\n' >"$lyrics"
truncate -s 2G "$work/zeros.mp3"

start_program "$program" "$work/zeros.mp3" "$lyrics"

# The failure box: a dialog titled with the program's name (the opening's box is titled with
# what it waits for).
failure_box() {
    local candidate
    for candidate in $(visible_windows | grep -vx "$window"); do
        if [[ $(xdotool getwindowname "$candidate" 2>/dev/null) == ペルミナ ]]; then
            echo "$candidate"
            return
        fi
    done
}
have_failure_box() { [[ -n $(failure_box) ]]; }
wait_for 120 have_failure_box || fail "no failure box came for the broken song"
box=$(failure_box)
echo "failure box $box over the window"
for _ in 1 2 3; do
    focus "$box"
    xdotool key Return
    wait_for "$retry_seconds" no_dialog && break
done
no_dialog || fail "the failure box did not go on Enter"
focus "$window"
wait_until_handled || fail "the window takes no keys after the failure"
song_panel_shown && fail "the broken song was bound"

start_clock
xdotool key Return
xdotool key ctrl+s
tagged() { grep -qaE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]one' "$lyrics"; }
wait_for 10 tagged || fail "no tag was saved after the failure: $(od -c "$lyrics")"
quit_program
echo "PASS: the broken song was told as broken and the window went on with its stopwatch"
