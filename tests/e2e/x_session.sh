# Shared by the end-to-end cases: a private X server, the program under it, and the user's
# actions on it. Source it after setting `out` (the output folder); it sets `work`, `log`,
# `window` and the helpers below, and cleans up on exit.
set -euo pipefail
export LC_ALL=C

work="$out/work"
rm -rf "$work"
mkdir -p "$work"
log="$work/permina.log"

# Under the sanitizers, the stack of every allocation is traced through the libraries' own
# frames too (they keep no frame pointers): only then can tests/lsan.supp tell the memory that
# Qt keeps for the life of the process by the function that keeps it. Twelve frames hold that
# function, and tracing them costs about a third of what tracing the usual thirty does.
if [[ -n ${ASAN_OPTIONS:-} ]]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=12"
fi
# How long a key that may be lost (taken by a completion list, sent before the focus came) is
# given to take effect before it is sent again. The sanitizers' programs are several times
# slower, most of all when many run at once on few cores.
retry_seconds=3
if [[ -n ${ASAN_OPTIONS:-} ]]; then
    retry_seconds=10
fi

xvfb_pid=""
program_pid=""
cleanup() {
    if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -s $log ]]; then
        echo "--- program output ---" >&2
        cat "$log" >&2
    fi
    exit 1
}

# The cases with a song play it through the private sound server of script/sound-server.
need_sound_server() {
    [[ -n ${PULSE_SERVER:-} ]] || fail "no sound server: run under script/sound-server"
}
# Writes a song of a 440 Hz tone, $2 seconds long, to the file $1 (its extension picks the format).
make_sine_song() {
    ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=$2" "$1" ||
        fail "ffmpeg could not make the song $1"
}

# Runs "$@" every 0.1 s until it succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The X server, on a display it picks itself. Without -noreset it starts over whenever its last
# client leaves (the check below, a program that ended), and refuses a client that comes then.
start_x_server() {
    local display_file="$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$display_file" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    display_ready() { [[ -s $display_file ]] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
    wait_for 20 display_ready || fail "Xvfb gave no display number"
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$display_file")"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    wait_for 20 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
    echo "X server on $DISPLAY"
}

visible_windows() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null || true; }
main_window() { xdotool search --onlyvisible --pid "$program_pid" --name 'ペルミナ' 2>/dev/null | head -n1; }
have_main_window() { [[ -n $(main_window) ]]; }
running() { kill -0 "$program_pid" 2>/dev/null; }
# The main window's title: "ペルミナ", with "*" after it while changes are unsaved.
title_is() { [[ $(xdotool getwindowname "$window" 2>/dev/null) == "$1" ]]; }
# Waits until the title says there are unsaved changes (a tap or an edit arrived), or none.
wait_for_unsaved() { wait_for 10 title_is 'ペルミナ*' || fail "the title never marked unsaved changes"; }
wait_for_saved() { wait_for 10 title_is 'ペルミナ' || fail "the title still marks unsaved changes"; }

# The program and any arguments for it.
start_program() {
    "$@" >"$log" 2>&1 &
    program_pid=$!
    wait_for 30 have_main_window || fail "the main window did not appear"
    window=$(main_window)
    echo "main window $window: $(xdotool getwindowname "$window")"
    focus "$window"
}

# Clicks the centre of a control given by its place and size in the window's client area. X
# delivers the click before any key or click sent after it; a case that needs the click's effect
# waits for that effect.
click_control() {
    local left=$1 top=$2 width=$3 height=$4
    xdotool mousemove --sync --window "$window" $((left + width / 2)) $((top + height / 2))
    xdotool click 1
}
# Gives the window the keyboard and waits until X says it has it. A window that cannot take it
# (it is going away) is left as it is: the keys then show what happened.
focus() {
    xdotool windowfocus "$1" 2>/dev/null || true
    has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
    wait_for 5 has_focus "$1" || true
}

# Whether the button given by its place and size in the client area shows as enabled: its
# caption is black, a disabled one grey. This is whether dark pixels lie inside the button,
# clear of its frame.
button_enabled() {
    local left=$1 top=$2 width=$3 height=$4
    [[ $(import -window "$window" -crop $((width - 20))x$((height - 12))+$((left + 10))+$((top + 6)) \
        +repage png:- |
        convert png:- -colorspace Gray -threshold 25% -negate -format '%[fx:mean > 0.01]' info:) == 1 ]]
}
button_disabled() { ! button_enabled "$@"; }

# スタート, and waits until it greys out: the clock runs (or the song plays). A window that has
# only just appeared may miss the first click; a click on the greyed button does nothing.
start_clock() {
    for _ in 1 2 3; do
        click_control 9 15 75 61
        if wait_for 10 button_disabled 9 15 75 61; then
            return
        fi
    done
    fail "スタート did not start the clock"
}
# ストップ, and waits until it greys out: the clock stands, and every key before it was handled.
stop_clock() {
    click_control 180 51 75 25
    wait_for 10 button_disabled 180 51 75 25 || fail "ストップ did not stop the clock"
}

