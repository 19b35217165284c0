#!/usr/bin/env bash
# Karaoke timing of kanji under a reading with the real program under a real X server, on a
# Shift-JIS file with a ruby line: 夜空 read よぞら takes three Enter presses, E ends the run after
# both kanji, Ctrl+S saves. The row holds the first tag and the end; the ruby line holds the other
# two morae's tags; every other byte is as it was. The TTML export then holds the reading as ruby
# spans, each with its times, as xmllint reads them.
#
# Usage: tag_each_mora.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/yozora.txt"
# []夜空, a blank row, @Ruby1=夜空,よぞら in Shift-JIS.
printf '[]\x96\xe9\x8b\xf3\r\n\r\n@Ruby1=\x96\xe9\x8b\xf3,\x82\xe6\x82\xbc\x82\xe7\r\n' >"$lyrics"

start_x_server
start_program "$program" "$lyrics"

start_clock
# X delivers the keys in order and each is handled before the next.
xdotool key ctrl+u
xdotool key Return
xdotool key Return
xdotool key Return
xdotool key e
wait_for_unsaved
xdotool key ctrl+s
wait_for_saved
quit_program

od -c "$lyrics" | head -n6
tag='\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]'
row=$(sed -n 1p "$lyrics")
LC_ALL=C grep -qaE "^${tag}"$'\x96\xe9\x8b\xf3'"${tag}"$'\r$' <<<"$row" ||
    fail "the row is not its first tag, the kanji and the end: $(od -c <<<"$row")"
[[ $(sed -n 2p "$lyrics") == $'\r' ]] || fail "the blank row changed"
ruby=$(sed -n 3p "$lyrics")
LC_ALL=C grep -qaE '^@Ruby1='$'\x96\xe9\x8b\xf3,\x82\xe6'"${tag}"$'\x82\xbc'"${tag}"$'\x82\xe7\r$' <<<"$ruby" ||
    fail "the ruby line does not hold the morae's tags: $(od -c <<<"$ruby")"
[[ $(wc -l <"$lyrics") == 3 ]] || fail "rows were added"

"$program" --export ttml "$lyrics" --output-dir "$work" >"$work/export.log" 2>&1 ||
    fail "the export failed: $(cat "$work/export.log")"
ttml="$work/yozora.ttml"
xmllint --noout "$ttml" || fail "the TTML is no well-formed XML"
texts=$(xmllint --xpath 'count(//*[local-name()="span"][@*[local-name()="ruby"]="text"][@begin][@end])' "$ttml")
[[ $texts == 3 ]] || fail "the TTML has $texts timed reading spans, not 3: $(cat "$ttml")"
base=$(xmllint --xpath 'string(//*[local-name()="span"][@*[local-name()="ruby"]="base"])' "$ttml")
[[ $base == 夜空 ]] || fail "the ruby base is '$base'"
reading=$(xmllint --xpath '//*[local-name()="span"][@*[local-name()="ruby"]="text"]/text()' "$ttml" | tr -d '\n')
[[ $reading == よぞら ]] || fail "the reading spans read '$reading'"
# The first mora is sung from the row's start, the last until the row's end.
attribute() { xmllint --xpath "string($1)" "$ttml"; }
text_spans='//*[local-name()="span"][@*[local-name()="ruby"]="text"]'
[[ $(attribute "($text_spans)[1]/@begin") == $(attribute '//*[local-name()="p"]/@begin') ]] ||
    fail "the first mora does not begin with the row"
[[ $(attribute "($text_spans)[3]/@end") == $(attribute '//*[local-name()="p"]/@end') ]] ||
    fail "the last mora does not end with the row"
[[ $(attribute "($text_spans)[1]/@end") == $(attribute "($text_spans)[2]/@begin") ]] ||
    fail "the second mora does not begin where the first ends"
echo "PASS: three morae tapped, kept in the ruby line, and exported as ruby spans"
