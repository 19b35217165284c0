#!/usr/bin/env bash
# Makes a time-tagged lyric file with the real program under a real X server, as a user would:
# load a marked file through the open dialog, start the stopwatch, press Enter once for every
# marked line and once more, stop, save, quit. Then checks the saved bytes, and that the file is
# still the same file (its other name, owner, mode and attributes).
#
# Usage: make_tagged_lyrics.sh PROGRAM OUTPUT_FOLDER
# Leaves OUTPUT_FOLDER/main-window.png (the window just after the save) and the files it used.
set -euo pipefail
export LC_ALL=C

program=$1
out=$2
readonly presses=5 # four marked lines and one more

work="$out/work"
rm -rf "$work"
mkdir -p "$work"
log="$work/permina.log"

xvfb_pid=""
program_pid=""
cleanup() {
    if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -s $log ]]; then
        echo "--- program output ---" >&2
        cat "$log" >&2
    fi
    exit 1
}

# Runs "$@" every 0.1 s until it succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# --- The X server, on a display it picks itself -------------------------------------------------
display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>"$work/xvfb.log" &
xvfb_pid=$!
display_ready() { [[ -s $display_file ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
wait_for 20 display_ready || fail "Xvfb gave no display number"
kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$display_file")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
wait_for 20 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
echo "X server on $DISPLAY"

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
"$program" >"$log" 2>&1 &
program_pid=$!

visible_windows() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null || true; }
main_window() { xdotool search --onlyvisible --pid "$program_pid" --name 'ペルミナ' 2>/dev/null | head -n1; }
have_main_window() { [[ -n $(main_window) ]]; }
wait_for 30 have_main_window || fail "the main window did not appear"
window=$(main_window)
echo "main window $window: $(xdotool getwindowname "$window")"

# Clicks the centre of a control given by its place and size in the window's client area.
click_control() {
    local left=$1 top=$2 width=$3 height=$4
    xdotool mousemove --sync --window "$window" $((left + width / 2)) $((top + height / 2))
    sleep 0.1
    xdotool click 1
    sleep 0.3
}
focus() {
    xdotool windowfocus "$1" 2>/dev/null || true
    sleep 0.2
}

focus "$window"

# ロード: the open dialog comes up; type the path into it and confirm. A window that has only
# just appeared may miss the first click, so click again while no dialog shows.
dialog_window() { visible_windows | grep -vx "$window" | head -n1; }
have_dialog() { [[ -n $(dialog_window) ]]; }
for _ in 1 2 3; do
    click_control 26 184 75 25
    if wait_for 10 have_dialog; then
        break
    fi
done
have_dialog || fail "the open dialog did not appear"
dialog=$(dialog_window)
echo "open dialog $dialog: $(xdotool getwindowname "$dialog")"
focus "$dialog"
xdotool type --delay 15 "$song"
sleep 0.5
# A completion list may take the first Enter; press again only while the dialog is still open.
no_dialog() { ! have_dialog; }
for _ in 1 2 3; do
    xdotool key Return
    if wait_for 3 no_dialog; then
        break
    fi
done
have_dialog && fail "the open dialog did not close"
focus "$window"
sleep 0.3

# スタート, then Enter for each marked line and once more, with a little real time between.
click_control 9 15 75 61
for ((i = 0; i < presses; i++)); do
    sleep 0.3
    xdotool key Return
done
sleep 0.3
click_control 180 51 75 25 # ストップ
click_control 375 184 75 25 # セーブ
sleep 0.5

screenshot="$out/main-window.png"
rm -f "$screenshot"
import -window "$window" "$screenshot" || fail "no screenshot"
echo "screenshot: $screenshot"

click_control 358 14 75 25 # 終了
exited() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 10 exited || fail "the program did not end after 終了"
status=0
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "the program ended with exit code $status"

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
