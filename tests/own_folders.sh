#!/usr/bin/env bash
# Runs a test (the command given) with a home, config, data, cache and runtime folder of its
# own, made fresh and removed afterwards: whatever the program or a library writes there (its
# settings, Qt's dialog state, a sound server's cookie) never reaches the user's own.
#
# Usage: own_folders.sh COMMAND...
set -uo pipefail

own=$(mktemp -d "${TMPDIR:-/tmp}/permina-test.XXXXXX") || exit 1
trap 'rm -rf "$own"' EXIT
mkdir -p "$own/home" "$own/config" "$own/data" "$own/cache" "$own/runtime"
chmod 700 "$own/runtime"
export HOME="$own/home"
export XDG_CONFIG_HOME="$own/config"
export XDG_DATA_HOME="$own/data"
export XDG_CACHE_HOME="$own/cache"
export XDG_RUNTIME_DIR="$own/runtime"
"$@"
