#!/usr/bin/env bash
# Enter and Space right after a command that disables its own button, with the real program
# under a real X server: the key goes to the window, never to the button next in tab order.
# After a load Enter must not quit (終了 comes next); after スタート it tags the first marked
# row; after リセット it must not save (セーブ comes next). The open dialog speaks Japanese.
#
# Usage: keys_after_commands.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

song="$work/song.txt"
printf '[]first\r\n[]second\r\n' >"$song"
cp "$song" "$work/song-before.txt"

start_x_server
start_program "$program"

load_through_dialog "$song"
[[ $dialog_title == 開く ]] || fail "the open dialog is not titled in Japanese: $dialog_title"
# Nothing must happen here. The probe of the list's menu comes after the keys: once it shows,
# they were handled.
xdotool key Return
xdotool key space
wait_until_handled || fail "Enter or Space after ロード left no window to open the list's menu"
running && have_main_window || fail "Enter or Space after ロード ended the program"
echo "after ロード: Enter and Space leave the program running"

start_clock
xdotool key Return
wait_for_unsaved # the tap is in
stop_clock
click_control 265 51 75 25 # リセット
wait_for 10 button_disabled 265 51 75 25 || fail "リセット did not reset the clock"
# Nothing must be saved: once the probe's menu shows, the Enter before it was handled.
xdotool key Return
wait_until_handled || fail "Enter after リセット left no window to open the list's menu"
cmp -s "$song" "$work/song-before.txt" || fail "Enter after リセット saved the file"
echo "after リセット: Enter saved nothing"

click_save
wait_for_saved
quit_program

od -c "$song" | head -n4
grep -qaE $'^\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\]first\r$' "$song" ||
    fail "Enter after スタート did not tag the first row"
[[ $(sed -n 2p "$song") == $'[]second\r' ]] || fail "the second row changed"
[[ $(wc -l <"$song") == 2 ]] || fail "rows were added"
echo "PASS: Enter after ロード and リセット did nothing; after スタート it tagged the first row"
