#!/usr/bin/env bash
# The song panel's features one after the other, with the real program under a real X server and
# the sound server of the tests, as a user goes through them on one sheet: lyrics with tagged rows
# loaded through ロード, a song bound through 曲を開く..., the window grows by the panel, a marker
# dragged in the waveform sets its row's tag by what the pixels moved (one edit, undone and redone
# with Ctrl+Z and Ctrl+Y), Ctrl+L then loops that row from its new tag, a tap more than a pass
# later lands inside the row, and セーブ writes it; Ctrl+Z takes back the tap alone. Each save is
# compared with the bytes it must have.
#
# Usage: bind_drag_loop_and_save.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

# The sheet with row two's and row four's tags as given: a title row that is not timed, a row
# whose Shift-JIS text has 0x5C as a second byte (ソング), and a last row without a line break,
# which a save ends with CR LF like every other row.
song_text=$'\x83\x5c\x83\x93\x83\x4f'
sheet() {
    printf 'Song title\r\n[00:01:00]one\r\n%s%s\r\n[00:04:00]three\r\n%sfour' "$1" "$song_text" "$2"
}
# The same as a save writes it.
saved_sheet() {
    sheet "$1" "$2"
    printf '\r\n'
}
lyrics="$work/lyrics.txt"
sheet '[00:02:00]' '[]' >"$lyrics"
loaded="$work/loaded.txt"
saved_sheet '[00:02:00]' '[]' >"$loaded"
audio="$work/song.ogg"
make_sine_song "$audio" 30

# Whether the lyric file holds exactly the bytes of the file $1.
file_is() { cmp -s "$lyrics" "$1"; }
wait_for_file() {
    wait_for 10 file_is "$1" || fail "the saved file is not $2: $(od -c "$lyrics")"
}
# Whether a window of the program other than the main one has the title $1 (a menu that is
# closing may still show beside it).
have_window_named() {
    local id
    for id in $(visible_windows); do
        [[ $id != "$window" && $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]] && return 0
    done
    return 1
}
window_size() { xdotool getwindowgeometry "$window" | grep -oE '[0-9]+x[0-9]+$'; }
size_is() { [[ $(window_size) == "$1" ]]; }

# Settings of its own: no reaction offset the user set moves the tap, no song folder is remembered.
export XDG_CONFIG_HOME="$work/config"
start_x_server
start_program "$program"
load_through_dialog "$lyrics"

