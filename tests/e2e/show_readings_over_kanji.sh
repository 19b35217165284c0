#!/usr/bin/env bash
# Readings shown in the list with the real program under a real X server: a Shift-JIS sheet with
# a ruby line for 夜空 shows よぞら in a band above those kanji of the first row, and nothing above
# the second row, whose 夜 alone has no reading; the rows below keep the height of a line. The
# same sheet with the ruby line as a plain "@" row is the picture to hold it to.
#
# Usage: show_readings_over_kanji.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

# []夜空を見た, []夜を見た, a blank row, the ruby line @Ruby1=夜空,よぞら (or @Title=夜空), and
# []夜を見た again.
rows='[]\x96\xe9\x8b\xf3\x82\xf0\x8c\xa9\x82\xbd\r\n[]\x96\xe9\x82\xf0\x8c\xa9\x82\xbd\r\n\r\n'
last='[]\x96\xe9\x82\xf0\x8c\xa9\x82\xbd\r\n'
printf "${rows}"'@Ruby1=\x96\xe9\x8b\xf3,\x82\xe6\x82\xbc\x82\xe7\r\n'"${last}" >"$work/ruby.txt"
printf "${rows}"'@Title=\x96\xe9\x8b\xf3\r\n'"${last}" >"$work/plain.txt"
cp "$work/ruby.txt" "$work/ruby.before"

start_x_server

# The runs of pixel rows with ink in the list (its place in the window is the form's), each as
# "top bottom left right", top to bottom; frame lines a pixel high are no ink.
ink_runs() {
    import -window "$window" -crop 440x94+12+81 +repage -colorspace Gray -depth 8 "$work/list.pgm"
    python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    if data[at:at + 1] == b"#":
        at = data.index(b"\n", at)
        continue
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
width, height = int(fields[1]), int(fields[2])
pixels = data[at + 1:]
runs, run = [], None
for y in range(height):
    dark = [x for x in range(width) if pixels[y * width + x] < 110]
    if dark and run is None:
        run = [y, y, min(dark), max(dark)]
    elif dark:
        run[1], run[2], run[3] = y, min(run[2], min(dark)), max(run[3], max(dark))
    elif run is not None:
        if run[1] > run[0]:
            runs.append(run)
        run = None
if run is not None and run[1] > run[0]:
    runs.append(run)
for r in runs:
    print(*r)
' <"$work/list.pgm"
}
# The list of the sheet named, as its ink runs once four rows of text show.
picture_of() {
    start_program "$program" "$1" >&2
    four_rows() { (($(ink_runs | wc -l) >= 4)); }
    wait_for 10 four_rows || fail "the rows of $1 were not drawn: $(ink_runs)"
    ink_runs
    quit_program >&2
}

plain=$(picture_of "$work/plain.txt")
ruby=$(picture_of "$work/ruby.txt")
echo "without ruby (top bottom left right):" $plain
echo "with ruby:" $ruby
mapfile -t plain_runs <<<"$plain"
mapfile -t ruby_runs <<<"$ruby"
((${#ruby_runs[@]} == ${#plain_runs[@]} + 1)) ||
    fail "not one band of ink more with the ruby line: ${#ruby_runs[@]} runs against ${#plain_runs[@]}"
read -r band_top band_bottom band_left band_right <<<"${ruby_runs[0]}"
read -r row0_top _ row0_left row0_right <<<"${ruby_runs[1]}"
read -r row1_top _ _ _ <<<"${ruby_runs[2]}"
read -r plain0_top _ plain0_left plain0_right <<<"${plain_runs[0]}"
read -r plain1_top _ _ _ <<<"${plain_runs[1]}"
read -r ruby_last _ _ _ <<<"${ruby_runs[-1]}"
read -r plain_last _ _ _ <<<"${plain_runs[-1]}"
# The band lies above the first row's text, over its kanji: past the brackets "[]", within the
# first half of the text (夜空 of 夜空を見た).
((band_bottom < row0_top)) || fail "the readings are not above the row"
((row0_left == plain0_left && row0_right == plain0_right)) || fail "the first row's text moved sideways"
text_width=$((row0_right - row0_left))
((band_left > row0_left + text_width / 8)) || fail "the reading starts over the brackets"
((band_right < row0_left + text_width * 5 / 8)) || fail "the reading reaches past 夜空"
# Only the first row grew: the second starts a line below it in both pictures, and the rows
# below keep their places from there.
((row1_top - row0_top == plain1_top - plain0_top)) || fail "the second row is not a line below the first"
((ruby_last - row1_top == plain_last - plain1_top)) || fail "the rows below the second moved"
((row0_top > plain0_top)) || fail "the first row did not grow by the band"
cmp -s "$work/ruby.txt" "$work/ruby.before" || fail "showing the readings changed the file"
echo "PASS: よぞら drawn above 夜空 of the first row, nothing above the second"
