#!/usr/bin/env bash
# The real program's options that print and end: no window is shown, the exit code says how it
# went, and what is printed goes to the right stream.
#
# Usage: command_line_options.sh PROGRAM VERSION
set -euo pipefail
export QT_QPA_PLATFORM=offscreen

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
done

run --no-such-option lyrics.txt
((code == 1)) || fail "an unknown option ended with $code"
[[ -z $out && $err == *no-such-option* ]] || fail "an unknown option printed '$out' / '$err'"
echo "PASS: --version, --help, -h and an unknown option"
