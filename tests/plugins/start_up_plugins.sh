#!/usr/bin/env bash
# start_up_plugins.sh PROGRAM PLUGIN_FOLDER
# Starts the program in a fresh home and reads its log: the three plug-ins register their
# channels from the program's own library folder; then a copy of the program beside only two
# of them still starts and logs the one missing.
set -u
program=$1
plugins=$(cd "$2" && pwd -P)
home=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/tmp"
pid=

fail() {
    echo "FAIL: $*"
    echo "--- log:"
    cat "$log"
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
    exit 1
}
# Waits (at most 30 s) until the log holds the text or the program has ended.
wait_for() {
    for _ in $(seq 300); do
        grep -qF "$1" "$log" && return 0
        kill -0 "$pid" 2>/dev/null || { grep -qF "$1" "$log"; return; }
        sleep 0.1
    done
    return 1
}
run() {
    log=$2
    # QM_LOG=1: a release build writes its log only when asked.
    QM_LOG=1 HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" TMPDIR="$home/tmp" LC_ALL=C.UTF-8 "$1" 2>"$log" &
    pid=$!
}
stop() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
    pid=
}

run "$program" "$home/log1"
for c in ribbonjet_plugin:ribbonjet quayside_mac_plugin:quayside_mac harbor_win_plugin:harbor_win; do
    wait_for "plug-in ${c%%:*} registered channel \"${c#*:}\" from $plugins" ||
        fail "no line for ${c%%:*} from $plugins"
done
wait_for 'window shown' || fail "the window was not shown"
! grep -q 'not loaded' "$log" || fail "a plug-in was refused"
stop

# The same program installed elsewhere: bin/ beside lib/quillmark_desk, one library missing.
copy="$home/install"
mkdir -p "$copy/bin" "$copy/lib/quillmark_desk"
cp "$program" "$copy/bin/"
cp "$plugins/libribbonjet_plugin.so" "$plugins/libquayside_mac_plugin.so" "$copy/lib/quillmark_desk/"
run "$copy/bin/$(basename "$program")" "$home/log2"
wait_for "plug-in harbor_win_plugin not loaded: no file $copy/lib/quillmark_desk/libharbor_win_plugin.so" ||
    fail "the missing plug-in was not logged"
wait_for "registered channel \"ribbonjet\" from $copy/lib/quillmark_desk" ||
    fail "the copy did not load from its own folder"
wait_for '所有应用服务初始化完成' || fail "the services did not come up"
wait_for 'window shown' || fail "the window was not shown"
stop
echo "three channels registered from $plugins; without one the program started and logged it"
