#!/usr/bin/env bash
# Taking back taps and keeping them, with the real program under a real X server: Ctrl+Z undoes
# a tap, Delete empties a row's tag so that Enter fills it again, the title shows unsaved
# changes, and 終了 with unsaved taps asks first instead of quitting.
#
# Usage: correct_and_keep_taps.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

song="$work/song.txt"
printf '[]first\r\n[]second\r\n[]third\r\n' >"$song"

start_x_server
start_program "$program"
load_through_dialog "$song"

start_clock
# X delivers the keys in order and each is handled before the next: only the end needs a wait.
for _ in 1 2 3; do
    xdotool key Return
done
xdotool key ctrl+z # the third tap goes
click_control 60 80 100 16 # the first row, which gives the list the focus
xdotool key Delete # its tag becomes [] again ...
xdotool key Return # ... so this tap fills it once more
xdotool key ctrl+z # and is taken back
wait_until_handled || fail "the list's menu did not show after the taps"

title=$(xdotool getwindowname "$window")
[[ $title == 'ペルミナ*' ]] || fail "the title does not show unsaved changes: $title"

click_control 358 14 75 25 # 終了
wait_for 10 have_dialog || fail "終了 with unsaved taps did not ask"
running || fail "終了 with unsaved taps ended the program"
question=$(dialog_window)
echo "question $question: $(xdotool getwindowname "$question")"
focus "$question"
xdotool key Escape # cancel
wait_for 10 no_dialog || fail "the question did not close on Escape"
focus "$window"
# Once the probe's menu shows, the cancel was handled: a quit would have come before it.
wait_until_handled || fail "no window to open the list's menu after cancelling the question"
running && have_main_window || fail "cancelling the question ended the program"
cmp -s "$song" <(printf '[]first\r\n[]second\r\n[]third\r\n') || fail "cancel saved the file"
echo "終了 asked, and a cancel kept the program and its taps"

click_save
wait_for_saved
quit_program # nothing unsaved: no question

od -c "$song" | head -n4
[[ $(sed -n 1p "$song") == $'[]first\r' ]] || fail "the first row is not empty again"
grep -qaE $'^\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]second\r$' "$song" || fail "the second tap is gone"
[[ $(sed -n 3p "$song") == $'[]third\r' ]] || fail "the undone third tap stayed"
[[ $(wc -l <"$song") == 3 ]] || fail "rows were added"
echo "PASS: undo, Delete and the question before quitting kept exactly the taps wanted"
