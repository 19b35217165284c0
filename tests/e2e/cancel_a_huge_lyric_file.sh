#!/usr/bin/env bash
# Starts the real program twice with a lyric file and then a file of 2 GiB of rows on the command
# line: the program asks before it reads the large one, and キャンセル there reads nothing; asked
# again and answered 読み込む, it reads the file in the background, a box says so over the
# window, and Escape cancels the read. Each time the window goes on with the file it had: a tap
# with the stopwatch and Ctrl+S write a tag into it.
#
# Usage: cancel_a_huge_lyric_file.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/lyrics.txt"
printf '[]one\r\n[]two\r\n' >"$lyrics"
# Rows all through, no zero byte to stop at; out of the page cache, so that it is read from the
# disk, as a file of that size mostly is, and takes long on any machine.
huge="$work/huge.txt"
trap 'rm -f "$huge"; cleanup' EXIT
head -c $((2 << 30)) < <(yes $'[]a row of lyrics\r') >"$huge"
python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.fsync(fd)
os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$huge"

start_x_server

# What the box over the window says while the file is read.
box_is_the_reads() { [[ $(xdotool getwindowname "$(dialog_window)" 2>/dev/null) == *huge.txt*読み込んでいます* ]]; }
# Under load the focus can land after the key: the key goes again to the box while it stays.
press_in_box() {
    local box=$1
    shift
    for _ in 1 2 3; do
        focus "$box"
        xdotool key "$@"
        wait_for "$retry_seconds" no_dialog && return 0
    done
    return 1
}
# The window takes keys, with no box over it, and a tap and a save land in the lyrics it had.
tap_and_save_into_the_lyrics() {
    focus "$window"
    wait_until_handled || fail "the window takes no keys: $(xdotool getwindowname "$(dialog_window)" 2>/dev/null)"
    have_dialog && fail "a box is showing: $(xdotool getwindowname "$(dialog_window)")"
    start_clock
    xdotool key Return
    xdotool key ctrl+s
    tagged() { grep -qaE "^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]$1" "$lyrics"; }
    wait_for 10 tagged "$1" || fail "no tag was saved into the lyrics: $(od -c "$lyrics")"
    stop_clock
}

start_program "$program" "$lyrics" "$huge"
wait_for 20 have_dialog || fail "no question before reading 2 GiB"
question=$(dialog_window)
echo "question $question: $(xdotool getwindowname "$question")"
press_in_box "$question" Escape || fail "the question did not go on Escape"
tap_and_save_into_the_lyrics one
quit_program

start_program "$program" "$lyrics" "$huge"
wait_for 20 have_dialog || fail "no question before reading 2 GiB the second time"
question=$(dialog_window)
# From キャンセル (the default) to 読み込む.
press_in_box "$question" shift+Tab space || fail "the question did not go on 読み込む"
wait_for 20 have_dialog || fail "no box appeared while the file was read"
wait_for 10 box_is_the_reads || fail "the box is not the read's: $(xdotool getwindowname "$(dialog_window)" 2>/dev/null)"
box=$(dialog_window)
echo "box $box: $(xdotool getwindowname "$box")"
press_in_box "$box" Escape || fail "the box did not go on Escape"
tap_and_save_into_the_lyrics two
rm -f "$huge"
quit_program
echo "PASS: the huge file was asked about, its read cancelled, and the window went on with its lyrics"
