#!/usr/bin/env bash
# Moving a tap onto the note it meant, with the real program under a real X server and the sound
# server of the tests: a song of notes every 250 ms is bound from the command line, a tap lands
# somewhere between two note starts, and Alt+O moves its tag onto the nearest one (within 150 ms,
# which every point of this song is).
#
# Usage: snap_a_tag_to_an_onset.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/lyrics.txt"
printf '[]first\r\n[]second\r\n' >"$lyrics"
audio="$work/notes.ogg"
# A 150 ms note of 330 Hz at every quarter second, swelling in over 10 ms and fading over 30 ms,
# over a quiet hiss.
position='mod(t\,0.25)'
note="0.4*sin(2*PI*330*t)*lt($position\,0.15)*min(1\,min($position/0.01\,(0.15-$position)/0.03))"
ffmpeg -loglevel error -f lavfi -i "aevalsrc=$note+0.004*(random(0)-0.5):s=48000:d=20" "$audio" ||
    fail "ffmpeg could not make the song"

# The first row's tag in milliseconds (its hundredths as written).
tag_ms() {
    local tag
    tag=$(sed -n 1p "$lyrics" | grep -oE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]') || return 1
    echo $(((10#${tag:1:2} * 6000 + 10#${tag:4:2} * 100 + 10#${tag:7:2}) * 10))
}
# Whether a time written as hundredths (the milliseconds dropped) lies on a note start: the
# detector finds a start within 6 ms of it.
on_a_note() {
    local offset=$(($1 % 250))
    ((offset <= 6 || offset >= 234))
}

start_x_server
start_program "$program" "$audio" "$lyrics"

start_clock
sleep 1 # the song's own time, from when it was seen to play: the tap lands about 1 s in
xdotool key Return
wait_for_unsaved
stop_clock
click_save
wait_for_saved
tapped=$(tag_ms) || fail "the tap wrote no tag"
echo "tapped at $tapped ms"

# The onsets are found on their own after the bind; the waveform draws a tick at each, in a
# colour of its own. Until they are, Alt+O says it is still looking.
onsets_drawn() {
    [[ $(import -window "$window" png:- |
        convert png:- -fill black +opaque 'rgb(40,90,200)' -fill white -opaque 'rgb(40,90,200)' \
            -format '%[fx:mean > 0]' info:) == 1 ]]
}
wait_for 30 onsets_drawn || fail "the waveform shows no onset"
# Once the probe's menu shows, Alt+O and the save after it were handled.
xdotool key alt+o ctrl+s
wait_until_handled || fail "the list's menu did not show after Alt+O"
snapped=$(tag_ms)
if on_a_note "$tapped"; then
    # On a note start as far as hundredths tell: the tag stays, or goes to the hundredth next to
    # it where the onset was found.
    echo "the tap landed on a note start already"
    ((snapped - tapped <= 10 && tapped - snapped <= 10)) ||
        fail "a tag on its onset moved from $tapped to $snapped ms"
else
    [[ $snapped != "$tapped" ]] || fail "Alt+O did not move the tag at $tapped ms"
fi
wait_for_saved
quit_program

od -c "$lyrics" | head -n2
echo "snapped to $snapped ms"
on_a_note "$snapped" || fail "the tag went to $snapped ms, not a note start"
((snapped - tapped <= 150 && tapped - snapped <= 150)) || fail "the tag moved more than 150 ms"
[[ $(sed -n 2p "$lyrics") == $'[]second\r' ]] || fail "the second row changed"
echo "PASS: the tag moved from $tapped ms to the note start at $snapped ms"
