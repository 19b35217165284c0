#!/usr/bin/env bash
# The TTML export read by the lyric reader of the streaming-lyrics community (AMLL's, installed
# from npm by script/setup at the version tests/readers pins): every line, at its exact times.
# Skipped (77) where the reader is not installed.
#
# Usage: ttml_read_by_a_lyric_reader.sh PROGRAM READERS_FOLDER DATA_FOLDER WORK_FOLDER
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY

program=$1
readers=$2
data=$3
work=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! command -v node >/dev/null || [[ ! -d $readers/node_modules/@applemusic-like-lyrics/ttml ]]; then
    echo "SKIP: the TTML lyric reader is not installed (script/setup installs it)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cp "$data/sheet-utf8.txt" "$work/sheet.txt"
# Times to the millisecond, a repeated line, an offset: the cases a reader is most likely to
# read differently.
printf '%s\n' '[offset:+500]' '[00:17.292]あ[00:17.998]い[00:21.042]' \
    '[00:22.000][00:40.000]くりかえし' '[00:30.000]なか' >"$work/more.txt"
timeout 20 "$program" --export ttml "$work/sheet.txt" "$work/more.txt" --output-dir "$work/out" \
    >/dev/null || fail "the export failed"

read_lines() { node "$readers/ttml_lines.mjs" "$1"; }
read=$(read_lines "$work/out/sheet.ttml") || fail "the reader failed on sheet.ttml"
expected="1000 3500 1000-3500:はじめの行
3500 5000 3500-4000:あ 4000-4250:な 4250-5000:た
5200 5600 5200-5400:ラ 5400-5600:う！
6000 8000 6000-8000:A & B <C>
3598000 3601000 3598000-3599000:ま 3600500-3601000:た
7384560 7389560 7384560-7389560:最後"
[[ $read == "$expected" ]] || fail "sheet.ttml read as:
$read"
read=$(read_lines "$work/out/more.ttml") || fail "the reader failed on more.ttml"
expected="16792 20542 16792-17498:あ 17498-20542:い
21500 29500 21500-29500:くりかえし
29500 39500 29500-39500:なか
39500 44500 39500-44500:くりかえし"
[[ $read == "$expected" ]] || fail "more.ttml read as:
$read"
echo "PASS: the lyric reader reads every line of both TTML exports at its times"
