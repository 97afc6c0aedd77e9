#!/usr/bin/env bash
# No binary of the program maps OpenCV's picture codecs, nor the many libraries they bring
# in: pictures are read and written with Qt. The program itself starts without the libraries
# it loads on first use (data/lazy/: OpenCV, libzip, the avahi client, Qt SVG and SQL, zint,
# libjpeg, libusb; a test of the element model checks what OpenCV's load maps), nor the web
# engine, which only its web view module links. ldd lists every library the loader would map.
#   image_codecs.sh PROGRAM BINARY...
set -u
export LC_ALL=C.UTF-8
status=0
program=$1
on_first_use='libopencv|libzip|libavahi|libQt6Svg|libQt6Sql|libzint|libjpeg|libusb|libQt6WebEngine'
for binary in "$@"; do
    if ! libs=$(ldd "$binary" 2>&1); then
        echo "FAIL: ldd cannot read $binary: $libs"
        exit 1
    fi
    if ! grep -q 'libQt6Core' <<<"$libs"; then
        echo "FAIL: ldd did not list Qt's core library for $binary:"
        echo "$libs"
        exit 1
    fi
    if grep -q 'not found' <<<"$libs"; then
        echo "FAIL: libraries of $binary not found:"
        grep 'not found' <<<"$libs"
        status=1
    fi
    if grep -q 'libopencv_imgcodecs' <<<"$libs"; then
        echo "FAIL: $binary maps OpenCV's codecs:"
        grep 'libopencv_imgcodecs' <<<"$libs"
        status=1
    fi
    if [ "$binary" = "$program" ] && grep -qE "$on_first_use" <<<"$libs"; then
        echo "FAIL: $binary maps a library it loads on first use when it starts:"
        grep -E "$on_first_use" <<<"$libs"
        status=1
    fi
    echo "$(basename "$binary"): $(wc -l <<<"$libs") libraries"
done
exit $status
