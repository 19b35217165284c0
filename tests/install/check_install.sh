#!/usr/bin/env bash
# Checks what a user gets installed: the files in their places, the desktop entry and the
# AppStream metadata against their validators, the man page, and the icons at their sizes.
#
# Usage: check_install.sh prefix BUILD_DIR WORK_DIR APP_ID VERSION
#          installs with `cmake --install` into a fresh prefix, checks it, then starts the
#          installed program under Xvfb and clicks its help button: it must open the installed
#          help page.
#        check_install.sh deb BUILD_DIR WORK_DIR APP_ID VERSION
#          makes the Debian package with cpack, checks its control data and lintian's verdict,
#          unpacks it with `dpkg -x` into a scratch root and checks that.
set -euo pipefail

mode=$1
build=$2
work=$3
app_id=$4
version=$5

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The files of an installation under PREFIX.
check_tree() {
    local prefix=$1
    local engine
    engine=$(cd "$prefix" && find lib -path '*/permina/libpermina-engine.so' 2>/dev/null | head -n1)
    [[ -n $engine ]] || fail "missing: the song engine module under lib/"
    local expected=(
        bin/permina
        "$engine"
        share/permina/help.html
        "share/applications/$app_id.desktop"
        "share/metainfo/$app_id.metainfo.xml"
        "share/icons/hicolor/scalable/apps/$app_id.svg"
        share/man/man1/permina.1.gz
        share/man/ja/man1/permina.1.gz
        share/doc/permina/copyright
        share/doc/permina/changelog.gz
    )
    local size
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
    done
    local file
    for file in "${expected[@]}"; do
        [[ -f $prefix/$file ]] || fail "missing: $file"
    done
    [[ -x $prefix/bin/permina ]] || fail "bin/permina is not executable"
    [[ ! -e $prefix/bin/help.html ]] || fail "the help page is still installed into bin/"
    # The song engine is a module loaded when a song is bound: the program itself starts without
    # the audio libraries, and the module has them.
    ! LC_ALL=C readelf -d "$prefix/bin/permina" | grep -E 'NEEDED.*(libavformat|libpulse|librubberband|libaubio)' ||
        fail "bin/permina links the audio libraries itself"
    LC_ALL=C readelf -d "$prefix/$engine" | grep -q 'NEEDED.*libavformat' ||
        fail "the engine module does not link FFmpeg"
    LC_ALL=C readelf -d "$prefix/$engine" | grep -q 'NEEDED.*libaubio' ||
        fail "the engine module does not link aubio"
    echo "all ${#expected[@]} files in place"

    for size in 16 22 24 32 48 64 128 256; do
        file="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        [[ $(identify -format '%wx%h' "$file") == "${size}x${size}" ]] ||
            fail "$file is $(identify -format '%wx%h' "$file"), not ${size}x${size}"
        # Drawn on a transparent background: the corner shows nothing.
        [[ $(convert "$file" -format '%[fx:p{0,0}.a]' info:) == 0 ]] ||
            fail "$file has no transparent corner"
    done
    echo "icons at their sizes, transparent around the drawing"

    local desktop="$prefix/share/applications/$app_id.desktop"
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejected $desktop"
    grep -qx 'Name=ペルミナ' "$desktop" || fail "desktop entry: no Japanese name"
    grep -qx 'Name\[en\]=Permina' "$desktop" || fail "desktop entry: no English name"
    grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry: icon is not $app_id"
    # The command is the installed program, found on the search path.
    local exec
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [[ -x $prefix/bin/$exec ]] || fail "desktop entry: Exec=$exec is not bin/$exec"
    # "Open with" hands it the files chosen; it is offered for lyric files, .txt and .lrc alike,
    # as this system's MIME database tells their types.
    grep -qx 'Exec=permina %F' "$desktop" || fail "desktop entry: Exec does not take files"
    local mime_types sample type
    mime_types=$(sed -n 's/^MimeType=//p' "$desktop")
    printf '1\n00:00:01,000 --> 00:00:02,000\nla\n' >"$work/lyrics.srt"
    printf 'WEBVTT\n\n00:01.000 --> 00:02.000\nla\n' >"$work/lyrics.vtt"
    printf '[Script Info]\nScriptType: v4.00+\n' >"$work/lyrics.ass"
    for sample in lyrics.txt lyrics.lrc lyrics.srt lyrics.vtt lyrics.ass; do
        [[ -e $work/$sample ]] || printf '[00:01.00]la la\r\n' >"$work/$sample"
        type=$(gio info -a standard::content-type "$work/$sample" | sed -n 's/.*content-type: //p')
        [[ -n $type && ";$mime_types" == *";$type;"* ]] ||
            fail "desktop entry: MimeType=$mime_types leaves out $sample ($type)"
    done
    # GLib desktops load the entry as the package's trigger leaves it indexed, and offer the
    # program for plain text; a TryExec that is not a program alone makes GLib drop the entry,
    # which the validator lets through.
    local handlers
    update-desktop-database "$prefix/share/applications" ||
        fail "update-desktop-database failed on $prefix/share/applications"
    mkdir -p "$work/glib-home"
    handlers=$(env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/glib-home" \
        XDG_CONFIG_HOME="$work/glib-home/config" XDG_DATA_HOME="$work/glib-home/data" \
        XDG_DATA_DIRS="$prefix/share:/usr/share" gio mime text/plain) ||
        fail "gio could not list the handlers of text/plain"
    grep -qx "[[:space:]]*$app_id.desktop" <<<"$handlers" ||
        fail "GLib does not offer $app_id.desktop for text/plain (it refused the entry?): $handlers"
    echo "desktop entry valid"

    local metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
    appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli rejected $metainfo"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo: no release $version"
    grep -q '<summary xml:lang="ja">' "$metainfo" || fail "metainfo: no Japanese summary"
    echo "AppStream metadata valid"

    local warnings page
    for page in man1 ja/man1; do
        warnings=$(zcat "$prefix/share/man/$page/permina.1.gz" |
            LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
        [[ -z $warnings ]] || fail "man page $page: $warnings"
    done
    # `man` finds each by the language asked for, and the Japanese one says what the English one
    # says: the same sections, options and keys.
    local english japanese
    english=$(MANPATH="$prefix/share/man" LC_ALL=C.UTF-8 MANWIDTH=80 man -L en -P cat permina 2>&1) ||
        fail "man -L en permina: $english"
    japanese=$(MANPATH="$prefix/share/man" LC_ALL=C.UTF-8 MANWIDTH=80 man -L ja -P cat permina 2>&1) ||
        fail "man -L ja permina: $japanese"
    [[ $english == *"put time tags on lyrics"* ]] || fail "man -L en shows: $english"
    [[ $japanese == *"曲に合わせて歌詞にタイムタグを付ける"* ]] || fail "man -L ja shows: $japanese"
    marks() { grep -oE -- '--[a-z-]+|(Ctrl|Alt|Shift)\+[A-Za-z0-9+]+|\b(F1|Enter|Delete|Backspace)\b|\.config/[A-Za-z.]+' |
        LC_ALL=C sort -u; }
    local missing
    missing=$(comm -23 <(marks <<<"$english") <(marks <<<"$japanese"))
    [[ -z $missing ]] || fail "the Japanese man page leaves out: $missing"
    [[ $(grep -c '^[^ ]' <<<"$english") == $(grep -c '^[^ ]' <<<"$japanese") ]] ||
        fail "the man pages differ in their sections"
    zcat "$prefix/share/doc/permina/changelog.gz" | head -n1 | grep -q "^permina ($version)" ||
        fail "changelog does not start with version $version"
    # The licence by its Debian name, its text where every Debian system has it.
    local copyright="$prefix/share/doc/permina/copyright"
    grep -qx 'License: GPL-3+' "$copyright" || fail "copyright: no GPL-3+ licence"
    grep -q '/usr/share/common-licenses/GPL-3' "$copyright" ||
        fail "copyright: does not point to the GPL text"
}

case $mode in
prefix)
    prefix="$work/prefix"
    rm -rf "$work"
    mkdir -p "$work"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
        fail "cmake --install failed: $(cat "$work/install.log")"
    check_tree "$prefix"
    bash "$(dirname "$0")/open_installed_help.sh" "$prefix" "$work"
    ;;
deb)
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >cpack.log) ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    deb=("$work"/permina_"$version"_*.deb)
    [[ -f ${deb[0]} ]] || fail "no package made: $(ls "$work")"
    echo "package: ${deb[0]##*/}"
    depends=$(dpkg-deb -f "${deb[0]}" Depends)
    echo "Depends: $depends"
    [[ $depends == *libqt6widgets6* && $depends == *libc6* && $depends == *libavformat* &&
        $depends == *libpulse0* ]] ||
        fail "the dependencies were not worked out: '$depends'"
    [[ $(dpkg-deb -f "${deb[0]}" Version) == "$version" ]] || fail "package version"
    root="$work/root"
    dpkg -x "${deb[0]}" "$root"
    check_tree "$root/usr"
    # Stripped, as packages are.
    file -L "$root/usr/bin/permina" | grep -q ', stripped' || fail "bin/permina is not stripped"
    file -L "$root"/usr/lib/*/permina/libpermina-engine.so | grep -q ', stripped' ||
        fail "the engine module is not stripped"
    [[ $(dpkg-deb -f "${deb[0]}" Recommends) == *xdg-utils* ]] ||
        fail "the package does not recommend xdg-utils"
    # Debian's own package checker: no error or warning, and the hardening it can see is there
    # (those findings are only informational, so they are looked for by name).
    lintian_log="$work/lintian.log"
    lintian --display-info --fail-on error,warning "${deb[0]}" >"$lintian_log" 2>&1 ||
        fail "lintian: $(cat "$lintian_log")"
    ! grep -E '^[EWI]: .*hardening-' "$lintian_log" | grep -v hardening-no-fortify-functions ||
        fail "lintian: the program is not hardened"
    echo "lintian: no error or warning"
    # Fortified calls show in the program only where the compiler knows a buffer's size, which
    # ours leave to the standard library; so lintian cannot tell, and the compile commands are
    # asked instead: every source of the program is built optimised and fortified.
    # (the sources of the program, not of its tests)
    mapfile -t commands < <(grep -E '"command": .* -c [^ ]*/src/[^ ]*"' "$build/compile_commands.json")
    ((${#commands[@]} > 0)) || fail "no compile commands for the program's sources"
    for command in "${commands[@]}"; do
        source_file=${command##* -c }
        [[ $command == *" -D_FORTIFY_SOURCE=2 "* && $command == *" -O2 "* ]] ||
            fail "built without fortified calls: ${source_file%%\"*}"
    done
    echo "all ${#commands[@]} sources of the program built optimised and fortified"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "PASS"
