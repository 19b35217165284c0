#!/usr/bin/env bash
# Batch export with the real program and no display: several lyric files (a Shift-JIS one, a
# UTF-8 one, one that cannot be read) into every format. The files that can be read are written
# as the hand-written files say, the one that cannot is named, the lyric files stay as they were,
# and other programs read the results: ffprobe finds the cues of the subtitles at their times,
# xmllint parses the TTML. Millisecond times, an offset and a repeated line reach ffprobe too.
#
# Usage: export_from_command_line.sh PROGRAM VERSION DATA_FOLDER WORK_FOLDER
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb # would fail without a display: the export must not need one

program=$1
version=$2
data=$3
work=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/lyrics" "$work/out"
cp "$data/sheet-sjis.txt" "$data/sheet-utf8.txt" "$work/lyrics/"
mkdir "$work/lyrics/unreadable.txt" # a folder: no lyrics to read

# The hand-written files name version 1.000; the program names its own.
expected() {
    sed "s/Permina 1\.000/Permina $version/" "$data/$1"
}

declare -A golden=([lrc]=expected.lrc [elrc]=expected-enhanced.lrc [ass]=expected.ass
    [srt]=expected.srt [vtt]=expected.vtt [ttml]=expected.ttml)
declare -A extension=([lrc]=lrc [elrc]=lrc [ass]=ass [srt]=srt [vtt]=vtt [ttml]=ttml)

for format in lrc elrc ass srt vtt ttml; do
    out="$work/out/$format"
    mkdir -p "$out"
    code=0
    timeout 20 "$program" --export "$format" "$work/lyrics/sheet-sjis.txt" \
        "$work/lyrics/unreadable.txt" "$work/lyrics/sheet-utf8.txt" --output-dir "$out" \
        >"$work/stdout" 2>"$work/stderr" || code=$?
    ((code == 1)) || fail "$format: ended with $code: $(cat "$work/stderr")"
    [[ $(wc -l <"$work/stdout") == 2 ]] || fail "$format: printed $(cat "$work/stdout")"
    [[ $(wc -l <"$work/stderr") == 1 && $(cat "$work/stderr") == *unreadable.txt* ]] ||
        fail "$format: the unreadable file was told as '$(cat "$work/stderr")'"
    for sheet in sheet-sjis sheet-utf8; do
        written="$out/$sheet.${extension[$format]}"
        grep -qF -- "$written" "$work/stdout" || fail "$format: $written not named"
        cmp -s <(expected "${golden[$format]}") "$written" ||
            fail "$format: $written differs: $(diff <(expected "${golden[$format]}") "$written")"
    done
done
cmp -s "$data/sheet-sjis.txt" "$work/lyrics/sheet-sjis.txt" || fail "the Shift-JIS lyrics changed"
cmp -s "$data/sheet-utf8.txt" "$work/lyrics/sheet-utf8.txt" || fail "the UTF-8 lyrics changed"
echo "PASS: every format of both sheets as written by hand; the unreadable file named"

# The cues as another program reads them: start and length in seconds.
cues="1.000000,2.500000
3.500000,1.500000
5.200000,0.400000
6.000000,2.000000
3598.000000,3.000000
7384.560000,5.000000"
for format in srt vtt ass; do
    file="$work/out/$format/sheet-sjis.$format"
    read=$(ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 "$file") ||
        fail "ffprobe cannot read $file"
    [[ $read == "$cues" ]] || fail "ffprobe read the cues of $file as: $read"
done
echo "PASS: ffprobe reads the six cues of the SRT, WebVTT and ASS files at their times"

# Times to the millisecond, an offset and a repeated line, as ffprobe reads them: every cue at
# its time less the offset, the repeat in time order (ASS to the hundredth).
printf '%s\n' '[offset:+500]' '[00:17.292]あ[00:17.998]い[00:21.042]' \
    '[00:22.000][00:40.000]くりかえし' '[00:30.000]なか' >"$work/lyrics/more.txt"
for format in srt vtt ass; do
    timeout 20 "$program" --export "$format" "$work/lyrics/more.txt" --output-dir "$work/more" \
        >/dev/null || fail "$format: the export of more.txt failed"
    file="$work/more/more.$format"
    read=$(ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 "$file") ||
        fail "ffprobe cannot read $file"
    first=16.792000
    [[ $format == ass ]] && first=16.790000
    [[ $read == "$first,3.750000
21.500000,8.000000
29.500000,10.000000
39.500000,5.000000" ]] || fail "ffprobe read the cues of $file as: $read"
done
echo "PASS: ffprobe reads millisecond times, the offset and a repeated line at their times"

xmllint --noout "$work/out/ttml/sheet-sjis.ttml" || fail "xmllint cannot parse the TTML"
echo "PASS: xmllint parses the TTML"
