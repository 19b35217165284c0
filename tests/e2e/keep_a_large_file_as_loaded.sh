#!/usr/bin/env bash
# A large lyric file changed by another program while it is loaded, with the real program under a
# real X server: the other program is not kept waiting, the loaded rows stay as they were read,
# tagging goes on, and セーブ asks before it overwrites the other program's change, then writes
# the rows as loaded with the new tag.
#
# Usage: keep_a_large_file_as_loaded.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

# Some 2.6 MiB of rows, read while other programs write the file.
song="$work/song.txt"
seq 0 199999 | sed 's/^/[]row /; s/$/\r/' >"$song"
cp "$song" "$work/song-before.txt"

start_x_server
start_program "$program"
load_through_dialog "$song"

# Another program empties the file, then writes a line of its own. Each must finish at once.
timeout 10 sh -c ": > '$song'" || fail "emptying the loaded file was kept waiting"
timeout 10 sh -c "printf 'other\r\n' > '$song'" || fail "writing the loaded file was kept waiting"
running || fail "the program ended when the loaded file was emptied"

start_clock
xdotool key Return
wait_for_unsaved
stop_clock
click_save
wait_for 10 have_dialog || fail "セーブ over the changed file did not ask"
question=$(dialog_window)
echo "question $question: $(xdotool getwindowname "$question")"
focus "$question"
xdotool key shift+Tab space # from キャンセル (the default) to 上書きする
wait_for 10 no_dialog || fail "the question did not close"
wait_for_saved
quit_program

# The rows as loaded, the first one tagged.
first=$(head -n1 "$song")
[[ $first =~ ^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]row\ 0$'\r'$ ]] || fail "the first row is not tagged: $first"
cmp -s <(tail -n +2 "$song") <(tail -n +2 "$work/song-before.txt") ||
    fail "the rows after the first are not those loaded"
echo "PASS: the file changed under the program, and the rows as loaded were saved with the tag"
