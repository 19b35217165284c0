#!/usr/bin/env bash
# Readings written and converted without a song, with the real program under a real X server: a
# double click on a kanji opens ルビを振る... on its run, the reading is typed and Enter writes
# it; ルビ記法を変換 in the list's menu turns an inline reading into a ruby row; Ctrl+Z takes back
# the conversion alone and Ctrl+Y makes it again; Ctrl+S saves. The rows are as they were but
# the notation's marks, and the ruby block follows them after a blank row.
#
# Usage: write_and_convert_ruby.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/ai.txt"
printf '[]愛愛愛愛愛愛愛愛愛愛\r\n[]｜夜空《よぞら》を見た\r\n' >"$lyrics"

start_x_server
start_program "$program" "$lyrics"

# A double click on the first row, well inside its run of kanji.
xdotool mousemove --sync --window "$window" 110 88
xdotool click --repeat 2 --delay 80 1
wait_for 10 have_dialog || fail "a double click on a kanji opened no dialog"
dialog=$(dialog_window)
echo "dialog $dialog: $(xdotool getwindowname "$dialog")"
[[ $(xdotool getwindowname "$dialog") == ルビを振る* ]] || fail "the dialog is not ルビを振る"
focus "$dialog"
LC_ALL=C.UTF-8 xdotool type --delay 50 'あい' # replaces the reading offered
xdotool key Return
wait_for 10 no_dialog || fail "the dialog did not close on Enter"
focus "$window"
wait_for_unsaved

# ルビ記法を変換 is the eighteenth entry that can be chosen without a song: 元に戻す (やり直す
# is greyed), the corrections' seven, 曲を開く..., 書き出し..., 動画を書き出す... (which says a song
# is needed), the six ruby entries before it.
xdotool key shift+F10
wait_for 10 have_menu || fail "Shift+F10 opened no menu"
for _ in $(seq 18); do
    xdotool key Down
done
xdotool key Return
wait_for 10 no_menu || fail "the menu stayed"
xdotool key ctrl+z ctrl+y
wait_until_handled || fail "the list's menu did not show after the conversion"
xdotool key ctrl+s
wait_for_saved
quit_program

cat -A "$lyrics"
expected=$'[]愛愛愛愛愛愛愛愛愛愛\r\n[]夜空を見た\r\n\r\n@Ruby1=愛愛愛愛愛愛愛愛愛愛,あい\r\n@Ruby2=夜空,よぞら\r\n'
cmp -s "$lyrics" <(printf '%s' "$expected") ||
    fail "the saved rows are not the rows, the blank row and the two ruby rows"
echo "PASS: a reading written from a double click and an inline reading converted, each one undo step"
