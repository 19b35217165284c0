#!/usr/bin/env bash
# Measuring the reaction offset, with the real program under a real X server and the sound server
# of the tests: the list's menu opens 反応の遅れを測る..., the click track plays, Enter is pressed
# at a steady beat with it, the measured offset is taken and kept in the settings, and the next
# tap takes it off its reading.
#
# Usage: measure_the_reaction.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/permina/permina.conf"

lyrics="$work/lyrics.txt"
printf '[]first\r\n[]second\r\n' >"$lyrics"

start_x_server
start_program "$program"
load_through_dialog "$lyrics"

# Shift+F10 opens the list's menu; Up from its top reaches the last entry that can be chosen (the
# song's entries after it are off while no song is bound).
xdotool key shift+F10
wait_for 10 have_menu || fail "Shift+F10 opened no menu"
xdotool key Up Return
# The menu goes before the dialog comes.
dialog_shown() { no_menu && have_dialog; }
wait_for 10 dialog_shown || fail "反応の遅れを測る... showed no dialog"
measure=$(dialog_window)
echo "dialog $measure: $(xdotool getwindowname "$measure")"
[[ $(xdotool getwindowname "$measure") == 反応の遅れを測る* ]] || fail "another window opened"
focus "$measure"
xdotool key space # 開始, which has the focus
# The clicks come 1.5 s after the start and then every 0.6 s; a tap 0.1 s after each, each timed
# from the start (a fixed sleep after each tap would add the tap's own time to every beat).
started=$(now_us)
for beat in $(seq 0 9); do
    sleep_until "$started" $((1600 + beat * 600))
    xdotool key Return
done
# この値にする, at the dialog's lower right beside キャンセル, turns on when the track has ended
# and the taps were steady, and then has the focus.
take_enabled() {
    local size width height
    size=$(xdotool getwindowgeometry "$measure" | sed -n 's/.*Geometry: //p')
    width=${size%x*} height=${size#*x}
    [[ $(import -window "$measure" -crop 55x12+$((width - 167))+$((height - 29)) +repage png:- |
        convert png:- -colorspace Gray -threshold 25% -negate -format '%[fx:mean > 0.01]' info:) == 1 ]]
}
if ! wait_for 20 take_enabled; then
    import -window "$measure" "$out/reaction-dialog.png" || true
    fail "the measurement was not offered (taps not steady enough? see $out/reaction-dialog.png)"
fi
xdotool key space
wait_for 10 no_dialog || fail "この値にする did not close the dialog"

wait_for 10 test -f "$settings" || fail "no settings were written"
offset=$(sed -n 's/^reactionOffsetMs=//p' "$settings")
echo "measured offset: ${offset:-none} ms"
[[ $offset =~ ^[0-9]+$ ]] && ((offset <= 500)) || fail "no reaction offset kept: $(cat "$settings")"

focus "$window"
start_clock
sleep 1.2 # the stopwatch's own time, from when it was seen to run: the tap reads about 1.2 s
xdotool key Return
wait_for_unsaved
stop_clock
click_save
wait_for_saved
quit_program

tag=$(sed -n 1p "$lyrics" | grep -oE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]') || fail "the first row has no tag"
hundredths=$((10#${tag:1:2} * 6000 + 10#${tag:4:2} * 100 + 10#${tag:7:2}))
echo "tag $tag after about 1.2 s with $offset ms taken off"
# About 1.2 s less the offset, with room for a slow machine.
((hundredths * 10 <= 1200 + 800 - offset && hundredths * 10 >= 1200 - offset - 100)) ||
    fail "the tag $tag does not take the offset off"
echo "PASS: the measured offset was kept and taken off the next tap"
