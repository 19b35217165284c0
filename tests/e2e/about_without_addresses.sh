#!/usr/bin/env bash
# The About box of a build that sets no author's addresses (the default build's): the notes
# that none is set are plain text, drawn in the captions' black, not in a link's blue.
#
# Usage: about_without_addresses.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

start_x_server
start_program "$program"

# ！ at 400, 47, 23 x 22 opens the box; a window that has only just appeared may miss the click.
for _ in 1 2 3; do
    click_control 400 47 23 22
    wait_for 5 have_dialog && break
done
have_dialog || fail "！ showed no About box"
box=$(dialog_window)
# The box is drawn once it is mapped: wait until its picture has dark text in it.
picture="$out/about.png"
drawn() {
    import -window "$box" "$picture" 2>/dev/null &&
        [[ $(convert "$picture" -colorspace Gray -threshold 25% -negate -format '%[fx:mean > 0.005]' info:) == 1 ]]
}
wait_for 10 drawn || fail "the About box was never drawn"
# The pixels of a link's blue (far more blue than red or green) in the whole box.
blue=$(convert "$picture" -fx '(b > 0.6 && r < 0.3 && g < 0.3) ? 1 : 0' -format '%[fx:mean*w*h]' info:)
echo "blue pixels in the About box: $blue"
((${blue%.*} == 0)) || fail "the About box draws $blue pixels in a link's blue ($picture)"
# OK is the default button; under load the focus can land after the key.
for _ in 1 2 3; do
    focus "$box"
    xdotool key Return
    wait_for "$retry_seconds" no_dialog && break
done
no_dialog || fail "the About box did not close on Enter"
quit_program
echo "PASS: without addresses the About box shows its notes as plain text"
