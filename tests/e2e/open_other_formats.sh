#!/usr/bin/env bash
# Files of other formats opened in the window. An enhanced LRC and an ASS karaoke, each chosen in
# the open dialog, become new unsaved sheets (the title says where from); a unit is nudged with
# the unit cursor, and the save asks for a name and writes tagged text whose bytes are exactly
# expected, the source untouched. An SRT dragged onto the list becomes a new unsaved sheet too,
# and its save asks for a name, offering the one beside it, and asks before replacing a file.
#
# Usage: open_other_formats.sh PROGRAM DRAG_FILES OUTPUT_FOLDER
set -euo pipefail
program=$1
drag_files=$2
out=$3
source "$(dirname "$0")/x_session.sh"

# Qt's dialog state of this run only.
export XDG_CONFIG_HOME="$work/config"
start_x_server

# Saves through the dialog the shown sheet, read from $1, as $2; checks its bytes against $3.
save_as_and_check() {
    local source=$1 target=$2 expected=$3
    local source_before
    source_before=$(od -c "$source")
    focus "$window"
    for _ in 1 2 3; do
        xdotool key ctrl+s
        if wait_for "$retry_seconds" have_dialog; then
            break
        fi
    done
    have_dialog || fail "Ctrl+S opened no save dialog for a sheet read from $source"
    answer_open_dialog "$target"
    [[ $dialog_title == 'タグ付きテキストとして保存' ]] || fail "the dialog's title: $dialog_title"
    wait_for_saved
    od -c "$target" | head -n6
    cmp -s "$target" <(printf '%s' "$expected") ||
        fail "$target differs: $(diff <(od -c "$target") <(printf '%s' "$expected" | od -c))"
    [[ $(od -c "$source") == "$source_before" ]] || fail "$source was written"
}

# Chooses unit $2 (counted from 1) of row $1 (counted from 1) and moves its tag 10 ms later.
nudge_unit() {
    local row=$1 unit=$2
    click_control 60 80 100 16 # the first row, which gives the list the focus
    for ((i = 1; i < row; i++)); do xdotool key Down; done
    for ((i = 0; i < unit; i++)); do xdotool key alt+Right; done
    xdotool key alt+Up
    wait_until_handled || fail "the list's menu did not show after the nudge"
}

# 1. An enhanced LRC through the dialog.
lrc="$work/song.lrc"
printf '[00:01.00]<00:01.00>さ<00:01.50>く<00:02.25>ら\n[00:03.00]<00:03.00>は<00:03.40>な\n' >"$lrc"
start_program "$program"
load_through_dialog "$lrc"
wait_for 10 title_is 'ペルミナ - song.lrc から（未保存）*' ||
    fail "the title does not say where the sheet came from: $(xdotool getwindowname "$window")"
nudge_unit 1 2
save_as_and_check "$lrc" "$work/from-lrc.txt" \
    $'[00:01.00]さ[00:01.51]く[00:02.25]ら\r\n[00:03.00]は[00:03.40]な\r\n'
quit_program
echo "PASS: the enhanced LRC opened as a new sheet, a unit nudged, saved as tagged text"

# 2. An ASS karaoke with the templater's readings through the dialog.
ass="$work/karaoke.ass"
{
    printf '[Script Info]\nScriptType: v4.00+\n\n[Events]\n'
    printf 'Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n'
    printf 'Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\k50}漢|かん{\\k50}字\n'
    printf 'Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,{\\k40}{\\an8}は{\\k60}な\n'
} >"$ass"
start_program "$program"
load_through_dialog "$ass"
wait_for 10 title_is 'ペルミナ - karaoke.ass から（未保存）*' ||
    fail "the title does not say where the sheet came from: $(xdotool getwindowname "$window")"
nudge_unit 3 2
save_as_and_check "$ass" "$work/from-ass.txt" \
    $'@Ruby1=漢,かん\r\n[00:01.00]漢[00:01.50]字[00:03.00]\r\n[00:04.00]は[00:04.41]な[00:05.00]\r\n'
quit_program
echo "PASS: the ASS karaoke opened with its reading as a ruby line, a unit nudged, saved"

# 3. An SRT dragged onto the list.
srt="$work/clip.srt"
printf '1\n00:00:01,000 --> 00:00:02,500\nはじめ\n\n2\n00:00:03,000 --> 00:00:04,000\nつぎ\n' >"$srt"
start_program "$program"
"$drag_files" "$srt" >"$work/drag.log" 2>"$work/drag.err" &
drag_pid=$!
drag_window() { xdotool search --onlyvisible --pid "$drag_pid" 2>/dev/null | head -n1; }
have_drag_window() { [[ -n $(drag_window) ]]; }
wait_for 30 have_drag_window || fail "the window to drag from did not appear"
xdotool mousemove --sync --window "$(drag_window)" 60 60
xdotool mousedown 1
# Over the list in a few steps, as a hand moves, so that the target hears the drag arrive.
for x in 80 140 200; do
    xdotool mousemove --sync --window "$window" "$x" 120
done
# Let go only once the window has said it takes the files, as a hand waits for the cursor.
taken() { grep -qx taken "$work/drag.log"; }
wait_for 20 taken || fail "the window never took the drag: $(cat "$work/drag.log" "$work/drag.err")"
xdotool mouseup 1
dragged() { grep -qE '^(dropped|not taken)$' "$work/drag.log"; }
wait_for 20 dragged || fail "the drag did not end"
grep -qx dropped "$work/drag.log" || fail "the window did not take the drop: $(cat "$work/drag.log")"
wait_for 10 title_is 'ペルミナ - clip.srt から（未保存）*' ||
    fail "the dropped SRT is no new unsaved sheet: $(xdotool getwindowname "$window")"
kill "$drag_pid"
wait "$drag_pid" 2>/dev/null || true
# A file already at the name the dialog offers: the dialog asks before it is replaced.
printf 'old\r\n' >"$work/clip.txt"
focus "$window"
xdotool key ctrl+s
wait_for 10 have_dialog || fail "Ctrl+S opened no save dialog for the dropped SRT"
save_dialog=$(dialog_window)
focus "$save_dialog"
xdotool key Return # the name offered, clip.txt beside clip.srt
second_box() { visible_windows | grep -vx "$window" | grep -vqx "$save_dialog"; }
wait_for 10 second_box || fail "no question before replacing clip.txt"
[[ $(cat "$work/clip.txt") == $'old\r' ]] || fail "clip.txt was replaced before the answer"
question=$(visible_windows | grep -vx "$window" | grep -vx "$save_dialog" | head -n1)
focus "$question"
xdotool key alt+y
wait_for_saved
expected=$'[00:01.000]はじめ[00:02.500]\r\n[00:03.000]つぎ[00:04.000]\r\n'
cmp -s "$work/clip.txt" <(printf '%s' "$expected") ||
    fail "clip.txt differs: $(diff <(od -c "$work/clip.txt") <(printf '%s' "$expected" | od -c))"
quit_program
echo "PASS: the dropped SRT became a new unsaved sheet whose save asked for a name and before replacing"
