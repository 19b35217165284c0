#!/usr/bin/env bash
# What is already at an export's name, with the real program. On the command line: a file there
# is replaced only with --overwrite, a link there never leads the export on to its target, and a
# lyric file of the batch is never an output; each refusal is one line on the error output and
# the other files are still written. A file whose name is not UTF-8 is reached by its bytes.
# In the window, under a real X server: Ctrl+E onto a link asks a question naming the link and
# its target; キャンセル writes nothing, 上書きする replaces the link itself with a new file.
#
# Usage: export_over_a_link_or_a_file.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"
export XDG_CONFIG_HOME="$work/config"

lyrics="$work/lyrics"
mkdir -p "$lyrics"
printf '[00:01:00]a\r\n' >"$lyrics/song.txt"
printf 'hand-made\r\n' >"$lyrics/song.lrc"
printf '[00:02:00]b\r\n' >"$lyrics/a.txt"
printf '[00:03:00]c\r\n' >"$lyrics/a.lrc" # an input of the batch too
printf '[00:04:00]d\r\n' >"$lyrics/linked.txt"
printf 'my own\r\n' >"$lyrics/mine.txt"
ln -s mine.txt "$lyrics/linked.lrc"
printf '[00:05:00]e\r\n' >"$lyrics/sj"$'\x82\xa0'".txt" # "sjあ" in Shift-JIS

export_batch() {
    set +e
    timeout 20 "$program" --export lrc "$@" "$lyrics/song.txt" "$lyrics/a.txt" "$lyrics/a.lrc" \
        "$lyrics/linked.txt" "$lyrics/sj"$'\x82\xa0'".txt" >"$work/stdout" 2>"$work/stderr"
    status=$?
    set -e
    echo "exit $status; errors:"
    cat "$work/stderr"
}

export_batch
((status == 1)) || fail "a batch with refusals exited $status"
[[ $(cat "$lyrics/song.lrc") == $'hand-made\r' ]] || fail "song.lrc was replaced without --overwrite"
(($(wc -l <"$work/stderr") == 4)) || fail "expected one line for each of the four refusals"
grep -q "song.lrc" "$work/stderr" || fail "the refusal does not name song.lrc"
grep -q "linked.lrc.*mine.txt" "$work/stderr" || fail "the refusal does not name the link and its target"
[[ -s "$lyrics/sj"$'\x82\xa0'".lrc" ]] || fail "the file whose name is not UTF-8 was not exported"

rm "$lyrics/sj"$'\x82\xa0'".lrc"
export_batch --overwrite
((status == 1)) || fail "a batch with refusals exited $status"
grep -q '^\[00:01.00\]a$' "$lyrics/song.lrc" || fail "--overwrite did not replace song.lrc"
(($(wc -l <"$work/stderr") == 3)) || fail "expected one line for each of the three refusals"
for file in a.lrc mine.txt; do
    [[ -f $lyrics/$file ]] || fail "$file is gone"
done
[[ $(cat "$lyrics/a.lrc") == $'[00:03:00]c\r' ]] || fail "an input of the batch was written"
[[ $(cat "$lyrics/mine.txt") == $'my own\r' ]] || fail "the export wrote through the link"
[[ -L $lyrics/linked.lrc ]] || fail "the link is gone"

# The window: Ctrl+E onto the link.
start_x_server
start_program "$program"
load_through_dialog "$lyrics/song.txt"

# A window of the program's own other than the main window: not one of Qt's that pass by (the
# list of completions of a typed name, named as the program's binary, or not at all), which may
# still show for a moment after its dialog and would take a key sent to the dialog.
own_window() {
    local each name
    for each in $(visible_windows); do
        [[ $each == "$window" ]] && continue
        name=$(xdotool getwindowname "$each" 2>/dev/null) || continue
        if [[ -n $name && $name != permina ]]; then
            echo "$each"
            return 0
        fi
    done
    return 1
}
have_own_window() { own_window >/dev/null; }

# Ctrl+E, the link's name typed into the save dialog, and the question that follows it.
export_onto_link() {
    local dialog=""
    for _ in 1 2 3; do
        focus "$window"
        xdotool key ctrl+e
        if wait_for 10 have_own_window; then
            break
        fi
    done
    dialog=$(own_window) || fail "Ctrl+E opened no save dialog"
    echo "save dialog $dialog: $(xdotool getwindowname "$dialog")"
    focus "$dialog"
    xdotool type --delay 15 "$lyrics/linked.lrc"
    save_dialog_gone() { ! visible_windows | grep -x "$dialog" >/dev/null; }
    for _ in 1 2 3; do
        xdotool key Return
        if wait_for "$retry_seconds" save_dialog_gone; then
            break
        fi
    done
    save_dialog_gone || fail "the save dialog did not close"
    # The question, once the dialog is gone: a window of the program's other than both, under
    # the program's title. Other windows of Qt's own (named as the program's binary) may show
    # for a moment meanwhile, and a key sent to one would never reach the question.
    question_shown() {
        local each
        question=""
        for each in $(visible_windows); do
            if [[ $each != "$window" && $each != "$dialog" &&
                $(xdotool getwindowname "$each" 2>/dev/null) == 'ペルミナ' ]]; then
                question=$each
                return 0
            fi
        done
        return 1
    }
    wait_for 20 question_shown || fail "no question before the link was replaced"
    echo "question $question: $(xdotool getwindowname "$question")"
    focus "$question"
}

export_onto_link
# キャンセル: a key sent before the question takes the keyboard is lost, so it is sent again while
# the question is still there.
question_gone() { ! visible_windows | grep -x "$question" >/dev/null; }
for _ in 1 2 3; do
    xdotool key Escape
    if wait_for "$retry_seconds" question_gone; then
        break
    fi
done
question_gone || fail "the question did not close on Escape"
[[ -L $lyrics/linked.lrc ]] || fail "the link was replaced without the user's word"
[[ $(cat "$lyrics/mine.txt") == $'my own\r' ]] || fail "the export wrote through the link"

export_onto_link
xdotool key shift+Tab space # from キャンセル, the default, to 上書きする
link_replaced() { [[ ! -L $lyrics/linked.lrc && -s $lyrics/linked.lrc ]]; }
wait_for 10 link_replaced || fail "上書きする did not replace the link"
have_own_window && fail "a box is still open after the export"
quit_program
[[ $(cat "$lyrics/mine.txt") == $'my own\r' ]] || fail "the export wrote through the link"
grep -q '^\[00:01.00\]a$' "$lyrics/linked.lrc" || fail "the new file does not hold the export"
echo "PASS: exports replace no file unasked, never write through a link, and never an input"
