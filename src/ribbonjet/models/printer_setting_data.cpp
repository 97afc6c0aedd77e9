/*
 * Turns a printer model's defaults into a stored setting, changes settings by copy and writes them
 * out. Data runs from the template through PrinterSettingDefaults::of into createDefault; copyWith
 * then gives altered copies and leaves the original untouched. toColumns writes the two modes as
 * codes, while toJson and toString use the name functions defined here, so changing a name changes
 * both of those texts.
 */
#include "ribbonjet/models/printer_setting_data.h"

namespace rj::models {

namespace PaperTypeExt {
// Searches the shared table; a value without an entry gives an empty string, which toJson and
// toString would then write as the paper type.
QString name(PaperType t) {
    for (const auto& e : kPaperTypes) {
        if (e.value == t) return QString::fromLatin1(e.name);
    }
    return {};
}
// The reverse lookup in the same table: the match is exact, including case, and unknown text gives
// nullopt rather than a default.
std::optional<PaperType> fromName(const QString& name) {
    for (const auto& e : kPaperTypes) {
        if (name == QLatin1String(e.name)) return e.value;
    }
    return std::nullopt;
}
enums::RealPaperType realPaperType(PaperType t) {
    switch (t) {
        case PaperType::gap:
            return enums::RealPaperType::gap;
        case PaperType::noGap:
            return enums::RealPaperType::continuous;
        case PaperType::blackMark:
        // Tattoo paper shares the black-mark result, so the mapping cannot be reversed.
        case PaperType::tattoo:
            return enums::RealPaperType::black;
    }
    return enums::RealPaperType::gap;
}
}  // namespace PaperTypeExt

const char* autoDottedTypeName(AutoDottedType t) {
    switch (t) {
        case AutoDottedType::off:
            return "off";
        case AutoDottedType::on:
            return "on";
        case AutoDottedType::automatic:
            // auto is a C++ keyword, so the enumerator's name differs from its text.
            return "auto";
    }
    return "off";
}

PrinterSettingDefaults PrinterSettingDefaults::of(const BasePrinterInfoTemplate& t) {
    const auto& f = t.fields();
    // Filled by position: the order must follow the fields of PrinterSettingDefaults, where
    // swapped offsets would still compile.
    return {t.defaultXOffsetMm(), t.defaultYOffsetMm(), f.defaultDensity, f.defaultSpeed,
            t.defaultPaperType()};
}

PrinterSettingData PrinterSettingData::createDefault(const QString& printerId,
                                                     const BasePrinterInfoTemplate& t) {
    return createDefault(printerId, PrinterSettingDefaults::of(t));
}

PrinterSettingData PrinterSettingData::createDefault(const QString& printerId,
                                                     const PrinterSettingDefaults& d) {
    return {printerId, d.xOffsetMm,         d.yOffsetMm, d.density,
            d.speed,   AutoDottedType::off, d.paperType};
}

// An empty optional keeps the current value, so a change to 0 must be passed as a set optional.
// Changes has no printerId: a copy stays with its printer.
PrinterSettingData PrinterSettingData::copyWith(const Changes& c) const {
    PrinterSettingData r = *this;
    if (c.autoDottedType) r.autoDottedType = *c.autoDottedType;
    if (c.density) r.density = *c.density;
    if (c.offsetX) r.offsetX = *c.offsetX;
    if (c.offsetY) r.offsetY = *c.offsetY;
    if (c.paperType) r.paperType = *c.paperType;
    if (c.speed) r.speed = *c.speed;
    return r;
}

QVariantMap PrinterSettingData::toColumns() const {
    return {
        {QStringLiteral("printer_id"), printerId},
        {QStringLiteral("offset_x"), offsetX},
        {QStringLiteral("offset_y"), offsetY},
        {QStringLiteral("density"), density},
        {QStringLiteral("speed"), speed},
        {QStringLiteral("auto_dotted_type"), autoDottedTypeValue(autoDottedType)},
        {QStringLiteral("paper_type"), paperTypeCode(paperType)},
    };
}

qm::Json PrinterSettingData::toJson() const {
    qm::Json j = qm::Json::object();
    j["printerId"] = qm::json::toStd(printerId);
    j["offsetX"] = qm::json::real(offsetX);
    j["offsetY"] = qm::json::real(offsetY);
    j["density"] = density;
    j["speed"] = qm::json::real(speed);
    j["autoDottedType"] = autoDottedTypeName(autoDottedType);
    j["paperType"] = qm::json::toStd(PaperTypeExt::name(paperType));
    return j;
}

QString PrinterSettingData::toString() const {
    return QStringLiteral(
               "PrinterSettingData(printerId: %1, offsetX: %2, offsetY: %3, density: "
               "%4, speed: %5, autoDottedType: AutoDottedType.%6, paperType: "
               "PaperType.%7)")
        .arg(printerId)
        .arg(offsetX)
        .arg(offsetY)
        .arg(density)
        .arg(speed)
        .arg(QLatin1String(autoDottedTypeName(autoDottedType)))
        .arg(PaperTypeExt::name(paperType));
}

}  // namespace rj::models
