#!/usr/bin/env bash
# The suite's first and last test: whether the user's own config folder is after the suite as
# it was before. The first records a fingerprint of it (every entry's name, kind, size, time and
# content), the last compares: a test that wrote the user's settings fails the suite.
#
# Usage: user_config.sh record|compare FINGERPRINT_FILE
set -euo pipefail

mode=$1
saved=$2
config=${XDG_CONFIG_HOME:-$HOME/.config}

fingerprint() {
    if [[ ! -e $config ]]; then
        echo "absent"
        return
    fi
    (cd "$config" && find . -printf '%p %y %s %T@ %l\n' | LC_ALL=C sort)
    (cd "$config" && find . -type f -readable -print0 | LC_ALL=C sort -z | xargs -0r md5sum)
}

case $mode in
record)
    fingerprint >"$saved"
    echo "recorded $config"
    ;;
compare)
    [[ -f $saved ]] || { echo "FAIL: no fingerprint recorded in $saved" >&2; exit 1; }
    if ! changes=$(diff "$saved" <(fingerprint)); then
        echo "FAIL: the suite changed the user's config folder $config:" >&2
        echo "$changes" >&2
        exit 1
    fi
    echo "PASS: $config is as it was before the suite"
    ;;
*)
    echo "usage: $0 record|compare FINGERPRINT_FILE" >&2
    exit 2
    ;;
esac
