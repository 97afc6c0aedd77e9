#!/usr/bin/env bash
# Times rj_dither_pgm against netpbm as whole processes (the median of RUNS runs) on the same 4 x 6 in label pictures,
# side by side in one run on one core, and the large error-diffusion kernels in-process:
#   Floyd-Steinberg     rj_dither_pgm 6     against  pamditherbw -fs
#   threshold           rj_dither_pgm 0     against  pamthreshold -simple | pamtopnm
# (and ImageMagick's convert when the real one is installed).
# Usage: bench/ribbonjet/dithers/compare_netpbm.sh BUILD_DIR [RUNS]
# CORE (default 2) is the core everything runs on. Build BUILD_DIR as Release.
set -euo pipefail
build=${1:?build folder}
runs=${2:-20}
core=${CORE:-2}
tool="$build/bench/ribbonjet/dithers/rj_dither_pgm"
bench="$build/bench/ribbonjet/dithers/dithers_bench"
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A photograph-like picture: a ramp with noise, at 8 and 12 dots/mm.
make_pgm() {  # cols rows file
    pgmramp -lr "$1" "$2" > "$work/ramp.pgm"
    pgmnoise "$1" "$2" -randomseed 7 > "$work/noise.pgm"
    pamarith -mean "$work/ramp.pgm" "$work/noise.pgm" > "$3"
}

time_ms() {  # command...: median wall time of one run in milliseconds, one decimal
    local start end times=()
    "$@" > /dev/null 2>&1 || true  # warm the page cache
    for _ in $(seq "$runs"); do
        start=${EPOCHREALTIME/[.,]/}
        "$@" > /dev/null 2>&1 || true
        end=${EPOCHREALTIME/[.,]/}
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n |
        awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
                                  printf "%.1f\n", m / 1000 }'
}

convert_bin=""
if [ -x /usr/bin/convert ] && /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
    convert_bin=/usr/bin/convert
fi

one=(taskset -c "$core")
echo "one core ($core), median of $runs runs, whole processes"
for size in "813 1220" "1220 1829"; do
    set -- $size
    in="$work/in_$1.pgm"
    make_pgm "$1" "$2" "$in"
    startup=$(time_ms "${one[@]}" "$tool")
    fs=$(time_ms "${one[@]}" "$tool" 6 "$in" "$work/ours.pbm")
    fsPeer=$(time_ms "${one[@]}" sh -c "pamditherbw -fs '$in' > '$work/netpbm.pbm'")
    th=$(time_ms "${one[@]}" "$tool" 0 "$in" "$work/ours.pbm")
    thPeer=$(time_ms "${one[@]}" sh -c "pamthreshold -simple '$in' | pamtopnm > '$work/netpbm.pbm'")
    inside=$("${one[@]}" "$tool" 6 "$in" "$work/ours.pbm" --time)
    echo "$1x$2: start-up alone ${startup} ms"
    echo "  Floyd-Steinberg: rj_dither_pgm ${fs} ms (read to written ${inside}), pamditherbw -fs ${fsPeer} ms"
    echo "  threshold:       rj_dither_pgm ${th} ms, pamthreshold -simple | pamtopnm ${thPeer} ms"
    if [ -n "$convert_bin" ]; then
        im=$(time_ms "${one[@]}" "$convert_bin" "$in" -dither FloydSteinberg -monochrome "$work/im.pbm")
        echo "  convert -dither FloydSteinberg -monochrome ${im} ms"
    fi
done

if [ -x "$bench" ]; then
    echo "in-process, one core (dithers_bench, 1220 x 1829 dots, mean of 5 repetitions):"
    "${one[@]}" "$bench" \
        --benchmark_filter='BM_Algorithm/(Standard|FloydSteinberg|Sierra3D|Stucki|JarvisJudiceNinke)/1220' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
        awk '/_mean/ { printf "  %-40s %s %s\n", $1, $2, $3 }'
fi
