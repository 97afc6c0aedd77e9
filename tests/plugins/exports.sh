#!/usr/bin/env bash
# exports.sh NM LIBRARY FUNCTION: the library's dynamic symbol table defines FUNCTION alone.
set -u
nm=$1
lib=$2
export_name=$3
defined=$(LC_ALL=C.UTF-8 "$nm" -D --defined-only "$lib") || { echo "FAIL: nm failed"; exit 1; }
names=$(printf '%s\n' "$defined" | awk 'NF { print $NF }' | sort -u)
if [ "$names" != "$export_name" ]; then
    echo "FAIL: $lib defines:"
    printf '%s\n' "$defined"
    exit 1
fi
kind=$(printf '%s\n' "$defined" | awk 'NF { print $(NF-1) }')
[ "$kind" = T ] || { echo "FAIL: $export_name is of kind $kind, not a function"; exit 1; }
echo "$(basename "$lib") exports $export_name alone"
