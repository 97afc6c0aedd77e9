/*
 * Reads one printer model's JSON into a checked ServerTemplateModel, writes it back, and converts
 * it to the SDK's template type. The small readers at the top throw JsonTypeError with the key at
 * fault, so fromJson gives either a whole model or none. toJson is the middle step of the
 * conversion as well: toLocalTemplateModel feeds its output to the SDK's parser. A key renamed in
 * toJson therefore has to match both fromJson here and that parser.
 */
#include "core/state/server_template_model.h"

#include <cmath>
#include <limits>

namespace qm::core {

using rj::enums::ConnectType;
using rj::enums::DeviceISA;

namespace {

// For keys that must be there. The result is a reference, so the JSON has to outlive its use.
const Json& present(const Json& j, std::string_view key) {
    const Json& v = json::at(j, key);
    if (json::isAbsent(v)) throw JsonTypeError(std::string(key), "a value");
    return v;
}

double numberOf(const Json& v, std::string_view key) {
    if (!v.is_number()) throw JsonTypeError(std::string(key), "a number");
    const double d = v.get<double>();
    // NaN must stop here: both range comparisons in requireTruncated are false for it, and the
    // cast to int would then be undefined.
    if (!std::isfinite(d)) throw JsonTypeError(std::string(key), "a finite number");
    return d;
}

// Numbers may come as reals; they are cut towards zero.
int requireTruncated(const Json& j, std::string_view key) {
    // Cut before the range test, so 2147483647.5 becomes 2147483647 and passes, while 2147483648
    // throws. 203.9 gives 203 and -0.5 gives 0.
    const double d = std::trunc(numberOf(present(j, key), key));
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
        throw JsonTypeError(std::string(key), "a number in the integer range");
    }
    return static_cast<int>(d);
}

// An absent key gives no value, but one of the wrong type throws instead of passing for absent.
// Fractions are kept.
std::optional<double> optReal(const Json& j, std::string_view key) {
    const Json& v = json::at(j, key);
    if (json::isAbsent(v)) return std::nullopt;
    return numberOf(v, key);
}

std::optional<QString> optText(const Json& j, std::string_view key) {
    return json::readOptString(j, key);
}

// Reads a required array of names through the given lookup. Order and duplicates are kept and an
// empty array gives an empty list, but a single entry that is not text rejects the whole list.
// What an unknown name becomes is up to fromName.
template <class E>
std::vector<E> nameList(const Json& j, std::string_view key, E (*fromName)(QStringView)) {
    const Json& v = present(j, key);
    if (!v.is_array()) throw JsonTypeError(std::string(key), "a list of names");
    std::vector<E> out;
    out.reserve(v.size());
    for (const Json& e : v) {
        if (!e.is_string()) throw JsonTypeError(std::string(key), "a list of names");
        out.push_back(fromName(QString::fromStdString(e.get<std::string>())));
    }
    return out;
}

template <class E>
Json namesOf(const std::vector<E>& values, QString (*name)(E)) {
    // Starts as an array, not as null, because nameList refuses anything else when an empty list
    // is read back.
    Json out = Json::array();
    for (E v : values) out.push_back(json::toStd(name(v)));
    return out;
}

// The cloud codes a flag as 1; the written form is a boolean, read back as well.
bool numberFlag(const Json& j, std::string_view key) {
    const Json& v = present(j, key);
    // Tested first, since numberOf throws on a boolean. Of the numbers, 1 and 1.0 give true, while
    // 0 and 2 give false.
    if (v.is_boolean()) return v.get<bool>();
    return numberOf(v, key) == 1;
}

}  // namespace

