#!/usr/bin/env bash
# Runs the printer-list test against avahi on the loopback interface under Xvfb and keeps its
# pictures (printer found, printer connected, preview before printing) in the given folder.
# Needs root for the avahi daemon. Usage: ipp_printer_list_shots.sh <build dir> <folder>
set -euo pipefail
build=${1:?build dir}
shots=${2:?folder for the pictures}
mkdir -p "$shots"
LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QM_SHOTS_DIR="$(cd "$shots" && pwd)" \
    xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$build/tests/pages/print/pages_print_tests" \
    --gtest_filter='IppPrinterListOnAvahi.*'
ls -l "$shots"/ipp_*.png
