#!/usr/bin/env bash
# Starts the program, checks that it is still running after a few seconds, then closes it.
set -u
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$1" &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "quillmark_desk exited early with status $?"
    exit 1
fi
kill -TERM "$pid"
wait "$pid" 2>/dev/null
echo "quillmark_desk kept running until closed"
exit 0
