#!/usr/bin/env bash
# Alt+Shift+Up on the first row of a sheet of 300 000 rows (the program splits such a shift over
# worker threads) moves every tag 10 ms later, the rows between them untouched: saved, the file
# holds exactly the shifted bytes; Ctrl+Z and a save give back exactly the file as it was.
#
# Usage: shift_a_long_sheet.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/long.txt"
original="$work/original.txt"
shifted="$work/shifted.txt"
# Row i tagged i hundredths in, but every 7th row without a tag and every 1000th with an empty
# one; the expected file is written from the same times one hundredth later.
awk -v out="$original" -v moved="$shifted" 'function tag(t) {
        return sprintf("[%02d:%02d:%02d]", int(t / 6000), int(t / 100) % 60, t % 100)
    }
    BEGIN {
        for (i = 0; i < 300000; i++) {
            if (i % 1000 == 999) { printf "[]empty %d\r\n", i > out; printf "[]empty %d\r\n", i > moved }
            else if (i % 7 == 6) { printf "plain [x] %d\r\n", i > out; printf "plain [x] %d\r\n", i > moved }
            else { printf "%srow %d\r\n", tag(i), i > out; printf "%srow %d\r\n", tag(i + 1), i > moved }
        }
    }'
cp "$original" "$lyrics"

start_x_server
start_program "$program" "$lyrics"

click_control 60 80 100 16 # the first row, which gives the list the focus
xdotool key alt+shift+Up
wait_for_unsaved
xdotool key ctrl+s
wait_for_saved
cmp -s "$lyrics" "$shifted" || fail "the shift saved other bytes: $(cmp "$lyrics" "$shifted" || true)"
echo "the shift of 300 000 rows saved the shifted bytes"

xdotool key ctrl+z
wait_for_unsaved # the saved rows were the shifted ones
xdotool key ctrl+s
wait_for_saved
cmp -s "$lyrics" "$original" || fail "the undo saved other bytes: $(cmp "$lyrics" "$original" || true)"
quit_program
echo "PASS: a shift of a long sheet and its undo saved exactly the bytes each should"
