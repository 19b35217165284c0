#!/usr/bin/env bash
# Starts the real program as a file manager's "Open with" does, with the lyric file's name on the
# command line (relative to the folder it starts in), then taps and saves with the keys alone:
# Enter for each line, Ctrl+S after each. Checks the saved bytes.
#
# Usage: open_from_command_line.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
readonly presses=3
source "$(dirname "$0")/x_session.sh"

start_x_server

lyrics="$work/lyrics.txt"
printf '[]one\r\n[]two\n[]three' >"$lyrics"

cd "$work"
start_program "$program" lyrics.txt

tags_in_file() { grep -caE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]' "$lyrics" || true; }
has_tags() { (($(tags_in_file) >= $1)); }

start_clock
for ((i = 1; i <= presses; i++)); do
    xdotool key Return
    xdotool key ctrl+s
    # Each save is seen on disk before the next press, so the clock moves between the taps.
    wait_for 10 has_tags "$i" || fail "after press $i the file holds $(tags_in_file) tags"
done
wait_for_saved
quit_program

tags=$(grep -aoE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]' "$lyrics")
echo "tags: $(echo "$tags" | tr '\n' ' ')"
printf '%s\n' "$tags" | sort -C || fail "the tags are not in order"
untagged=$(sed -E 's/^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]/[]/' "$lyrics" | od -c)
expected=$(printf '[]one\r\n[]two\r\n[]three\r\n' | od -c)
[[ $untagged == "$expected" ]] || fail "the saved bytes differ beyond the tags: $(od -c "$lyrics")"
echo "PASS: $presses tags saved by Ctrl+S into the file named on the command line"
