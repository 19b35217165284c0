#!/usr/bin/env bash
# F1 and ？ where the desktop's opener is there but fails (xdg-open ends with exit code 3, as when
# its browser refuses to run as root): the program's own help window shows the page, once for
# F1 and, in a second run, for a click on ？.
#
# Usage: show_help_when_the_opener_fails.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

opened="$work/opened"
mkdir -p "$work/fake-bin"
cat >"$work/fake-bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
exit 3
SCRIPT
chmod +x "$work/fake-bin/xdg-open"
export PATH="$work/fake-bin:$PATH"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID BROWSER

start_x_server
start_program "$program"

# The windows of the program titled as the help page is.
help_windows() {
    local candidate
    for candidate in $(visible_windows); do
        [[ $(xdotool getwindowname "$candidate" 2>/dev/null) == 'ペルミナ ヘルプ'* ]] && echo "$candidate"
    done
    return 0
}
have_help_window() { [[ -n $(help_windows) ]]; }
no_help_window() { ! have_help_window; }
opened_times() { [[ -f $opened ]] && wc -l <"$opened" || echo 0; }

# show_help HOW...: asks for the help as given (a key or a click), again while nothing was asked
# of the opener (a window that has only just appeared may miss the first), and waits for the
# program's own window.
show_help() {
    local before
    before=$(opened_times)
    asked() { (($(opened_times) > before)); }
    for _ in 1 2 3; do
        focus "$window"
        "$@"
        wait_for 5 asked && break
    done
    asked || fail "$* asked nothing of the desktop's opener"
    wait_for 20 have_help_window || fail "after $* the opener failed and no help window showed"
    grep -q '^file://.*help\.html$' "$opened" || fail "the opener was given $(cat "$opened")"
    echo "$*: the opener failed, the program's own window shows the help"
}

# F1 in one run, ？ in a second one.
show_help xdotool key F1
# The help window may lie over 終了.
xdotool windowraise "$window"
quit_program
start_program "$program"
no_help_window || fail "a help window showed before it was asked for: $(for w in $(visible_windows); do xdotool getwindowname "$w"; done)"
show_help click_control 368 47 23 22
[[ $(help_windows | wc -l) == 1 ]] ||
    fail "more than one help window"
xdotool windowraise "$window"
quit_program
echo "PASS: F1 and ？ show the program's own help when the desktop's opener fails"
