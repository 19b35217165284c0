#!/usr/bin/env bash
# Makes a time-tagged lyric file with the real program under a real X server, as a user would:
# load a marked file through the open dialog, start the stopwatch, press Enter once for every
# marked line and once more, stop, save, quit. Then checks the saved bytes, and that the file is
# still the same file (its other name, owner, mode and attributes).
#
# Usage: make_tagged_lyrics.sh PROGRAM OUTPUT_FOLDER
# Leaves OUTPUT_FOLDER/main-window.png (the window just after the save) and the files it used.
set -euo pipefail

program=$1
out=$2
readonly presses=5 # four marked lines and one more
source "$(dirname "$0")/x_session.sh"

start_x_server

# --- The lyric file: code page 932 text, mixed line ends, no line break at the end -------------
song="$work/song.txt"
printf '%b' '\x89\xcc\x8e\x8c\r\n' \
    '[]\x81\x40\x83\x5c\x83\x89 first\r\n' \
    '[] \x82\xa0\x82\xa2\n' \
    '\n' \
    ' [] not marked\r' \
    '[][]\x83\x7c third\r\n' \
    'plain [] line\r\n' \
    '[]\x8f\x49\x82\xed\x82\xe8' >"$song"
cp "$song" "$work/song-before.txt"
# The file is the user's and has a second name and an attribute: the save must keep all three.
ln "$song" "$work/song-second-name.txt"
chmod 640 "$song"
if ((EUID == 0)); then
    chown 65534:65534 "$song"
fi
attribute=no
if setfattr -n user.permina.note -v kept "$song" 2>/dev/null; then
    attribute=yes
fi
identity_before=$(stat -c '%i %u %g %a' "$song")
# The same rows as they come back: every row ends in CR LF; marks at the row start become tags.
expected_untagged="$work/expected-untagged.txt"
printf '%b' '\x89\xcc\x8e\x8c\r\n' \
    '[]\x81\x40\x83\x5c\x83\x89 first\r\n' \
    '[] \x82\xa0\x82\xa2\r\n' \
    '\r\n' \
    ' [] not marked\r\n' \
    '[][]\x83\x7c third\r\n' \
    'plain [] line\r\n' \
    '[]\x8f\x49\x82\xed\x82\xe8\r\n' \
    '[]\r\n' >"$expected_untagged"

# --- The program ----------------------------------------------------------------------------------
start_program "$program"
load_through_dialog "$song"

# スタート, then Enter for each marked line and once more, 0.3 s apart on the clock from the start:
# the clock must move between the presses.
start_clock
started=$(now_us)
for ((i = 1; i <= presses; i++)); do
    sleep_until "$started" $((i * 300))
    xdotool key Return
done
stop_clock
# The picture after the save: the title loses its mark and the status line shows the save.
status_before=$(status_line_picture)
click_save
wait_for_saved
wait_for 10 status_line_is_not "$status_before" || fail "the status line did not change on セーブ"

screenshot="$out/main-window.png"
rm -f "$screenshot"
import -window "$window" "$screenshot" || fail "no screenshot"
echo "screenshot: $screenshot"

quit_program

# --- The saved file ---------------------------------------------------------------------------
cmp -s "$song" "$work/song-before.txt" && fail "the file was not saved"
tags=$(grep -aoE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]' "$song" || true)
echo "tags: $(echo "$tags" | tr '\n' ' ')"
count=$(printf '%s\n' "$tags" | grep -c . || true)
((count == presses)) || fail "expected $presses tags, found $count"
# In order; two presses handled within the same hundredth would honestly share a tag.
printf '%s\n' "$tags" | sort -C || fail "the tags are not in order"
[[ $(printf '%s\n' "$tags" | tail -n1) > $(printf '%s\n' "$tags" | head -n1) ]] ||
    fail "the clock did not move between the first and the last press"
# With the tags turned back into marks, the file is the original, line for line in CR LF.
untagged="$work/untagged.txt"
sed -E 's/^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]/[]/' "$song" >"$untagged"
if ! cmp "$untagged" "$expected_untagged"; then
    echo "saved:" >&2
    od -c "$song" >&2
    fail "the saved bytes differ from the original beyond the tags"
fi
# --- The file is still the user's file -----------------------------------------------------------
cmp -s "$song" "$work/song-second-name.txt" || fail "the second name of the file kept the old text"
identity_after=$(stat -c '%i %u %g %a' "$song")
[[ $identity_after == "$identity_before" ]] ||
    fail "inode, owner, group or mode changed: $identity_before -> $identity_after"
if [[ $attribute == yes ]]; then
    [[ $(getfattr --only-values -n user.permina.note "$song" 2>/dev/null) == kept ]] ||
        fail "the file lost its extended attribute"
fi
echo "PASS: $count tags in order, every other byte kept, CR LF line ends; same file, owner, mode"
