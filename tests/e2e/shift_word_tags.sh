#!/usr/bin/env bash
# A tagged-text file in Shift-JIS whose rows hold enhanced LRC's word tags "<mm:ss.xx>" (and
# "<mm:ss.xxx>", "<mm:ss:xx>"): Alt+Shift+Up on the first row moves them with the rows' leading
# tags, 10 ms later, each in its own form, and leaves text that only looks like a tag alone; Ctrl+S
# saves exactly those bytes.
#
# Usage: shift_word_tags.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/song.txt"
# さくら and ーあ in Shift-JIS; ー's second byte is a '['.
sakura=$'\x82\xb3%s\x82\xad%s\x82\xe7%s'
original=$(printf "[00:42:72]$sakura" '<00:43.10>' '<00:43.505>' '<00:44:00>')$'\r\n'
original+=$'[00:45:00]a <b> <0:01.00> <00:01.00] c\r\n[00:46.00]\x81\x5b<00:46.50>\x82\xa0\r\n'
shifted=$(printf "[00:42:73]$sakura" '<00:43.11>' '<00:43.515>' '<00:44:01>')$'\r\n'
shifted+=$'[00:45:01]a <b> <0:01.00> <00:01.00] c\r\n[00:46.01]\x81\x5b<00:46.51>\x82\xa0\r\n'
printf '%s' "$original" >"$lyrics"

start_x_server
start_program "$program" "$lyrics"

click_control 60 80 100 16 # the first row, which gives the list the focus
xdotool key alt+shift+Up
wait_for_unsaved
xdotool key ctrl+s
wait_for_saved
quit_program
cmp -s "$lyrics" <(printf '%s' "$shifted") || fail "the shift saved: $(od -c "$lyrics")"
echo "PASS: the word tags moved with their rows in their own forms and saved exactly"
