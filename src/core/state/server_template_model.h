#pragma once
// One printer-model template as the cloud sends it. The cloud codes two flags as numbers and
// leaves out the keys only the built-in templates carry; the SDK's own template reader takes
// the record after it has been written in the SDK's form.

#include <QString>
#include <optional>
#include <vector>

#include "foundation/json.h"
#include "ribbonjet/enums/connect_type.h"
#include "ribbonjet/enums/device_isa.h"
#include "ribbonjet/models/base_printer_info_template.h"

namespace qm::core {

struct ServerTemplateModel {
    QString factoryName;
    QString customerName;
    std::optional<QString> bleNotifyCharacteristic;
    std::optional<QString> bleWriteCharacteristic;
    QString printerNameRegExp;
    std::optional<QString> ippPrinterNameRegExp;
    int maxPaperWidthInDots = 0;
    int maxPaperHeightInDots = 0;
    int dotsPerMM = 0;
    bool canzip = false;
    std::optional<QString> valueReplaceUtil;  // "standard" or "unknown"
    int defaultDensity = 0;
    double defaultSpeed = 0;
    std::optional<QString> localIconPath;
    std::optional<QString> serverIconPath;
    int defaultXOffset = 0;
    int defaultYOffset = 0;
    int defaultXReference = 0;
    int defaultYReference = 0;
    bool enable = false;
    std::vector<rj::enums::DeviceISA> isas;
    std::vector<rj::enums::ConnectType> connectTypes;
    QString type;
    std::optional<int> headDirection;  // 0 normal, 1 reverse
    bool canAdjustSpeed = true;
    bool supportLineDotted = true;
    std::optional<double> headMaxDots;
    std::optional<double> headLengthInMM;
    bool needCheckRFIDSupport = false;
    bool supportChromeOSMode = false;
    std::optional<QString> vid;
    std::optional<QString> pid;
    std::optional<QString> hardwareId;
    std::optional<QString> ieee1284DeviceId;

    // JsonTypeError for a missing or null required key, a wrong type, a null list element or
    // a head direction other than 0 and 1.
    static ServerTemplateModel fromJson(const Json& json);
    Json toJson() const;
    // Through the SDK template's reader; what that reader refuses throws as well.
    rj::models::PrinterInfoTemplatePtr toLocalTemplateModel() const;

    bool operator==(const ServerTemplateModel&) const = default;
};

}  // namespace qm::core