before=$(window_size)
width=${before%x*}
height=${before#*x}
echo "the window without a song: $before"

# Shift+F10 opens the list's menu; 曲を開く... is the eighth entry that can be chosen (元に戻す and
# やり直す are greyed: nothing was edited since the load).
# The menu itself is waited for, not any window: a box that shows meanwhile (a load that failed)
# would take the keys meant for the menu.
xdotool key shift+F10
wait_for 10 have_menu ||
    fail "Shift+F10 showed no menu: $(for id in $(visible_windows); do xdotool getwindowname "$id"; done)"
for _ in $(seq 8); do
    xdotool key Down
done
xdotool key Return
wait_for 10 have_window_named 曲を開く || fail "曲を開く... showed no open dialog for a song"
answer_open_dialog "$audio"

# The panel is 230 pixels high (its waveform and seek bar 150, the preview 80); the window grows by
# it and keeps its width.
grown="${width}x$((height + 230))"
wait_for 10 size_is "$grown" || fail "the window did not grow by the panel: $(window_size)"
echo "the window grew by the panel: $grown"

# The song stands at 0 s, so the zoomed view shows 0 s to 10 s across the waveform's 452 pixels,
# from x = 10 in the window; its zoomed part, below the overview, holds y = 350. Row two's marker
# stands at 2 s. A drag moves the tag by the time between the pixels pressed and let go, each
# pixel's time rounded down to the millisecond; the tag then says hundredths, rounded down.
span=10000
pixels=452
left=10
y=350
pixel_time() { echo $(($1 * span / pixels)); }
marker_ms=2000
pressed=$((marker_ms * pixels / span))
dropped=$((pressed + 45))
dragged_ms=$((marker_ms + $(pixel_time "$dropped") - $(pixel_time "$pressed")))
dragged_tag=$(printf '[%02d:%02d:%02d]' $((dragged_ms / 60000)) $((dragged_ms / 1000 % 60)) \
    $((dragged_ms / 10 % 100)))
echo "row two's marker from $marker_ms ms to $dragged_ms ms: $dragged_tag"
dragged="$work/dragged.txt"
saved_sheet "$dragged_tag" '[]' >"$dragged"

# The press, the moves and the release reach the program in this order, each with its place.
xdotool mousemove --sync --window "$window" $((left + pressed)) "$y"
xdotool mousedown 1
for x in $((pressed + 10)) $((pressed + 30)) "$dropped"; do
    xdotool mousemove --sync --window "$window" $((left + x)) "$y"
done
xdotool mouseup 1
wait_for_unsaved
xdotool key ctrl+s
wait_for_saved
wait_for_file "$dragged" "the sheet with the dragged tag"
echo "the drag was saved: $dragged_tag"

# The drag is one edit: one Ctrl+Z brings back the tag as loaded, Ctrl+Y the dragged one (and
# selects its row again, which the loop below plays).
xdotool key ctrl+z
wait_for_unsaved
xdotool key ctrl+s
wait_for_file "$loaded" "the sheet as loaded after one Ctrl+Z"
xdotool key ctrl+y
wait_for_unsaved
xdotool key ctrl+s
wait_for_file "$dragged" "the sheet with the dragged tag after Ctrl+Y"
echo "Ctrl+Z and Ctrl+Y took the drag back and made it again"

# Ctrl+L plays the selected row from its new tag to row three's at 4 s: a pass of about 1 s. Time
# passing in the song is what is tested here, so the tap waits a fixed 6 s from the loop's start:
# a song that played on from the row's tag would then be near 9 s, one that played from where it
# stood near 6 s, both past the row's end; the tap reads a time inside the row, which only a song
# that went back to the row's start again and again can give.
xdotool key ctrl+l
sleep 6
xdotool key Return
wait_for_unsaved
xdotool key ctrl+l          # the loop ends; the song plays on
stop_clock
click_save
wait_for_saved
tapped_row='^(\[([0-9]{2}):([0-9]{2}):([0-9]{2})\])four'$'\r''$'
tap_saved() { [[ $(sed -n 5p "$lyrics") =~ $tapped_row ]]; }
wait_for 10 tap_saved || fail "the last row did not get one tag: $(od -c "$lyrics")"
od -c "$lyrics"
tap_saved
tapped_tag=${BASH_REMATCH[1]}
minutes=$((10#${BASH_REMATCH[2]}))
hundredths=$((10#${BASH_REMATCH[3]} * 100 + 10#${BASH_REMATCH[4]}))
tapped_ms=$(((minutes * 6000 + hundredths) * 10))
echo "tap at $tapped_ms ms"
# Where in the pass the tap fell depends on how soon the song started: the tap must lie within
# the looped row, from its dragged tag (as written) to the next row's; the rest byte for byte.
((tapped_ms >= dragged_ms / 10 * 10 && tapped_ms <= 4000)) ||
    fail "the tap at $tapped_ms ms is not inside the looped row ($dragged_ms ms to 4000 ms)"
tapped="$work/tapped.txt"
saved_sheet "$dragged_tag" "$tapped_tag" >"$tapped"
file_is "$tapped" || fail "the saved file is not the sheet with the drag and the tap"

# The tap is an edit of its own after the drag: Ctrl+Z takes it back and leaves the drag.
xdotool key ctrl+z
wait_for_unsaved
xdotool key ctrl+s
wait_for_file "$dragged" "the sheet with the dragged tag once the tap is taken back"
quit_program
echo "PASS: bound, the panel shown, a marker dragged, its row looped and tapped, each save exact"
