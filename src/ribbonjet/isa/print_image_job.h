#pragma once
// Everything a language's image command is given for one print job: the canvas, the packed
// image and where it goes, and the job's printer setting.

#include <QByteArray>
#include <optional>

#include "ribbonjet/enums/anti_wrinkle_type.h"
#include "ribbonjet/enums/value_replace_util.h"
#include "ribbonjet/models/printer_setting.h"

namespace rj::isa {

struct PrintImageJob {
    // Larger sizes cannot be described by the languages' two-byte fields, and no printer
    // has them.
    static constexpr int kMaxDots = 0xFFFF;

    int canvasWidth = 0;  // dots
    int canvasHeight = 0;
    QByteArray bytes;  // packed rows of (imageWidth + 7) / 8 bytes, a 1 bit a printed dot
    int imageWidth = 0;
    int imageHeight = 0;
    enums::AntiWrinkleType antiWrinkle = enums::AntiWrinkleType::off;
    bool compress = false;
    int dotsPerMM = 8;
    int x = 0;  // the image's place on the canvas, dots
    int y = 0;
    models::PrinterSetting setting;
    int xReference = 0;  // dots
    int yReference = 0;
    // Given only for compressed data.
    std::optional<enums::ValueReplaceUtil> valueReplace;

    qsizetype bytesPerRow() const { return (qsizetype(imageWidth) + 7) / 8; }
    qsizetype imageByteCount() const { return bytesPerRow() * imageHeight; }
    // The packed rows without anything the caller left after them.
    QByteArray imageBytes() const { return bytes.left(imageByteCount()); }

    // PrintImageException unless the image has rows and columns, the bytes hold them and
    // every size is one a printer can take.
    void validate() const;
};

}  // namespace rj::isa
