#!/usr/bin/env bash
# Starts the program in a fresh home and reads its log.
#   start_up.sh PROGRAM runs    the steps run in their fixed order, the window shows and the
#                               program keeps running until it is closed
#   start_up.sh PROGRAM fails   a settings folder that cannot exist stops the start: the
#                               failure is logged and the program ends with status 1
# XVFB=1 runs it on a virtual X server instead of the offscreen platform.
set -u
program=$1
mode=$2
if [ "${XVFB:-0}" = 1 ] && [ -z "${QM_IN_XVFB:-}" ]; then
    exec env QM_IN_XVFB=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
log="$home/log"
mkdir -p "$home/tmp"
# The printer template cache as an earlier run left it: one template the cloud gave (a built-in
# under a new name) and one broken file, which is removed.
data=$(cd "$(dirname "$0")/../../data/ribbonjet" && pwd)
printer_templates="$home/.local/share/Quillmark/Quillmark Desk/printerTemplates"
mkdir -p "$printer_templates"
python3 -c 'import json,sys; t=json.load(open(sys.argv[1]))["KA21"]; t["customerName"]="KA21-CLOUD"; print(json.dumps(t))' \
    "$data/printer_templates.json" >"$printer_templates/cloud.conf"
echo '{"customerName":' >"$printer_templates/broken.conf"
config="$home/.config"
if [ "$mode" = fails ]; then
    config="$home/config-is-a-file"
    : >"$config"
fi
# QM_LOG=1: a release build writes its log only when asked.
QM_LOG=1 HOME="$home" XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" TMPDIR="$home/tmp" "$program" 2>"$log" &
pid=$!

fail() {
    echo "FAIL: $*"
    echo "--- log:"
    cat "$log"
    kill -TERM "$pid" 2>/dev/null
    exit 1
}
# Waits (at most 30 s) until the log holds the text or the program has ended.
wait_for() {
    for _ in $(seq 300); do
        grep -q "$1" "$log" && return 0
        kill -0 "$pid" 2>/dev/null || { grep -q "$1" "$log"; return; }
        sleep 0.1
    done
    return 1
}

if [ "$mode" = fails ]; then
    wait "$pid"
    status=$?
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    grep -q '📦 存储服务初始化失败' "$log" || fail "no storage failure line"
    grep -q '❌ 应用服务初始化失败' "$log" || fail "no start-up failure line"
    steps=$(grep -o 'start-up step [^:]*' "$log" | cut -d' ' -f3 | paste -sd' ')
    [ "$steps" = "_initializeWindowManager _initializeLoadingAndToastStyle" ] ||
        fail "steps after the failure ran: $steps"
    echo "a failing step stopped the start with status 1"
    exit 0
fi

wait_for '所有应用服务初始化完成' || fail "the services did not come up"
wait_for 'window shown' || fail "the window was not shown"
wait_for 'printer templates: 25 built-in, 1 cached' || fail "the printer templates were not loaded"
[ ! -e "$printer_templates/broken.conf" ] || fail "a broken printer template file was kept"
expected="_initializeWindowManager _initializeLoadingAndToastStyle _initializeStorageService \
CacheFilePaths.init FilePaths.init _initializeLanguageService ApiResponseCacheUtil.init \
GlobalParams.init _initializeDatabaseService _initializeCacheCleaner NetworkListener.init"
steps=$(grep -o 'start-up step [^:]*' "$log" | cut -d' ' -f3 | paste -sd' ')
[ "$steps" = "$expected" ] || fail "steps: $steps"
# Nothing of the database is opened during start-up.
! find "$home" -name '*.db' | grep -q . ||
    fail "start-up opened a database file"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
kill -TERM "$pid"
wait "$pid" 2>/dev/null
echo "started on ${QT_QPA_PLATFORM:-?}: steps in order, window shown, printer templates loaded," \
    "kept running until closed"
exit 0
