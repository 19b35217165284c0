#!/usr/bin/env bash
# Karaoke timing along a song, with the real program under a real X server and the sound server
# of the tests: a Shift-JIS file and a song named on the command line, Ctrl+U turns the character
# mode on, Enter tags each sung character at the song's position, E ends a run before a pause,
# Ctrl+Right seeks 5 s ahead while the song plays, Ctrl+S saves. The saved row holds a tag before
# each character and an end tag after each run, at the times the song was at; every other byte
# is as it was.
#
# Usage: tag_each_character_along_a_song.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/kana.txt"
printf '[]\x82\xa0\x82\xa2\x81\x40\x82\xa4\r\n[]next\r\n' >"$lyrics" # あい　う in Shift-JIS
audio="$work/song.ogg"
make_sine_song "$audio" 30

start_x_server
start_program "$program" "$lyrics" "$audio"
wait_for_song_panel # the song is opened on a worker

xdotool key ctrl+u
start_clock # the song plays from its start
# The song's own time, from when it was seen to play: each key at its moment of the song.
started=$(now_us)
sleep_until "$started" 1000
xdotool key Return # あ at about 1 s
sleep_until "$started" 2000
xdotool key Return # い at about 2 s
sleep_until "$started" 2500
xdotool key e # the run ends at about 2.5 s, before the ideographic space
xdotool key ctrl+Right # 5 s ahead in the song
sleep_until "$started" 3000
xdotool key Return # う at about 8 s
sleep_until "$started" 3500
xdotool key e # and its end at about 8.5 s
wait_for_unsaved
xdotool key ctrl+s
wait_for_saved
quit_program

od -c "$lyrics" | head -n4
row=$(sed -n 1p "$lyrics")
tag='\[([0-9]{2}):([0-9]{2}):([0-9]{2})\]'
LC_ALL=C grep -qaE "^${tag}"$'\x82\xa0'"${tag}"$'\x82\xa2'"${tag}"$'\x81\x40'"${tag}"$'\x82\xa4'"${tag}"$'\r$' <<<"$row" ||
    fail "the first row is not a tag before each character and an end after each run: $(od -c <<<"$row")"
[[ $(sed -n 2p "$lyrics") == $'[]next\r' ]] || fail "the second row changed"
[[ $(wc -l <"$lyrics") == 2 ]] || fail "rows were added"

# The tags in hundredths, in order.
mapfile -t times < <(LC_ALL=C grep -aoE '\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]' <<<"$row" |
    while IFS=':' read -r m s h; do
        echo $((10#${m:1} * 6000 + 10#$s * 100 + 10#${h%]}))
    done)
echo "tags in hundredths: ${times[*]}"
((${#times[@]} == 5)) || fail "expected five tags"
for i in 1 2 3 4; do
    ((times[i] >= times[i - 1])) || fail "the tags go backwards"
done
# Room for a slow machine, but the seek must show: without the song's clock う would be at 3 s.
((times[0] >= 70 && times[0] <= 250)) || fail "あ is not at about 1 s of the song"
((times[3] >= 720 && times[3] <= 1100)) || fail "う is not at about 8 s of the song: no seek"
echo "PASS: each character got the song's time, each run its end"
