#!/usr/bin/env bash
# The karaoke display ASS through the window, as a user would make it: with its filter chosen in
# the save dialog (the last export's, remembered), load a Shift-JIS sheet with a ruby line, tap
# its two rows, press Ctrl+E and type a name without an extension. The file is the display ASS:
# the frame's size, each row at its place swept a piece at a time, the reading an event of its
# own; the lyric file is untouched.
#
# Usage: export_display_ass_through_the_dialog.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

# The settings of this run only: the last export was the display ASS (the seventh filter).
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/permina"
printf '[General]\nexportFormat=7\n' >"$XDG_CONFIG_HOME/permina/permina.conf"
start_x_server

lyrics="$work/lyrics.txt"
printf '%s\r\n' '[]夜空' '[]見た' '' '@Ruby1=夜空,よぞら' | iconv -f UTF-8 -t SHIFT_JIS >"$lyrics"
cp "$lyrics" "$work/lyrics-before.txt"

start_program "$program"
load_through_dialog "$lyrics"

start_clock
xdotool key Return
wait_for_unsaved
xdotool key Return
stop_clock

exported="$work/karaoke.ass"
for _ in 1 2 3; do
    focus "$window"
    xdotool key ctrl+e
    if wait_for 10 have_dialog; then
        break
    fi
done
have_dialog || fail "Ctrl+E opened no save dialog"
answer_open_dialog "$work/karaoke"
exported_exists() { [[ -s $exported ]]; }
wait_for 10 exported_exists || fail "nothing was written to $exported (the filter's extension)"
cmp -s "$lyrics" "$work/lyrics-before.txt" || fail "the export changed the lyric file"

grep -qx 'PlayResX: 1920' "$exported" && grep -qx 'PlayResY: 1080' "$exported" ||
    fail "not a 1920x1080 script: $(head -n 12 "$exported")"
rows=$(grep -c '^Dialogue: 0,[^,]*,[^,]*,Row,' "$exported") || true
readings=$(grep -c '^Dialogue: 0,[^,]*,[^,]*,Reading,' "$exported") || true
((rows == 2 && readings == 1)) ||
    fail "expected two rows and a reading, found: $(grep Dialogue "$exported")"
# The upper row at the left margin, the lower one ending at the right margin; each swept.
grep -qE 'Row,,0,0,0,,\{\\an1\\pos\(96,[0-9.]+\)\}.*\\kf[0-9]+.*\}夜空' "$exported" ||
    fail "the upper row is not placed and swept: $(grep ',Row,' "$exported")"
grep -qE 'Reading,,0,0,0,,\{\\an1\\pos\([0-9.]+,[0-9.]+\)\}.*\}よぞら' "$exported" ||
    fail "the reading is not an event of its own: $(grep ',Reading,' "$exported")"
echo "PASS: the display ASS of tapped rows with a reading, through the save dialog's filter"
