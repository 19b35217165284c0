#!/usr/bin/env bash
# An export of many files from the command line killed part way, with the real program: the
# files are made durable together, so the kill may fall between any two steps of the batch. Every
# export is then its old content, or its new one in full, or (a new one) not there; the next run
# writes each in full and leaves nothing else in the folder.
#
# Usage: survive_a_kill_while_exporting.sh PROGRAM WORK_FOLDER
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY
program=$1
work=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/lyrics" "$work/whole"
# 300 songs of 400 tagged rows each: a run takes long enough to be cut at several moments.
song="$work/song.txt"
seq 0 399 | sed 's/^\(.*\)$/[00:0\1:00]う[00:0\1:20]た[00:0\1:40] \1 番目の行/' >"$song"
for i in $(seq -w 1 300); do cp "$song" "$work/lyrics/song-$i.txt"; done
files=("$work"/lyrics/*.txt)

export_into() {
    "$program" --export elrc "${files[@]}" --output-dir "$1" --overwrite >/dev/null
}

# The exports as a run that is not cut writes them, and how long a run takes once the files are
# in the cache, as they are for the runs that are cut. The first half of a run is mostly the
# program's start: the kills fall mostly later, into the batch.
export_into "$work/whole"
start=$(date +%s%N)
export_into "$work/whole"
whole_ms=$((($(date +%s%N) - start) / 1000000))
echo "a whole run takes ${whole_ms} ms"

# Half the exports are there from before, the others are new.
start_over() {
    rm -rf "$work/out"
    mkdir -p "$work/out"
    for i in $(seq -w 1 2 300); do echo "an old export" >"$work/out/song-$i.lrc"; done
}

for percent in 20 40 55 65 75 85 95; do
    start_over
    "$program" --export elrc "${files[@]}" --output-dir "$work/out" --overwrite >/dev/null &
    pid=$! # the program itself, not a shell around it
    sleep "$(awk -v w="$whole_ms" -v p="$percent" 'BEGIN { printf "%.3f", w * p / 100000 }')"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    new=0 old=0 absent=0
    for i in $(seq -w 1 300); do
        export="$work/out/song-$i.lrc"
        if [[ ! -e $export ]]; then
            ((10#$i % 2 == 0)) || fail "song-$i.lrc, there before, is gone after a kill at $percent%"
            absent=$((absent + 1))
        elif cmp -s "$export" "$work/whole/song-$i.lrc"; then
            new=$((new + 1))
        elif [[ $(cat "$export") == "an old export" ]]; then
            old=$((old + 1))
        else
            fail "song-$i.lrc is neither old nor new after a kill at $percent%"
        fi
    done
    echo "killed at $percent%: $new new, $old old, $absent not there yet"

    # The next run writes every export whole and leaves no file of the killed one.
    export_into "$work/out"
    diff -r "$work/whole" "$work/out" >/dev/null ||
        fail "after a kill at $percent% the next run left: $(diff -rq "$work/whole" "$work/out" | head -3)"
done
echo "PASS: an export of many files killed at several moments left each old or new, and nothing else"
