#!/usr/bin/env bash
# Times rj_dither_pgm against netpbm's pamditherbw -fs (and ImageMagick's convert when the
# real one is installed) as whole processes on the same 4 x 6 in label pictures.
# Usage: bench/ribbonjet/dithers/compare_netpbm.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?build folder}
runs=${2:-20}
tool="$build/bench/ribbonjet/dithers/rj_dither_pgm"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A photograph-like picture: a ramp with noise, at 8 and 12 dots/mm.
make_pgm() {  # cols rows file
    pgmramp -lr "$1" "$2" > "$work/ramp.pgm"
    pgmnoise "$1" "$2" -randomseed 7 > "$work/noise.pgm"
    pamarith -mean "$work/ramp.pgm" "$work/noise.pgm" > "$3"
    # Both results are PBM files of the same size (different dithers give different dots).
}

time_ms() {  # command...: mean wall time of one run in milliseconds
    local start end
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do "$@" > /dev/null 2>&1 || true; done
    end=$(date +%s%N)
    echo $(((end - start) / runs / 1000000))
}

convert_bin=""
if [ -x /usr/bin/convert ] && /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
    convert_bin=/usr/bin/convert
fi

for size in "813 1220" "1220 1829"; do
    set -- $size
    in="$work/in_$1.pgm"
    make_pgm "$1" "$2" "$in"
    ours=$(time_ms taskset -c 0 "$tool" 6 "$in" "$work/ours.pbm")
    netpbm=$(time_ms taskset -c 0 sh -c "pamditherbw -fs '$in' > '$work/netpbm.pbm'")
    inside=$(taskset -c 0 "$tool" 6 "$in" "$work/ours.pbm" --time)
    startup=$(time_ms taskset -c 0 "$tool")
    line="$1x$2: rj_dither_pgm (Floyd-Steinberg) ${ours} ms (of it start-up alone ${startup} ms, work ${inside}), pamditherbw -fs ${netpbm} ms"
    if [ -n "$convert_bin" ]; then
        im=$(time_ms taskset -c 0 "$convert_bin" "$in" -dither FloydSteinberg -monochrome "$work/im.pbm")
        line="$line, convert -dither FloydSteinberg -monochrome ${im} ms"
    fi
    echo "$line"
done
