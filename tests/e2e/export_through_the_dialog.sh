#!/usr/bin/env bash
# Export with the real program under a real X server, as a user would: load a Shift-JIS lyric
# file, tap two rows, press Ctrl+E and type a name without an extension into the save dialog
# (the LRC filter adds ".lrc"). The export holds the taps in LRC's form, as UTF-8, and the lyric
# file is untouched until the user saves; the saved tags then read the same times. A name typed
# with ".ass", the LRC filter left chosen, gives an ASS file.
#
# Usage: export_through_the_dialog.sh PROGRAM VERSION OUTPUT_FOLDER
set -euo pipefail

program=$1
version=$2
out=$3
source "$(dirname "$0")/x_session.sh"

# The settings (the last export's folder) and Qt's dialog state of this run only.
export XDG_CONFIG_HOME="$work/config"
start_x_server

lyrics="$work/lyrics.txt"
printf '%b' 'title, not timed\r\n' '[]\x82\xa0\r\n' '[]\x82\xa2\r\n' >"$lyrics" # あ, い
cp "$lyrics" "$work/lyrics-before.txt"

start_program "$program"
load_through_dialog "$lyrics"

start_clock
xdotool key Return
wait_for_unsaved
xdotool key Return
stop_clock

exported="$work/exported.lrc"
for _ in 1 2 3; do
    focus "$window"
    xdotool key ctrl+e
    if wait_for 10 have_dialog; then
        break
    fi
done
have_dialog || fail "Ctrl+E opened no save dialog"
answer_open_dialog "$work/exported"
exported_exists() { [[ -s $exported ]]; }
wait_for 10 exported_exists || fail "nothing was written to $exported"

cmp -s "$lyrics" "$work/lyrics-before.txt" || fail "the export changed the lyric file"
echo "exported: $(tr '\n' ' ' <"$exported")"
mapfile -t lines <"$exported"
((${#lines[@]} == 3)) || fail "expected 3 lines, found ${#lines[@]}"
[[ ${lines[0]} == "[re:Permina $version]" ]] || fail "the header is '${lines[0]}'"
[[ ${lines[1]} =~ ^\[00:[0-9]{2}\.[0-9]{2}\]あ$ ]] || fail "the first row is '${lines[1]}'"
[[ ${lines[2]} =~ ^\[00:[0-9]{2}\.[0-9]{2}\]い$ ]] || fail "the second row is '${lines[2]}'"
[[ ${lines[2]} > ${lines[1]} || ${lines[2]:0:10} == "${lines[1]:0:10}" ]] ||
    fail "the tags are out of order"
[[ $(tail -c1 "$exported" | od -An -c | tr -d ' ') == '\n' ]] || fail "no LF at the end"
grep -q $'\r' "$exported" && fail "the export holds CR"

# A name typed with another format's extension, the LRC filter still chosen: the file is what its
# extension says.
typed="$work/typed.ass"
focus "$window"
xdotool key ctrl+e
wait_for 10 have_dialog || fail "Ctrl+E opened no save dialog the second time"
answer_open_dialog "$typed"
typed_exists() { [[ -s $typed ]]; }
wait_for 10 typed_exists || fail "nothing was written to $typed"
[[ $(head -n1 "$typed") == "[Script Info]" ]] || fail "typed.ass holds: $(head -n3 "$typed")"
grep -qE '^Dialogue: 0,0:00:[0-9]{2}\.[0-9]{2},.*,あ$' "$typed" || fail "typed.ass has no row あ"
echo "PASS: the extension typed chose ASS over the LRC filter"

# Saved, the lyric file holds the same times in the program's own form.
click_save
saved_changed() { ! cmp -s "$lyrics" "$work/lyrics-before.txt"; }
wait_for 10 saved_changed || fail "the save wrote nothing"
quit_program
saved_tags=$(grep -aoE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]' "$lyrics" | tr '\n' ' ')
exported_tags=$(grep -oE '^\[[0-9]{2}:[0-9]{2}\.[0-9]{2}\]' "$exported" | tr '.' ':' | tr '\n' ' ')
[[ $saved_tags == "$exported_tags" ]] ||
    fail "the saved tags '$saved_tags' differ from the exported '$exported_tags'"
echo "PASS: the taps exported as LRC through the save dialog; the lyric file untouched until saved"
