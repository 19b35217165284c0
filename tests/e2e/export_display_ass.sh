#!/usr/bin/env bash
# The karaoke display ASS from the command line with the real program and no display: a Shift-JIS
# sheet with a ruby line comes out as positioned, swept events (ffprobe reads each row's and the
# reading's at the times they show), measured in the machine's font; a chosen style whose font
# the machine lacks is told by name, with a non-zero exit and no file left.
#
# Usage: export_display_ass.sh PROGRAM WORK_FOLDER
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb # would fail without a display: the export must not need one

program=$1
work=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/out"
printf '%s\r\n' '[00:01:00]夜[00:01:50]空[00:02:00]を[00:03:00]' \
    '[00:03:50]見上げ[00:04:50]た[00:06:00]' '' '@Ruby1=夜空,よ[00:00:40]ぞ[00:00:80]ら' |
    iconv -f UTF-8 -t SHIFT_JIS >"$work/sheet.txt"
cp "$work/sheet.txt" "$work/sheet.before"

timeout 20 "$program" --export ass-karaoke "$work/sheet.txt" --output-dir "$work/out" \
    >"$work/stdout" 2>"$work/stderr" || fail "the export failed: $(cat "$work/stderr")"
written="$work/out/sheet.ass"
grep -qF -- "$written" "$work/stdout" || fail "$written not named: $(cat "$work/stdout")"
cmp -s "$work/sheet.txt" "$work/sheet.before" || fail "the lyrics changed"

# The upper row and its reading show from the start (the first tag is within the lead-in) until
# both rows are cleared a second after the last is sung; the lower row from 1.5 s before its tag.
read=$(ffprobe -v error -show_entries packet=pts_time,duration_time -of csv=p=0 "$written") ||
    fail "ffprobe cannot read $written"
[[ $read == "0.000000,7.000000
0.000000,7.000000
2.000000,5.000000" ]] || fail "ffprobe read the events of $written as: $read"
grep -q '^PlayResX: 1920$' "$written" && grep -q '^PlayResY: 1080$' "$written" ||
    fail "the frame is not 1920x1080"
# Placed by the font's own metrics: the box of Noto Sans CJK JP Bold at 64 reaches 12.73 px
# below the baseline at 890 (not the quarter of the size a guess would give).
# Each piece swept by its tags, its edge turning white over the same time.
grep -qF 'Row,,0,0,0,,{\an1\pos(96,902.73)}{\k100}{\kf50\3c&H301818&\t(1000,1500,\3c&HFFFFFF&)}夜' \
    "$written" ||
    fail "the upper row is not as laid out: $(grep Dialogue "$written")"
grep -qF 'Reading,,0,0,0,,{\an1\pos(111.19,' "$written" ||
    fail "the reading is not centred over 夜空: $(grep Reading, "$written")"
grep -qF '{\k100}{\kf40\3c&H301818&\t(1000,1400,\3c&HFFFFFF&)}よ{\kf40\' "$written" ||
    fail "the reading is not swept by its morae: $(grep Reading, "$written")"
echo "PASS: the display ASS of a Shift-JIS sheet with ruby, read by ffprobe at its times"

# A chosen style naming a font the machine lacks.
mkdir -p "$XDG_DATA_HOME/permina/styles" "$XDG_CONFIG_HOME/permina"
printf 'font=No Such Family Anywhere\n' >"$XDG_DATA_HOME/permina/styles/missing.style"
printf '[video]\nstyle=missing\n' >"$XDG_CONFIG_HOME/permina/permina.conf"
rm -f "$written"
code=0
timeout 20 "$program" --export ass-karaoke "$work/sheet.txt" --output-dir "$work/out" \
    >"$work/stdout" 2>"$work/stderr" || code=$?
((code != 0)) || fail "the export with a missing font ended with 0"
grep -q 'No Such Family Anywhere' "$work/stderr" ||
    fail "the missing font was told as '$(cat "$work/stderr")'"
[[ -z $(ls -A "$work/out") ]] || fail "files were left: $(ls -A "$work/out")"
echo "PASS: a style's missing font is told by name, no file left"
