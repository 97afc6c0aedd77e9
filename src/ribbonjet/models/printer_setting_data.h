#pragma once
// What is remembered per printer: offsets, density, speed, dotted-line mode and paper type,
// keyed by the printer's unique device id.

#include <QString>
#include <QVariantMap>
#include <optional>

#include "foundation/json.h"
#include "ribbonjet/models/auto_dotted_type.h"
#include "ribbonjet/models/base_printer_info_template.h"
#include "ribbonjet/models/paper_type.h"

namespace rj::models {

// The defaults a printer model gives a new setting; offsets already in millimetres.
struct PrinterSettingDefaults {
    double xOffsetMm = 0;
    double yOffsetMm = 0;
    int density = 0;
    double speed = 0;
    PaperType paperType = PaperType::gap;

    // A model's defaults: its offsets turned into millimetres, its default paper type.
    static PrinterSettingDefaults of(const BasePrinterInfoTemplate& t);
};

struct PrinterSettingData {
    QString printerId;
    double offsetX = 0;  // millimetres
    double offsetY = 0;  // millimetres
    int density = 0;
    double speed = 0;
    AutoDottedType autoDottedType = AutoDottedType::off;
    PaperType paperType = PaperType::gap;

    bool operator==(const PrinterSettingData&) const = default;

    // A new setting for the printer from its model's defaults; the dotted line is off.
    static PrinterSettingData createDefault(const QString& printerId,
                                            const PrinterSettingDefaults& defaults);
    static PrinterSettingData createDefault(const QString& printerId,
                                            const BasePrinterInfoTemplate& printerTemplate);

    struct Changes {
        std::optional<AutoDottedType> autoDottedType;
        std::optional<int> density;
        std::optional<double> offsetX;
        std::optional<double> offsetY;
        std::optional<PaperType> paperType;
        std::optional<double> speed;
    };
    PrinterSettingData copyWith(const Changes& c) const;

    // The row under its column names, the two modes as their stored codes.
    QVariantMap toColumns() const;
    qm::Json toJson() const;
    QString toString() const;
};

}  // namespace rj::models