ServerTemplateModel ServerTemplateModel::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("printer template", "an object");
    ServerTemplateModel m;
    m.factoryName = json::requireString(j, "factoryName");
    m.customerName = json::requireString(j, "customerName");
    m.bleNotifyCharacteristic = optText(j, "bleNotifyCharacteristic");
    m.bleWriteCharacteristic = optText(j, "bleWriteCharacteristic");
    m.printerNameRegExp = json::requireString(j, "printerNameRegExp");
    m.ippPrinterNameRegExp = optText(j, "ippPrinterNameRegExp");
    m.maxPaperWidthInDots = requireTruncated(j, "maxPaperWidthInDots");
    m.maxPaperHeightInDots = requireTruncated(j, "maxPaperHeightInDots");
    m.dotsPerMM = requireTruncated(j, "dotsPerMM");
    m.canzip = numberFlag(j, "canzip");
    // Any text other than "standard", an empty one included, becomes "unknown", and an absent key
    // leaves the field unset. Reading the written form again gives the same value.
    if (const std::optional<QString> v = optText(j, "valueReplaceUtil")) {
        m.valueReplaceUtil = *v == QLatin1String("standard") ? *v : QStringLiteral("unknown");
    }
    m.defaultDensity = requireTruncated(j, "defaultDensity");
    // Keeps its fraction, unlike the density above: 3.5 stays 3.5 here, where a density of 8.5 is
    // cut to 8.
    m.defaultSpeed = numberOf(present(j, "defaultSpeed"), "defaultSpeed");
    m.localIconPath = optText(j, "localIconPath");
    m.serverIconPath = optText(j, "serverIconPath");
    m.defaultXOffset = requireTruncated(j, "defaultXOffset");
    m.defaultYOffset = requireTruncated(j, "defaultYOffset");
    m.defaultXReference = requireTruncated(j, "defaultXReference");
    m.defaultYReference = requireTruncated(j, "defaultYReference");
    m.enable = numberFlag(j, "enable");
    m.isas = nameList<DeviceISA>(j, "isas", &rj::enums::DeviceISAExt::fromName);
    m.connectTypes = nameList<ConnectType>(j, "connectTypes", &rj::enums::ConnectTypeExt::fromName);
    m.type = json::requireString(j, "type");
    if (const Json& v = json::at(j, "headDirection"); !json::isAbsent(v)) {
        // Compared before the cast, so 1.0 is taken as 1 but 0.5 throws instead of being cut to 0.
        const double d = numberOf(v, "headDirection");
        if (d != 0 && d != 1) throw JsonTypeError("headDirection", "0 or 1");
        m.headDirection = static_cast<int>(d);
    }
    m.canAdjustSpeed = json::readBool(j, "canAdjustSpeed", true);
    m.supportLineDotted = json::readBool(j, "supportLineDotted", true);
    m.headMaxDots = optReal(j, "headMaxDots");
    m.headLengthInMM = optReal(j, "headLengthInMM");
    m.needCheckRFIDSupport = json::readBool(j, "needCheckRFIDSupport", false);
    m.supportChromeOSMode = json::readBool(j, "supportChromeOSMode", false);
    m.vid = optText(j, "vid");
    m.pid = optText(j, "pid");
    m.hardwareId = optText(j, "hardwareId");
    m.ieee1284DeviceId = optText(j, "ieee1284DeviceId");
    return m;
}

Json ServerTemplateModel::toJson() const {
    // An unset number is written as null, so its key is still present in the output.
    auto optNumber = [](const std::optional<double>& v) { return v ? json::real(*v) : Json(); };
    Json j = Json::object();
    j["factoryName"] = json::str(factoryName);
    j["customerName"] = json::str(customerName);
    j["bleNotifyCharacteristic"] = json::orNull(bleNotifyCharacteristic);
    j["bleWriteCharacteristic"] = json::orNull(bleWriteCharacteristic);
    j["printerNameRegExp"] = json::str(printerNameRegExp);
    j["ippPrinterNameRegExp"] = json::orNull(ippPrinterNameRegExp);
    j["maxPaperWidthInDots"] = maxPaperWidthInDots;
    j["maxPaperHeightInDots"] = maxPaperHeightInDots;
    j["dotsPerMM"] = dotsPerMM;
    // Written as a boolean even when it was read as 1; numberFlag takes both forms. The same goes
    // for enable.
    j["canzip"] = canzip;
    j["valueReplaceUtil"] = json::orNull(valueReplaceUtil);
    j["defaultDensity"] = defaultDensity;
    j["defaultSpeed"] = json::real(defaultSpeed);
    j["localIconPath"] = json::orNull(localIconPath);
    j["serverIconPath"] = json::orNull(serverIconPath);
    j["defaultXOffset"] = defaultXOffset;
    j["defaultYOffset"] = defaultYOffset;
    j["defaultXReference"] = defaultXReference;
    j["defaultYReference"] = defaultYReference;
    j["enable"] = enable;
    j["isas"] = namesOf<DeviceISA>(isas, &rj::enums::DeviceISAExt::name);
    j["connectTypes"] = namesOf<ConnectType>(connectTypes, &rj::enums::ConnectTypeExt::name);
    j["type"] = json::str(type);
    // Both arms are made Json so that an unset direction becomes null and is not mixed up with
    // direction 0.
    j["headDirection"] = headDirection ? Json(*headDirection) : Json();
    j["canAdjustSpeed"] = canAdjustSpeed;
    j["supportLineDotted"] = supportLineDotted;
    j["headMaxDots"] = optNumber(headMaxDots);
    j["headLengthInMM"] = optNumber(headLengthInMM);
    j["needCheckRFIDSupport"] = needCheckRFIDSupport;
    j["supportChromeOSMode"] = supportChromeOSMode;
    j["vid"] = json::orNull(vid);
    j["pid"] = json::orNull(pid);
    j["hardwareId"] = json::orNull(hardwareId);
    j["ieee1284DeviceId"] = json::orNull(ieee1284DeviceId);
    return j;
}

rj::models::PrinterInfoTemplatePtr ServerTemplateModel::toLocalTemplateModel() const {
    // Goes through JSON instead of copying field by field, so the SDK's own parser sets up the
    // template and whatever it throws reaches the caller. The result is a separate constant
    // object: later changes to this model do not show in it.
    return std::make_shared<const rj::models::BasePrinterInfoTemplate>(
        rj::models::BasePrinterInfoTemplate::fromJson(toJson()));
}

}  // namespace qm::core
