#!/usr/bin/env bash
# Starts the installed program under Xvfb, clicks its help button as a user would, and checks
# that the desktop was asked to open the help page from the installed data folder. The desktop's
# opener is a stand-in that writes down what it was given.
#
# Usage: open_installed_help.sh PREFIX WORK_DIR
set -euo pipefail
export LC_ALL=C

prefix=$1
work=$2/help
rm -rf "$work"
mkdir -p "$work/fake-bin"
log="$work/permina.log"

xvfb_pid=""
program_pid=""
cleanup() {
    local pid
    for pid in "$program_pid" "$xvfb_pid"; do
        if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [[ -s $log ]] && cat "$log" >&2
    exit 1
}

wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The desktop's opener, as Qt finds it outside any desktop environment.
opened="$work/opened"
cat >"$work/fake-bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
SCRIPT
chmod +x "$work/fake-bin/xdg-open"
export PATH="$work/fake-bin:$PATH"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID BROWSER

display_file="$work/display"
# -noreset: without it the server starts over whenever its last client goes, and refuses the
# program if it connects at that moment (as x_session.sh says of the end-to-end cases).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
display_ready() { [[ -s $display_file ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
wait_for 20 display_ready || fail "Xvfb gave no display number"
kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$display_file")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
wait_for 20 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"

# Started from another folder: the help page is found from the program's own place.
(cd / && exec "$prefix/bin/permina") >"$log" 2>&1 &
program_pid=$!
main_window() { xdotool search --onlyvisible --pid "$program_pid" --name 'ペルミナ' 2>/dev/null | head -n1; }
have_main_window() { [[ -n $(main_window) ]]; }
wait_for 30 have_main_window || fail "the main window did not appear"
window=$(main_window)
xdotool windowfocus "$window" 2>/dev/null || true
sleep 0.3

# The help button (？) at 368, 47, 23 x 22. A window that has only just appeared may miss the
# first click, so click again while nothing was opened.
have_opened() { [[ -s $opened ]]; }
for _ in 1 2 3; do
    xdotool mousemove --sync --window "$window" $((368 + 11)) $((47 + 11))
    sleep 0.1
    xdotool click 1
    if wait_for 5 have_opened; then
        break
    fi
done
have_opened || fail "clicking the help button opened nothing"
expected="file://$prefix/share/permina/help.html"
[[ $(head -n1 "$opened") == "$expected" ]] ||
    fail "the help button opened '$(head -n1 "$opened")', not '$expected'"
echo "the installed program opened $expected"
