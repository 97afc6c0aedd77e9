#!/usr/bin/env bash
# Runs the 100,000 × 10 workbook through our pipeline, SheetJS and openpyxl, and the workbook
# of 57 MB of long shared strings through ours and openpyxl: best time and peak memory of each. Needs node and npm (SheetJS is installed here, beside this script) and
# Debian's python3-openpyxl. Never part of CI.
# usage: compare.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="$1/bench/spreadsheet/readers/spreadsheet_readers_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
(cd "$here" && npm install --no-audit --no-fund --silent >/dev/null)
"$bench" --write-fixture "$work/bench.xlsx"
peak() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -n 1; }
echo "ours:     $("$bench" --benchmark_filter=BM_Pipeline100k --benchmark_format=json |
    /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.0f ms" % b["real_time"])'),\
 peak $(peak "$bench" --parse-once "$work/bench.xlsx") KiB"
echo "sheetjs:  $(NODE_PATH="$here/node_modules" node "$here/sheetjs_read.js" "$work/bench.xlsx" 3),\
 peak $(NODE_PATH="$here/node_modules" peak node "$here/sheetjs_read.js" "$work/bench.xlsx" 1) KiB"
echo "openpyxl: $(/usr/bin/python3 "$here/openpyxl_read.py" "$work/bench.xlsx" 1),\
 peak $(peak /usr/bin/python3 "$here/openpyxl_read.py" "$work/bench.xlsx" 1) KiB"
"$bench" --write-strings-fixture "$work/strings.xlsx"
echo "long shared strings (57 MB):"
echo "ours:     $("$bench" --benchmark_filter=BM_PipelineLongStrings --benchmark_format=json |
    /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.0f ms" % b["real_time"])'),\
 peak $(peak "$bench" --parse-once "$work/strings.xlsx") KiB"
echo "ours, opened as the program opens it (mean of runs):\
 $("$bench" --benchmark_filter=BM_ProgramOpensLongStrings --benchmark_format=json |
    /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.0f ms" % b["real_time"])')"
echo "openpyxl: $(/usr/bin/python3 "$here/openpyxl_read.py" "$work/strings.xlsx" 3 2>/dev/null),\
 peak $(peak /usr/bin/python3 "$here/openpyxl_read.py" "$work/strings.xlsx" 1) KiB"
echo "first run in a fresh process:"
echo "ours:     $("$bench" --open-once "$work/strings.xlsx")"
echo "openpyxl: $(/usr/bin/python3 "$here/openpyxl_read.py" "$work/strings.xlsx" 1 2>/dev/null)"
