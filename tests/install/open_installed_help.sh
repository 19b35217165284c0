#!/usr/bin/env bash
# Starts the installed program under Xvfb, clicks its help button as a user would, and checks
# that the desktop was asked to open the help page from the installed data folder. The desktop's
# opener is a stand-in that writes down what it was given.
#
# Usage: open_installed_help.sh PREFIX WORK_DIR
set -euo pipefail
prefix=$1
out=$2/help
source "$(dirname "$0")/../e2e/x_session.sh"

# The desktop's opener, as Qt finds it outside any desktop environment.
opened="$work/opened"
mkdir -p "$work/fake-bin"
cat >"$work/fake-bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
SCRIPT
chmod +x "$work/fake-bin/xdg-open"
export PATH="$work/fake-bin:$PATH"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID BROWSER

start_x_server
# Started from another folder: the help page is found from the program's own place.
start_program bash -c 'cd / && exec "$0"' "$prefix/bin/permina"

# The help button (？) at 368, 47, 23 x 22. A window that has only just appeared may miss the
# first click, so click again while nothing was opened.
have_opened() { [[ -s $opened ]]; }
for _ in 1 2 3; do
    click_control 368 47 23 22
    if wait_for 5 have_opened; then
        break
    fi
done
have_opened || fail "clicking the help button opened nothing"
expected="file://$prefix/share/permina/help.html"
[[ $(head -n1 "$opened") == "$expected" ]] ||
    fail "the help button opened '$(head -n1 "$opened")', not '$expected'"
echo "the installed program opened $expected"
