#pragma once
// One printer model: the languages and links it speaks, its resolution and width, how a
// found device of this model is recognised, and the defaults of a new printer setting.
// Built-in, cached and cloud templates share one JSON form. A template never changes once
// built; the registry and every device record share it.

#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "foundation/json.h"
#include "ribbonjet/enums/connect_type.h"
#include "ribbonjet/enums/device_isa.h"
#include "ribbonjet/enums/printer_head_direction.h"
#include "ribbonjet/enums/printer_timer_version.h"
#include "ribbonjet/enums/value_replace_util.h"
#include "ribbonjet/models/devices/bluetooth_device_model.h"
#include "ribbonjet/models/devices/ipp_device_model.h"
#include "ribbonjet/models/devices/win_usb_printer_device.h"
#include "ribbonjet/models/paper_type.h"
#include "ribbonjet/models/printer_icon_utils.h"

namespace rj::models {

inline const QString kDefaultBleNotifyCharacteristic =
    QStringLiteral("49535343-1e4d-4bd9-ba61-23c647249616");
inline const QString kDefaultBleWriteCharacteristic =
    QStringLiteral("49535343-8841-43f4-a8d4-ecbe34729bb3");

// The fields in record order, which is also the key order of the JSON form.
struct PrinterInfoTemplateFields {
    bool enable = true;
    QString factoryName;
    QString customerName;  // the model's identity
    std::optional<QString> appDisplayedName;
    std::vector<enums::DeviceISA> isas;
    std::vector<enums::ConnectType> connectTypes;
    QString bleNotifyCharacteristic = kDefaultBleNotifyCharacteristic;
    QString bleWriteCharacteristic = kDefaultBleWriteCharacteristic;
    QString printerNameRegExp;                    // tested against a Bluetooth device's name
    std::optional<QString> ippPrinterNameRegExp;  // tested against an IPP printer's "ty"
    int maxPaperWidthInDots = 0;
    int maxPaperHeightInDots = 0;
    int dotsPerMM = 8;
    bool canzip = true;
    std::optional<enums::ValueReplaceUtil> valueReplaceUtil;
    int defaultDensity = 0;
    double defaultSpeed = 0;
    int defaultXOffset = 0;  // dots
    int defaultYOffset = 0;  // dots
    int defaultXReference = 0;
    int defaultYReference = 0;
    std::optional<QString> localIconPath;
    std::optional<QString> serverIconPath;
    QString type;  // nominal width in inches, or category items joined by ","
    enums::PrinterHeadDirection headDirection = enums::PrinterHeadDirection::normal;
    bool canAdjustSpeed = true;
    bool supportLineDotted = true;
    double feedLengthBeforePrintTattoo = 0;
    std::vector<PaperType> supportedPaperType{PaperType::gap, PaperType::noGap,
                                              PaperType::blackMark};
    std::optional<PaperType> defaultPaperType;
    std::optional<QString> testTags;
    std::optional<double> headMaxDots;
    std::optional<double> headLengthInMM;
    std::optional<enums::PrinterTimerVersion> printerTimerVersion;
    bool needCheckRFIDSupport = false;
    std::optional<QString> vid;  // hexadecimal digits
    std::optional<QString> pid;
    std::optional<QString> hardwareId;
    std::optional<QString> ieee1284DeviceId;
    bool supportChromeOSMode = false;
    bool antiWrinkleDefaultOnWhenTattoo = false;
};

class BasePrinterInfoTemplate {
public:
    using Fields = PrinterInfoTemplateFields;

    // Device names longer than this are cut before a pattern sees them, so a pattern that
    // backtracks badly still meets only a short text.
    static constexpr qsizetype kMaxMatchedNameLength = 256;

    // Each name pattern compiles once, at its first match; one that does not compile never
    // matches.
    explicit BasePrinterInfoTemplate(Fields fields);

    // qm::JsonTypeError naming the key when a required value is missing or of the wrong
    // kind, an entry of a list is null, or a value is outside what a printer can have.
    // Unknown language, link and substitution names are read as unknown, not refused.
    static BasePrinterInfoTemplate fromJson(const qm::Json& json);
    // All 41 keys in record order; absent values as null.
    qm::Json toJson() const;

    static std::vector<PaperType> supportedPaperTypeFromJson(const qm::Json& codes);
    static qm::Json supportedPaperTypeToJson(std::span<const PaperType> types);
    static std::optional<enums::PrinterTimerVersion> timerVersionFromJson(const qm::Json& v);

    const Fields& fields() const { return f_; }
    const QString& customerName() const { return f_.customerName; }

    // The given default, else the first supported type (gap when none is listed).
    PaperType defaultPaperType() const;

    bool hasEnabledISA() const;
    bool hasEnabledConnectType() const;
    // False only for a substitution this build does not know; none counts as enabled.
    bool hasEnabledValueReplaceUtil() const;
    // A template without them is never matched to a device.
    bool hasEnabledParams() const;

    bool isThisTypePrinter(const BluetoothDeviceModel& device) const;
    bool isThisTypeIppPrinter(const IppDeviceModel& device) const;
    bool isThisTypeWinUSBPrinter(const WinUSBPrinterDevice& device) const;

    bool isApPrinter() const;
    bool hasRealDpi() const;
    // The width of one dot in millimetres when the head's true size is known.
    std::optional<double> realPixelWidthInMM() const;
    double defaultXOffsetMm() const;
    double defaultYOffsetMm() const;
    std::optional<SdkAssetImage> localIconImageProvider() const;

    // Templates are one model when their customer names are equal.
    bool operator==(const BasePrinterInfoTemplate& o) const {
        return f_.customerName == o.f_.customerName;
    }
    std::size_t hash() const;

private:
    struct NamePattern;

    Fields f_;
    // Shared by the copies of a template: the patterns never change.
    std::shared_ptr<NamePattern> nameRegExp_;
    std::shared_ptr<NamePattern> ippNameRegExp_;
};

using PrinterInfoTemplatePtr = std::shared_ptr<const BasePrinterInfoTemplate>;

}  // namespace rj::models