# The list's menu is a popup: a window of the program that the window manager never sees.
menu_window() {
    local candidate
    for candidate in $(visible_windows); do
        if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
            echo "$candidate"
            return
        fi
    done
}
have_menu() { [[ -n $(menu_window) ]]; }
no_menu() { ! have_menu; }
# Waits until the program has handled every key and click sent before. X delivers them in order,
# so once the list's menu that Shift+F10 opens shows, the earlier ones were handled; Escape
# closes the menu again. For keys that must do nothing, which leaves nothing else to wait for.
# Fails (returns 1) when no menu shows, as when a box blocks the window.
wait_until_handled() {
    xdotool key shift+F10
    wait_for 10 have_menu || return 1
    xdotool key Escape
    wait_for 10 no_menu || fail "the list's menu did not close on Escape"
}

# The window grows by the song's panel below the buttons once a song is bound.
song_panel_shown() { [[ $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p') != 477x233 ]]; }
wait_for_song_panel() { wait_for 20 song_panel_shown || fail "the song's panel did not appear"; }

# A fingerprint of the status line's picture (the window's last 19 pixel rows), to wait for a
# message to be drawn.
status_line_picture() {
    local geometry
    geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    import -window "$window" -crop "${geometry%x*}x19+0+$((${geometry#*x} - 19))" +repage rgb:- | md5sum
}
status_line_is_not() { [[ $(status_line_picture) != "$1" ]]; }

# Microseconds on the wall clock, and a sleep until $2 milliseconds after such a moment $1. For
# the song's (or the stopwatch's) own time: each moment is measured from one start, so the time
# the commands in between take does not add up.
now_us() { echo "${EPOCHREALTIME/./}"; }
sleep_until() {
    local due=$(($1 + $2 * 1000)) now
    now=$(now_us)
    if ((due > now)); then
        sleep "$(printf '%d.%06d' $(((due - now) / 1000000)) $(((due - now) % 1000000)))"
    fi
}

# Whether the window $1 draws the frame of a control that has the keyboard (a colour of its own:
# a chosen row is lighter): the program, not only X, gave the window the keys.
field_has_focus() {
    [[ $(import -window "$1" png:- |
        convert png:- -fill black +opaque 'rgb(38,112,158)' -fill white -opaque 'rgb(38,112,158)' \
            -format '%[fx:mean > 0]' info:) == 1 ]]
}
# A box or dialog of the program's: a window other than the main one that a window manager would
# see, not a menu nor one of Qt's passing windows (a completion list may still show a moment after
# its dialog went, and would take a key meant for the box).
dialog_window() {
    local each
    for each in $(visible_windows); do
        [[ $each != "$window" ]] || continue
        if xwininfo -id "$each" 2>/dev/null | grep -q 'Override Redirect State: no'; then
            echo "$each"
            return 0
        fi
    done
}
have_dialog() { [[ -n $(dialog_window) ]]; }
no_dialog() { ! have_dialog; }

# Types the path into the open dialog now showing and confirms it. Sets `dialog_title`.
answer_open_dialog() {
    local path=$1
    have_dialog || fail "no open dialog to answer"
    local dialog
    dialog=$(dialog_window)
    dialog_title=$(xdotool getwindowname "$dialog")
    echo "open dialog $dialog: $dialog_title"
    focus "$dialog"
    # X giving the dialog the keyboard is not enough: a path typed before the program itself has
    # made the dialog its active window is taken by Qt's dialog as a choice in its list, and
    # another name opens (a folder of the path left out).
    wait_for 20 field_has_focus "$dialog" || fail "the open dialog's name field never took the keyboard"
    xdotool type --delay 15 "$path"
    # A completion list may take the first Enter; press again only while the dialog itself is
    # open: a key sent on would reach whatever box comes after it.
    open_dialog_gone() { ! visible_windows | grep -qx "$dialog"; }
    for _ in 1 2 3; do
        xdotool key Return
        if wait_for "$retry_seconds" open_dialog_gone; then
            break
        fi
    done
    open_dialog_gone || fail "the open dialog did not close"
    # A file that takes a while is read behind a box of its own: the read is waited for, with no
    # key sent, for the box's キャンセル would take it.
    reading_box_shown() {
        local each
        for each in $(visible_windows); do
            [[ $(xdotool getwindowname "$each" 2>/dev/null) == *"を読み込んでいます…" ]] && return 0
        done
        return 1
    }
    no_reading_box() { ! reading_box_shown; }
    wait_for 120 no_reading_box || fail "the lyrics were still being read after two minutes"
    focus "$window"
}

# ロード, then the path typed into the open dialog and confirmed. Sets `dialog_title`.
load_through_dialog() {
    # A window that has only just appeared may miss the first click.
    for _ in 1 2 3; do
        click_control 26 184 75 25
        if wait_for 10 have_dialog; then
            break
        fi
    done
    have_dialog || fail "the open dialog did not appear"
    answer_open_dialog "$1"
}

# Whether ロード is greyed out: a file's rows are in.
load_disabled() { button_disabled 26 184 75 25; }

# セーブ. The case waits for what the save does.
click_save() { click_control 375 184 75 25; }

# 終了, and the program must end with exit code 0.
quit_program() {
    click_control 358 14 75 25
    exited() { ! running; }
    wait_for 10 exited || fail "the program did not end after 終了"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    ((status == 0)) || fail "the program ended with exit code $status"
}
