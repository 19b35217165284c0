#!/usr/bin/env bash
# Starts the real program with a lyric file and a song that takes as long to open as the case
# wants, on any machine: a sound song whose file this script holds a lease on, so that the
# program's open of it waits until the lease is let go. The opening runs in the background: a box
# says so over the window, Escape cancels it, no failure is shown, the song is not bound once its
# file opens after all, and the window goes on as without a song: a tap with the stopwatch and
# Ctrl+S write a tag into the file.
#
# Usage: cancel_a_slow_song.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

lyrics="$work/lyrics.txt"
printf '[]one\r\n[]two\r\n' >"$lyrics"
song="$work/slow.mp3"
make_sine_song "$song" 3

# A write lease (F_SETLEASE, F_WRLCK) makes another process's open of the file wait until the
# holder lets it go (or the kernel's lease-break-time, 45 s, passes). The holder writes "held"
# once it has the lease and "asked" when the program's open comes; it lets go once the file
# "$work/release" is there.
lease="$work/lease"
perl -e '
    use strict;
    my ($file, $said, $release) = @ARGV;
    sub say_it { open(my $out, ">>", $said) or die "$said: $!"; print $out "$_[0]\n"; close $out }
    $SIG{IO} = sub { say_it("asked") };
    open(my $held, "<", $file) or die "$file: $!";
    fcntl($held, 1024, 1) or die "no lease on $file: $!"; # F_SETLEASE, F_WRLCK
    say_it("held");
    select(undef, undef, undef, 0.05) until -e $release;
' "$song" "$lease" "$work/release" &
lease_says() { [[ -f $lease ]] && grep -qx "$1" "$lease"; }
wait_for 20 lease_says held || fail "no lease on the song's file"

start_x_server
start_program "$program" "$song" "$lyrics"

wait_for 30 lease_says asked || fail "the program never opened the song"
wait_for 20 have_dialog || fail "no box appeared while the song was opening"
box=$(dialog_window)
# The box may be mapped before it has its title.
box_is_the_openings() { [[ $(xdotool getwindowname "$box" 2>/dev/null) == *slow.mp3*開いています* ]]; }
wait_for 10 box_is_the_openings ||
    fail "the box is not the opening's: $(xdotool getwindowname "$box" 2>/dev/null)"
echo "box $box: $(xdotool getwindowname "$box")"
# Under load the focus can land after the key: the key goes again to the box while it stays.
for _ in 1 2 3; do
    focus "$box"
    xdotool key Escape
    wait_for "$retry_seconds" no_dialog && break
done
no_dialog || fail "the box did not go on Escape"
# The file opens now; the program, told to stop, must not bind it.
touch "$work/release"
# A failure box would come after the opening box has gone, before the window takes keys again:
# once the probe's menu shows, none came.
focus "$window"
wait_until_handled ||
    fail "the window takes no keys after the cancel: $(xdotool getwindowname "$(dialog_window)" 2>/dev/null)"
have_dialog && fail "a box is showing after the cancel: $(xdotool getwindowname "$(dialog_window)")"
song_panel_shown && fail "the cancelled song was bound once its file opened"

start_clock
xdotool key Return
xdotool key ctrl+s
tagged() { grep -qaE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]one' "$lyrics"; }
wait_for 10 tagged || fail "no tag was saved after the cancel: $(od -c "$lyrics")"
song_panel_shown && fail "the cancelled song was bound once its file opened"
quit_program
echo "PASS: the slow song's opening was cancelled and the window went on with its stopwatch"
