#!/usr/bin/env bash
# Makes the screenshot for the README with the real program under a real X server and the sound
# server of the tests: a song named on the command line is bound (the window shows its panel),
# UTF-8 lyrics in a deep folder are loaded through the open dialog, three lines are tagged along
# the song, the stopwatch is stopped and the file saved, so the status line shows a shortened
# path. Checks the picture and the saved tags.
#
# Usage: make_screenshot.sh PROGRAM OUTPUT_FOLDER
# Leaves OUTPUT_FOLDER/screenshot.png.
set -euo pipefail
export LC_ALL=C.UTF-8

program=$1
out=$2
readonly presses=3

source "$(dirname "$0")/x_session.sh"
export LC_ALL=C.UTF-8 # the deep folder's Japanese names go through the shell
need_sound_server
start_x_server

# --- The lyric file: UTF-8, in a folder deep enough that the path does not fit the status line
folder="$work/ミュージック/夜明けのバンド/はじまりのアルバム"
mkdir -p "$folder"
song="$folder/はじまりの歌.txt"
printf '%s\r\n' 'はじまりの歌' '' '[]窓をあけたら 風が呼んでいる' '[]まだ名前のない 朝の色' \
    '[]ひとつ数えて 歩きだそう' '[]君の声が 道しるべ' '' '[]ラララ 光のほうへ' \
    '[]ラララ 明日のほうへ' >"$song"

# --- The song: a tune of rising and falling notes, with a title and an artist of its own
audio="$work/はじまりの歌.ogg"
ffmpeg -nostdin -loglevel error -f lavfi \
    -i "aevalsrc=0.6*sin(2*PI*(330+110*floor(mod(t*2\,4)))*t)*(0.3+0.7*exp(-4*mod(t\,0.5))):s=44100:d=30" \
    -metadata title='はじまりの歌' -metadata artist='夜明けのバンド' "$audio" ||
    fail "ffmpeg could not make the song"

# --- The program ----------------------------------------------------------------------------------
start_program "$program" "$audio"
# The song's panel is below the buttons: the window has grown by it once the song is bound.
grown() { [[ $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p') != 477x233 ]]; }
wait_for 20 grown || fail "the song's panel did not appear"

# A load disables ロード: its caption turns from black to grey.
button_enabled 26 184 75 25 || fail "ロード does not look enabled at the start"

# ロード: the open dialog comes up; put the path into it and confirm. A window that has only
# just appeared may miss the first click, so click again while no dialog shows. Should the file
# not be loaded (ロード still enabled), the whole load is tried again.
for attempt in 1 2 3; do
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
    # The path goes in through the clipboard: typing characters that are not on the keyboard
    # loses some of them. xclip serves the clipboard until the X server ends.
    printf '%s' "$song" | xclip -selection clipboard
    xdotool key ctrl+a ctrl+v
    # A completion list may take the first Enter; press again only while the dialog is open.
    for _ in 1 2 3; do
        xdotool key Return
        if wait_for "$retry_seconds" no_dialog; then
            break
        fi
    done
    # The dialog itself may say the file is not there: Escape closes that, then the dialog.
    for _ in 1 2 3; do
        have_dialog || break
        xdotool key Escape
        wait_for "$retry_seconds" no_dialog || true
    done
    no_dialog || fail "the open dialog did not close"
    focus "$window"
    if wait_for 10 load_disabled; then
        break
    fi
    echo "attempt $attempt: the file was not loaded"
done
load_disabled || fail "the lyric file was not loaded"

# スタート, then Enter at three lines along the song, ストップ, セーブ. The presses are at moments of
# the song, 0.7 s apart from when it was seen to play; the karaoke preview then wipes the third
# line for 1.2 s.
start_clock
started=$(now_us)
for ((i = 1; i <= presses; i++)); do
    sleep_until "$started" $((i * 700))
    xdotool key Return
done
sleep_until "$started" $((presses * 700 + 1200))
stop_clock
# The picture after the save: the title loses its mark and the status line shows the save.
status_before=$(status_line_picture)
click_save
wait_for_saved
wait_for 10 status_line_is_not "$status_before" || fail "the status line did not change on セーブ"

screenshot="$out/screenshot.png"
rm -f "$screenshot"
import -window "$window" "$screenshot" || fail "no screenshot"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[[ $(identify -format '%wx%h' "$screenshot") == "$geometry" ]] ||
    fail "the screenshot is $(identify -format '%wx%h' "$screenshot"), the window $geometry"
# Not a blank picture: a window with text and buttons has many colours.
colours=$(identify -format '%k' "$screenshot")
((colours > 50)) || fail "the screenshot has only $colours colours"
echo "screenshot: $screenshot ($geometry, $colours colours)"

click_control 358 14 75 25 # 終了
exited() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 10 exited || fail "the program did not end after 終了"
wait "$program_pid" || fail "the program ended with an error"
program_pid=""

count=$(grep -acE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]' "$song" || true)
((count == presses)) || fail "expected $presses tags in the saved file, found $count"
echo "PASS: $count tags saved, screenshot made"
