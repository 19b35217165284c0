#!/usr/bin/env bash
# Correcting karaoke timing unit by unit along a song, with the real program under a real X
# server and the sound server of the tests: a Shift-JIS sheet whose rows are all timed as lines
# and a song of notes every 250 ms are named on the command line. Ctrl+U, and the first row is
# timed by character from its line tag (the first tap replaces it); then, with the unit cursor
# (Alt+Right / Alt+Left), one unit's tag goes 10 ms later (Alt+Up), one is snapped onto a note
# (Alt+O), one unit is split (Alt+K) and two are joined (Alt+J); then the joined unit is joined
# again into one of three morae and split at its second place (Alt+. twice, Alt+K), and one more
# tap in the mode goes to the next row: the joined units are one, not a character left to time.
# The saved bytes are exactly those edits; every other byte is as it was, and no row is added.
#
# Usage: correct_units_along_a_song.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/lines.txt"
# あいうえla, a row of comment, and a second line-timed row of two units, in Shift-JIS.
first=$'\x82\xa0\x82\xa2\x82\xa4\x82\xa6la'
printf '[00:01:00]%s\r\ncomment\r\n[00:09:00]next one\r\n' "$first" >"$lyrics"
audio="$work/notes.ogg"
position='mod(t\,0.25)'
note="0.4*sin(2*PI*330*t)*lt($position\,0.15)*min(1\,min($position/0.01\,(0.15-$position)/0.03))"
ffmpeg -loglevel error -f lavfi -i "aevalsrc=$note+0.004*(random(0)-0.5):s=48000:d=20" "$audio" ||
    fail "ffmpeg could not make the song"

# The tags of the first row in hundredths, in order.
first_row() { sed -n 1p "$lyrics"; }
times_of() {
    LC_ALL=C grep -aoE '\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]' <<<"$1" | while IFS=':' read -r m s h; do
        echo $((10#${m:1} * 6000 + 10#$s * 100 + 10#${h%]}))
    done
}
tag_of() { printf '[%02d:%02d:%02d]' $(($1 / 6000)) $(($1 / 100 % 60)) $(($1 % 100)); }
# Whether a time in hundredths lies on a note start (the detector finds one within 6 ms).
on_a_note() {
    local offset=$(($1 * 10 % 250))
    ((offset <= 6 || offset >= 234))
}

start_x_server
start_program "$program" "$audio" "$lyrics"
wait_for_song_panel

xdotool key ctrl+u
start_clock
started=$(now_us)
for at in 1000 1400 1800 2200 2600; do
    sleep_until "$started" "$at"
    xdotool key Return
done
sleep_until "$started" 3000
xdotool key e
stop_clock
xdotool key ctrl+s
wait_for_saved
mapfile -t tapped < <(times_of "$(first_row)")
echo "tapped in hundredths: ${tapped[*]}"
((${#tapped[@]} == 6)) || fail "expected a tag before each unit and the end: $(first_row | od -c)"
((tapped[0] >= 50 && tapped[0] <= 250)) || fail "the line tag was not replaced by the first tap"

# い (the second unit) 10 ms later, alone.
xdotool key alt+Right alt+Right alt+Up
# la (the fifth) onto a note: the onsets are found on their own after the bind, and until then
# Alt+O says it is still looking.
xdotool key alt+Right alt+Right alt+Right
snapped_now() {
    xdotool key alt+o ctrl+s
    wait_until_handled || fail "the list's menu did not show after Alt+O"
    local now
    mapfile -t now < <(times_of "$(first_row)")
    snapped=${now[4]}
    [[ $snapped != "${tapped[4]}" ]] || on_a_note "$snapped"
}
wait_for 15 snapped_now || fail "Alt+O never moved la's tag at ${tapped[4]}"
echo "la snapped from ${tapped[4]} to $snapped"
on_a_note "$snapped" || fail "la's tag went to $snapped, not a note start"
((snapped * 10 - tapped[4] * 10 <= 150 && tapped[4] * 10 - snapped * 10 <= 150)) ||
    fail "la's tag moved more than 150 ms"
# la split after its l; then う (two units back) joined with え.
xdotool key alt+k alt+Left alt+Left alt+j ctrl+s
wait_until_handled || fail "the list's menu did not show after the edits"
wait_for_saved
# い joined with うえ, and いうえ split after its second mora: at two thirds of its span.
xdotool key alt+Left alt+j alt+period alt+period alt+k ctrl+s
wait_until_handled || fail "the list's menu did not show after the second join and split"
wait_for_saved
# The first row has no unit left to time: a tap in the mode retimes the next timed row.
start_clock
xdotool key Return
stop_clock
xdotool key ctrl+s
wait_for_saved
quit_program

od -c "$lyrics" | head -n6
middle=$(((snapped * 10 + (tapped[5] * 10 - snapped * 10) / 2) / 10))
second=$(((tapped[1] + 1) * 10))
third=$(((second + (snapped * 10 - second) * 2 / 3) / 10))
expected="$(tag_of "${tapped[0]}")"$'\x82\xa0'"$(tag_of $((tapped[1] + 1)))"$'\x82\xa2\x82\xa4'
expected+="$(tag_of "$third")"$'\x82\xa6'"$(tag_of "$snapped")l$(tag_of "$middle")a"
expected+="$(tag_of "${tapped[5]}")"
next_tag=$(sed -n 3p "$lyrics" | LC_ALL=C grep -aoE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]') ||
    fail "the tap did not retime the next row: $(sed -n 3p "$lyrics" | od -c)"
[[ $next_tag != '[00:09:00]' ]] || fail "the tap did not replace the next row's line tag"
printf -v whole '%s\r\ncomment\r\n%snext one\r\n' "$expected" "$next_tag"
cmp -s "$lyrics" <(printf '%s' "$whole") ||
    fail "the saved file differs: $(diff <(od -c "$lyrics") <(printf '%s' "$whole" | od -c))"
echo "PASS: retimed from its line tag, one tag nudged, one snapped, splits and joins, a tap after"
