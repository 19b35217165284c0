#!/usr/bin/env bash
# Readings suggested, accepted and timed mora by mora along a song, with the real program under a
# real X server: a Shift-JIS sheet with kanji and a song named on the command line; Alt+R
# suggests readings (MeCab), Ctrl+R opens the dialog on the first suggestion and Enter takes it,
# Ctrl+Shift+R accepts the rest of the row; then Ctrl+U, and Enter at each mora with E at the
# row's end; Ctrl+S saves. The bytes are the timed row, the rows as they were and the ruby block
# after a blank row; the TTML export holds the readings as ruby spans with their times, as
# xmllint reads them.
#
# Usage: suggest_accept_and_time_ruby.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/yozora.txt"
# []夜空を見た, []next in Shift-JIS.
printf '[]\x96\xe9\x8b\xf3\x82\xf0\x8c\xa9\x82\xbd\r\n[]next\r\n' >"$lyrics"
audio="$work/song.ogg"
make_sine_song "$audio" 30

start_x_server
start_program "$program" "$lyrics" "$audio"
wait_for_song_panel # the song is opened on a worker

click_control 60 80 100 16 # the first row, which gives the list the focus
xdotool key alt+r          # suggestions over the sheet, not yet written
xdotool key ctrl+r         # the dialog, on the first suggestion
wait_for 20 have_dialog || fail "ルビを振る... did not open its dialog"
dialog=$(dialog_window)
echo "dialog $dialog: $(xdotool getwindowname "$dialog")"
[[ $(xdotool getwindowname "$dialog") == ルビを振る* ]] || fail "the dialog is not ルビを振る"
focus "$dialog"
xdotool key Return # takes the reading offered
wait_for 10 no_dialog || fail "the dialog did not close on Enter"
focus "$window"
xdotool key ctrl+shift+r # the rest of the row's suggestions
wait_for_unsaved
wait_until_handled || fail "the list's menu did not show after the readings were accepted"

xdotool key ctrl+u
start_clock # the song plays from its start
started=$(now_us)
# よ ぞ ら を み た, then the end: a key each 300 ms of the song.
at=500
for key in Return Return Return Return Return Return e; do
    sleep_until "$started" "$at"
    xdotool key "$key"
    at=$((at + 300))
done
stop_clock
xdotool key ctrl+s
wait_for_saved
quit_program

od -c "$lyrics" | head -n8
tag='\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]'
row=$(sed -n 1p "$lyrics")
LC_ALL=C grep -qaE "^${tag}"$'\x96\xe9\x8b\xf3'"${tag}"$'\x82\xf0'"${tag}"$'\x8c\xa9'"${tag}"$'\x82\xbd'"${tag}"$'\r$' <<<"$row" ||
    fail "the row is not a tag before 夜空, を, 見 and た and its end: $(od -c <<<"$row")"
[[ $(sed -n 2p "$lyrics") == $'[]next\r' ]] || fail "the second row changed"
[[ $(sed -n 3p "$lyrics") == $'\r' ]] || fail "no blank row before the ruby block"
ruby=$(sed -n 4p "$lyrics")
LC_ALL=C grep -qaE '^@Ruby1='$'\x96\xe9\x8b\xf3,\x82\xe6'"${tag}"$'\x82\xbc'"${tag}"$'\x82\xe7\r$' <<<"$ruby" ||
    fail "夜空's line does not read よぞら with its morae's tags: $(od -c <<<"$ruby")"
[[ $(sed -n 5p "$lyrics") == $'@Ruby2=\x8c\xa9,\x82\xdd\r' ]] ||
    fail "見's line does not read み: $(sed -n 5p "$lyrics" | od -c)"
[[ $(wc -l <"$lyrics") == 5 ]] || fail "other rows were added"

# The morae's tags count from the start of 夜空, 300 ms apart (give or take a frame of the song).
mapfile -t times < <(LC_ALL=C grep -aoE "$tag" <<<"$ruby" |
    while IFS=':' read -r m s h; do
        echo $((10#${m:1} * 6000 + 10#$s * 100 + 10#${h%]}))
    done)
echo "ぞ and ら after 夜空's start, in hundredths: ${times[*]}"
((${#times[@]} == 2)) || fail "expected two tags in the reading"
((times[0] >= 20 && times[0] <= 40 && times[1] - times[0] >= 20 && times[1] - times[0] <= 40)) ||
    fail "the reading's tags are not about 0.3 s and 0.6 s after the parent's start"

"$program" --export ttml "$lyrics" --output-dir "$work" >"$work/export.log" 2>&1 ||
    fail "the export failed: $(cat "$work/export.log")"
ttml="$work/yozora.ttml"
xmllint --noout "$ttml" || fail "the TTML is no well-formed XML"
text_spans='//*[local-name()="span"][@*[local-name()="ruby"]="text"]'
count=$(xmllint --xpath "count(${text_spans}[@begin][@end])" "$ttml")
[[ $count == 4 ]] || fail "the TTML has $count timed reading spans, not 4: $(cat "$ttml")"
bases=$(xmllint --xpath '//*[local-name()="span"][@*[local-name()="ruby"]="base"]/text()' "$ttml" | tr -d '\n')
[[ $bases == 夜空見 ]] || fail "the ruby bases read '$bases'"
reading=$(xmllint --xpath "${text_spans}/text()" "$ttml" | tr -d '\n')
[[ $reading == よぞらみ ]] || fail "the reading spans read '$reading'"
attribute() { xmllint --xpath "string($1)" "$ttml"; }
[[ $(attribute "(${text_spans})[1]/@begin") == $(attribute '//*[local-name()="p"][1]/@begin') ]] ||
    fail "よ does not begin with the row"
[[ $(attribute "(${text_spans})[1]/@end") == $(attribute "(${text_spans})[2]/@begin") ]] ||
    fail "ぞ does not begin where よ ends"
[[ $(attribute "(${text_spans})[2]/@end") == $(attribute "(${text_spans})[3]/@begin") ]] ||
    fail "ら does not begin where ぞ ends"
[[ $(attribute "(${text_spans})[3]/@begin") != $(attribute "(${text_spans})[3]/@end") ]] ||
    fail "ら has no length"
echo "PASS: readings suggested, accepted in the dialog and by the row, timed by mora, saved and exported"
