#!/usr/bin/env bash
# A save in place killed part way, and the file then fixed by hand in another editor (the same
# file, written over): started again and loaded, the program does not put the old content back
# over those edits unasked. A question shows both; キャンセル keeps the file as it is now (and the
# copy goes), 上書きする puts the old content back.
#
# Usage: ask_before_a_stale_rollback.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/lyrics"
mkdir -p "$lyrics"
song="$lyrics/song.txt"
seq 0 1499999 | sed 's/^/[]row /; s/$/ of the song\r/' >"$work/song-before.txt"
cp "$work/song-before.txt" "$song"
ln "$song" "$lyrics/second-name.txt" # so セーブ writes in place, after a lasting copy
record_left() { compgen -G "$lyrics/.permina-restore-*" >/dev/null; }

start_x_server

# Loads the file, taps, starts セーブ and kills the program once the save's lasting copy is there.
# Every fsync of the program takes a second and a half (strace delays it), so that the save is
# still under way when the copy appears, however fast the disk.
kill_a_save_that_leaves_its_copy() {
    cp "$work/song-before.txt" "$song"
    strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=1500000 \
        "$program" >"$log" 2>&1 &
    tracer=$!
    traced() { program_pid=$(pgrep -P "$tracer" | head -n1) && [[ -n $program_pid ]]; }
    wait_for 30 traced || fail "the program did not start under strace"
    wait_for 30 have_main_window || fail "the main window did not appear"
    window=$(main_window)
    focus "$window"
    load_through_dialog "$song"
    for _ in $(seq 240); do
        load_disabled && break
        sleep 0.5
    done
    load_disabled || fail "the lyrics did not load"
    start_clock
    xdotool key Return
    stop_clock
    click_save
    wait_for 30 record_left || fail "the save made no lasting copy"
    kill -9 "$program_pid"
    wait "$tracer" 2>/dev/null || true
    program_pid=""
    echo "killed while saving: the copy is left"
}

# Loads the file through the dialog and waits for the question that follows it.
load_and_wait_for_the_question() {
    start_program "$program"
    for _ in 1 2 3; do
        click_control 26 184 75 25
        if wait_for 10 have_dialog; then
            break
        fi
    done
    have_dialog || fail "the open dialog did not appear"
    local dialog
    dialog=$(dialog_window || true) # (head may cut the listing short: a broken pipe)
    focus "$dialog"
    xdotool type --delay 15 "$song"
    open_dialog_gone() { ! visible_windows | grep -x "$dialog" >/dev/null; }
    for _ in 1 2 3; do
        xdotool key Return
        if wait_for "$retry_seconds" open_dialog_gone; then
            break
        fi
    done
    open_dialog_gone || fail "the open dialog did not close"
    # The question, once the dialog is gone: a window of the program's other than both.
    question_shown() {
        question=$(dialog_window || true)
        [[ -n $question && $question != "$dialog" ]]
    }
    wait_for 20 question_shown || fail "no question before the old content went back over the edits"
    echo "question $question: $(xdotool getwindowname "$question")"
    focus "$question"
}

kill_a_save_that_leaves_its_copy
printf '[]fixed by hand\r\n' >"$song" # another editor, writing over the same file
load_and_wait_for_the_question
xdotool key Escape # キャンセル: the file as it is
wait_for 10 no_dialog || fail "the question did not close on Escape"
wait_for 120 load_disabled || fail "the file did not load after the answer"
quit_program
[[ $(cat "$song") == $'[]fixed by hand\r' ]] || fail "the edits were rolled back"
record_left && fail "the copy is still there after the answer"

kill_a_save_that_leaves_its_copy
printf '[]fixed by hand\r\n' >"$song"
load_and_wait_for_the_question
xdotool key shift+Tab space # 上書きする: the old content back
rolled_back() { cmp -s "$song" "$work/song-before.txt"; }
wait_for 30 rolled_back || fail "上書きする did not put the old content back"
wait_for 120 load_disabled || fail "the file did not load after the rollback"
quit_program
record_left && fail "the copy is still there after the rollback"
cmp -s "$song" "$lyrics/second-name.txt" || fail "the two names no longer share the file"
echo "PASS: a rollback over a file written since a killed save is the user's word"
