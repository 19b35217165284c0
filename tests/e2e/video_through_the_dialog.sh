#!/usr/bin/env bash
# The karaoke video with the real program under a real X server and the sound server of the
# tests: a lyric file and a song named on the command line, three rows tapped along the song,
# then Ctrl+Shift+E opens 動画を書き出す. Its preview shows a frame of the lyrics; a render at
# 1920x1080, 60 fps is cancelled with Escape (nothing is left in the folder), and one at
# 1280x720, 30 fps is finished: ffprobe reads H.264 and AAC at the size, rate and length chosen.
#
# Usage: video_through_the_dialog.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
source "$(dirname "$0")/x_session.sh"

need_sound_server

lyrics="$work/lyrics.txt"
printf '[]あかい\r\n[]はな\r\n[]そら\r\n' >"$lyrics"
audio="$work/song.ogg"
make_sine_song "$audio" 20
videos="$work/videos"
mkdir -p "$videos"

start_x_server
start_program "$program" "$lyrics" "$audio"
wait_for_song_panel # the song is opened on a worker

start_clock # the song plays from its start
started=$(now_us)
for at in 800 1800 2800; do
    sleep_until "$started" "$at"
    xdotool key Return
done
wait_for_unsaved
stop_clock

video_dialog() {
    local each
    for each in $(visible_windows); do
        if [[ $(xdotool getwindowname "$each" 2>/dev/null) == "動画を書き出す" ]]; then
            echo "$each"
            return
        fi
    done
}
have_video_dialog() { [[ -n $(video_dialog) ]]; }
for _ in 1 2 3; do
    focus "$window"
    xdotool key ctrl+shift+e
    if wait_for 10 have_video_dialog; then
        break
    fi
done
have_video_dialog || fail "Ctrl+Shift+E opened no video dialog"
dialog=$(video_dialog)
focus "$dialog"

# The preview: the frame at the time chosen on the slider (2.7 s on, while the second row is
# sung), drawn by the renderer over the default background colour (#101020), which nothing else
# in the dialog has. Where that colour lies, the sung row shows in the style's wiped colour
# (#285AE6).
xdotool key alt+t
xdotool key Page_Up Page_Up Right Right Right Right Right Right Right
wiped_pixels() {
    import -window "$dialog" "$work/dialog.png" 2>/dev/null || { echo 0; return 0; }
    local box
    box=$(convert "$work/dialog.png" -fuzz 2% -fill black +opaque '#101020' -fill white -opaque '#101020' \
        -format '%@' info: 2>/dev/null) || { echo 0; return 0; }
    [[ $box =~ ^([0-9]+)x([0-9]+) ]] && ((BASH_REMATCH[1] >= 400 && BASH_REMATCH[2] >= 200)) ||
        { echo 0; return 0; }
    convert "$work/dialog.png" -crop "$box" +repage -fuzz 12% -fill '#00FF00' -opaque '#285AE6' \
        -fill black +opaque '#00FF00' -format '%[fx:round(mean.g*w*h)]' info:
}
preview_drawn() { (($(wiped_pixels) > 15)); }
wait_for 20 preview_drawn || fail "the preview shows no sung row ($(wiped_pixels) pixels)"
echo "PASS: the preview shows a frame of the lyrics"

# Each export asks where through the save dialog, which comes over the video dialog.
save_dialog() {
    local each
    for each in $(visible_windows); do
        [[ $each == "$window" || $each == "$dialog" ]] && continue
        echo "$each"
        return
    done
}
have_save_dialog() { [[ -n $(save_dialog) ]]; }
export_to() {
    focus "$dialog"
    xdotool key alt+e
    wait_for 10 have_save_dialog || fail "書き出す showed no save dialog"
    local save
    save=$(save_dialog)
    focus "$save"
    xdotool type --delay 15 "$1"
    save_gone() { ! visible_windows | grep -qx "$save"; }
    for _ in 1 2 3; do
        xdotool key Return
        if wait_for "$retry_seconds" save_gone; then
            break
        fi
    done
    save_gone || fail "the save dialog did not close"
    focus "$dialog"
}

# 1920x1080 at 60 fps (the defaults and one step down), cancelled while it renders.
xdotool key alt+f Down
export_to "$videos/cancelled.mp4"
rendering() { compgen -G "$videos/.cancelled.mp4.*" >/dev/null; }
wait_for 20 rendering || fail "the render did not start"
xdotool key Escape
render_gone() { ! rendering; }
wait_for 30 render_gone || fail "the cancelled render left its file"
[[ -z $(ls -A "$videos") ]] || fail "the cancelled render left: $(ls -A "$videos")"
have_video_dialog || fail "the cancel closed the dialog"
echo "PASS: a cancelled render leaves nothing"

# 1280x720 at 30 fps, to the end.
xdotool key alt+z Down alt+f Up
finished="$videos/finished.mp4"
export_to "$finished"
video_written() { [[ -s $finished ]] && ! compgen -G "$videos/.finished.mp4.*" >/dev/null; }
wait_for 120 video_written || fail "the render wrote no $finished"
probe=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate \
    -show_entries format=duration -of compact=p=0 "$finished")
echo "$probe"
video=$(grep 'codec_type=video' <<<"$probe")
for field in codec_name=h264 width=1280 height=720 r_frame_rate=30/1; do
    grep -q "$field" <<<"$video" || fail "the video stream is not $field: $video"
done
grep 'codec_type=audio' <<<"$probe" | grep -q 'codec_name=aac' || fail "the sound is not AAC"
duration=$(sed -n 's/^duration=//p' <<<"$probe")
awk -v d="$duration" 'BEGIN { exit !(d > 19.95 && d < 20.05) }' ||
    fail "the video lasts $duration s, not the song's 20 s"
[[ $(ls -A "$videos") == finished.mp4 ]] || fail "the folder holds: $(ls -A "$videos")"
echo "PASS: the finished render is H.264 and AAC at the size, rate and length chosen"

xdotool key Escape
no_video_dialog() { ! have_video_dialog; }
wait_for 10 no_video_dialog || fail "Escape did not close the video dialog"
focus "$window"
xdotool key ctrl+s
wait_for_saved
quit_program
