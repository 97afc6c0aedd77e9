#pragma once
// What one print job hands to the print flow: the printer's stored settings and the size of
// the page.

#include <QSizeF>
#include <QString>
#include <cstddef>

#include "ribbonjet/models/auto_dotted_type.h"
#include "ribbonjet/models/paper_type.h"
#include "ribbonjet/models/print_rotate_type.h"

namespace rj::models {

struct PrinterSetting {
    double speed = 0;
    int density = 0;
    PaperType paperType = PaperType::gap;
    double paperWidth = 0;   // millimetres
    double paperHeight = 0;  // millimetres
    double xOffset = 0;      // added to the printer's own offset
    double yOffset = 0;
    double xReference = 0;  // the printer's stored offset, millimetres
    double yReference = 0;
    double feedLengthBeforePrintTattoo = 0;
    AutoDottedType autoDottedType = AutoDottedType::off;

    QSizeF oriPageSize() const { return {paperWidth, paperHeight}; }
    // A quarter turn swaps width and height.
    QSizeF rotatedPageSize(PrintRotateType rotation) const;
    // The speed on an IPP printer's scale: (speed - 0.5) * 2, halves away from zero.
    int ippSpeed() const;

    // The offsets and the tattoo feed take no part: two jobs of the same page and printer
    // settings are one.
    bool operator==(const PrinterSetting& o) const;
    std::size_t hash() const;
    QString toString() const;
};

}  // namespace rj::models
