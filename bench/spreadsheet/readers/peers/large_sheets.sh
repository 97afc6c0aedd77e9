#!/usr/bin/env bash
# Opens sheets of 100,000 and 1,000,000 rows of ten columns, xlsx and csv, once each in a
# fresh process as the program opens them, and reads the same files with openpyxl (xlsx) and
# Python's csv module holding the rows (openpyxl reads no csv): wall time and peak memory of
# each. The files are written here, in a temporary folder, and removed at the end. Needs
# python3-openpyxl.
# usage: large_sheets.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="$1/bench/spreadsheet/readers/spreadsheet_readers_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
# "seconds peak-KiB" of a command, its output dropped.
measure() { /usr/bin/time -f "%e s, peak %M KiB" "$@" 2>&1 >/dev/null | tail -n 1; }
for rows in 100000 1000000; do
    for kind in xlsx csv; do
        file="$work/rows$rows.$kind"
        "$bench" --write-rows-fixture "$rows" "$file"
        size=$(du -m "$file" | cut -f1)
        echo "$rows rows, $kind, $size MB:"
        echo "  ours:     $("$bench" --open-once "$file") ($(measure "$bench" --open-once "$file"))"
        if [ "$kind" = xlsx ]; then
            echo "  openpyxl: $(measure /usr/bin/python3 "$here/openpyxl_read.py" "$file" 1)"
        else
            # The rows held, as the program holds them.
            echo "  python csv: $(measure /usr/bin/python3 -c 'import csv,sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
print(len(rows))' "$file")"
        fi
        rm -f "$file"
    done
done
