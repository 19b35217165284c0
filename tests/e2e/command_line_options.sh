#!/usr/bin/env bash
# The real program's options that print and end: no window is shown, the exit code says how it
# went, and what is printed goes to the right stream.
#
# Usage: command_line_options.sh PROGRAM VERSION
set -euo pipefail
# As in a terminal without a desktop: no display of any kind, nor a platform chosen for Qt.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

program=$1
version=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run ARGS...: sets `out`, `err` and `code`.
run() {
    local out_file err_file
    out_file=$(mktemp)
    err_file=$(mktemp)
    code=0
    timeout 20 "$program" "$@" >"$out_file" 2>"$err_file" || code=$?
    out=$(cat "$out_file")
    err=$(cat "$err_file")
    rm -f "$out_file" "$err_file"
}

run --version
((code == 0)) || fail "--version ended with $code: $err"
[[ $out == "permina $version" ]] || fail "--version printed '$out'"

for option in --help -h; do
    run "$option"
    ((code == 0)) || fail "$option ended with $code: $err"
    [[ $out == *permina*"[歌詞ファイル] [曲ファイル]"* && $out == *--version* ]] ||
        fail "$option printed '$out'"
    # In Japanese throughout, Qt's own lines and the values' names too.
    [[ $out == *使い方:* && $out == *"--export <形式>"* && $out == *"--output-dir <フォルダ>"* ]] ||
        fail "$option printed English beside the Japanese: '$out'"
    [[ $out != *Usage* && $out != *Options:* && $out != *"  files "* ]] ||
        fail "$option printed English beside the Japanese: '$out'"
done

# An option the program does not know may be one of Qt's for the window system: that is told
# once the application (and so a platform) is made.
QT_QPA_PLATFORM=offscreen run --no-such-option lyrics.txt
((code == 1)) || fail "an unknown option ended with $code"
[[ -z $out && $err == *no-such-option* ]] || fail "an unknown option printed '$out' / '$err'"
echo "PASS: --version, --help, -h and an unknown option, without a display"
