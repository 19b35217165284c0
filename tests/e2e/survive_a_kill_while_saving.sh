#!/usr/bin/env bash
# A save in place killed part way, with the real program under a real X server: the file has a
# second name, so セーブ writes over it. The program is killed at a moment in the save; started
# again and loaded, the file is its old content or its new one in full, never a mix, and nothing
# of the save is left beside it.
#
# Usage: survive_a_kill_while_saving.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

# Some 30 MiB of rows, written row by row as an editor would: a save takes long enough to be cut.
lyrics="$work/lyrics"
mkdir -p "$lyrics"
song="$lyrics/song.txt"
seq 0 1499999 | sed 's/^/[]row /; s/$/ of the song\r/' >"$song"
cp "$song" "$work/song-before.txt"
ln "$song" "$lyrics/second-name.txt"

only_the_file_is_left() {
    local names
    names=$(cd "$lyrics" && ls -A | sort | tr '\n' ' ')
    [[ $names == "second-name.txt song.txt " ]] ||
        fail "files beside the lyrics: $names"
}

# 1.5M rows take a while to come in, longest under the sanitizers on a small machine; while they
# do, a box blocks the window. They are in once ロード greys out. Looked at twice a second, not ten
# times: each look is a picture of the window.
wait_for_rows() {
    for _ in $(seq 240); do
        load_disabled && return
        sleep 0.5
    done
    fail "the lyrics did not load"
}

start_x_server
delays=(0.02 0.05 0.09 0.15)
for delay in "${delays[@]}"; do
    start_program "$program"
    load_through_dialog "$song"
    wait_for_rows
    start_clock
    xdotool key Return
    stop_clock # and so the tap before it is in: the save starts with the click
    before_save=$(stat -c %Y.%s "$song")
    xdotool mousemove --sync --window "$window" $((375 + 37)) $((184 + 12))
    xdotool click 1 # セーブ
    sleep "$delay"
    kill -9 "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
    echo "killed ${delay}s into the save (file then: $(stat -c %s "$song") bytes, was $before_save)"

    # Started again, the file is loaded: a cut-off save is rolled back first.
    start_program "$program"
    load_through_dialog "$song"
    wait_for_rows # 終了 would meet the box the rows come in behind
    quit_program
    first=$(head -c 40 "$song" | head -n1)
    if cmp -s "$song" "$work/song-before.txt"; then
        echo "old content, whole"
    elif [[ $first =~ ^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]row\ 0\ of\ the\ song$'\r'$ ]] &&
        cmp -s <(tail -n +2 "$song") <(tail -n +2 "$work/song-before.txt"); then
        echo "new content, whole"
        cp "$work/song-before.txt" "$song" # the same file: both names see it
    else
        fail "after a kill ${delay}s into the save the file is neither old nor new: $first"
    fi
    only_the_file_is_left
    cmp -s "$song" "$lyrics/second-name.txt" || fail "the two names no longer share the file"
done
echo "PASS: a save killed at several moments left the old or the new content, and nothing else"
