#!/usr/bin/env bash
# Times rj_pdf_page against pdftoppm as whole processes (the median of RUNS runs), side by
# side on the same A4 pages, each drawn 2000 pixels high (1414 x 2000) and written as PNG:
#   rj_pdf_page IN 1 OUT.png    against    pdftoppm -scale-to 2000 -png -f 1 -l 1 -singlefile
# Usage: bench/ribbonjet/dithers/pdf/compare_pdftoppm.sh BUILD_DIR [RUNS]
# CORE (default 2) is the core everything runs on. Build BUILD_DIR as Release.
set -euo pipefail
build=${1:?build folder}
runs=${2:-10}
core=${CORE:-2}
tool="$build/bench/ribbonjet/dithers/pdf/rj_pdf_page"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

time_ms() {  # command...: median wall time of one run in milliseconds, one decimal
    local start end times=()
    "$@" > /dev/null 2>&1
    for _ in $(seq "$runs"); do
        start=${EPOCHREALTIME/[.,]/}
        "$@" > /dev/null 2>&1
        end=${EPOCHREALTIME/[.,]/}
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n |
        awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                                  printf "%.1f\n", m / 1000 }'
}

printf '%-12s %12s %12s\n' page rj_pdf_page pdftoppm
for kind in busy sheet; do
    "$tool" --sample "$kind" "$work/$kind.pdf" 2> /dev/null
    ours=$(time_ms taskset -c "$core" "$tool" "$work/$kind.pdf" 1 "$work/ours.png")
    theirs=$(time_ms taskset -c "$core" pdftoppm -scale-to 2000 -png -f 1 -l 1 -singlefile \
        "$work/$kind.pdf" "$work/theirs")
    printf '%-12s %10s ms %10s ms\n' "A4 $kind" "$ours" "$theirs"
done
