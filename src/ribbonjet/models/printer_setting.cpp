/*
 * Derives page size and IPP speed from a job's settings, and compares, hashes and prints them.
 * operator== and hash must cover the same fields, while toString also shows the offsets and the
 * tattoo feed, so two equal settings can print differently.
 */
#include "ribbonjet/models/printer_setting.h"

#include <QHash>
#include <cmath>

namespace rj::models {

QSizeF PrinterSetting::rotatedPageSize(PrintRotateType rotation) const {
    // A half turn keeps the sides as they are, so it shares the unrotated result below.
    if (rotation == PrintRotateType::rotate90 || rotation == PrintRotateType::rotate270) {
        return {paperHeight, paperWidth};
    }
    return oriPageSize();
}

int PrinterSetting::ippSpeed() const {
    // Each half step of speed is one step on the result: 0.5 gives 0, 3 gives 5, and 2.25 gives
    // 3.5, which rounds to 4. Nothing is clamped, so the default speed of 0 gives -1.
    return static_cast<int>(std::round((speed - 0.5) * 2));
}

bool PrinterSetting::operator==(const PrinterSetting& o) const {
    // The doubles are compared exactly, with no tolerance.
    return speed == o.speed && density == o.density && paperType == o.paperType &&
           paperWidth == o.paperWidth && paperHeight == o.paperHeight &&
           xReference == o.xReference && yReference == o.yReference &&
           autoDottedType == o.autoDottedType;
}

std::size_t PrinterSetting::hash() const {
    // A field that operator== ignores must stay out of here, or equal settings could get different
    // hashes.
    return qHashMulti(0, speed, density, int(paperType), paperWidth, paperHeight, xReference,
                      yReference, int(autoDottedType));
}

QString PrinterSetting::toString() const {
    return QStringLiteral("PrinterSetting{speed: ") + QString::number(speed) +
           QStringLiteral(", density: ") + QString::number(density) +
           QStringLiteral(", paperType: PaperType.") + PaperTypeExt::name(paperType) +
           QStringLiteral(", paperWidth: ") + QString::number(paperWidth) +
           QStringLiteral(", paperHeight: ") + QString::number(paperHeight) +
           QStringLiteral(", xOffset: ") + QString::number(xOffset) +
           QStringLiteral(", yOffset: ") + QString::number(yOffset) +
           QStringLiteral(", xReference: ") + QString::number(xReference) +
           QStringLiteral(", yReference: ") + QString::number(yReference) +
           QStringLiteral(", autoDottedType: AutoDottedType.") +
           QLatin1String(autoDottedTypeName(autoDottedType)) +
           QStringLiteral(", feedLengthBeforePrintTattoo: ") +
           QString::number(feedLengthBeforePrintTattoo) + QLatin1Char('}');
}

}  // namespace rj::models
