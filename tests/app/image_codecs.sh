#!/usr/bin/env bash
# No binary of the program maps OpenCV's picture codecs, nor the many libraries they bring
# in: pictures are read and written with Qt. ldd lists every library the loader would map.
# At least one of the binaries must map OpenCV's core, so that the check is not empty.
#   image_codecs.sh BINARY...
set -u
export LC_ALL=C.UTF-8
status=0
core=0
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
    grep -q 'libopencv_core' <<<"$libs" && core=1
    echo "$(basename "$binary"): $(wc -l <<<"$libs") libraries"
done
if [ "$core" = 0 ]; then
    echo "FAIL: none of the binaries maps OpenCV's core; the check proves nothing"
    exit 1
fi
exit $status
