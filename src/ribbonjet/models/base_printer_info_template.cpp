/*
 * Turns a printer template's JSON record into checked fields and back, and decides whether a found
 * device belongs to that model. fromJson refuses a record by throwing JsonTypeError, but reads
 * unrecognised language, link and substitution names as unknown, which the hasEnabled methods then
 * report. The constructor wraps the name patterns in shared NamePattern objects that compile on
 * first use. Matching goes through those patterns for Bluetooth and IPP devices and through plain
 * identifier comparison for USB ones. The remaining methods derive values such as the default
 * paper type and millimetre sizes from the stored fields.
 */
#include "ribbonjet/models/base_printer_info_template.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "ribbonjet/models/rj_logger.h"

namespace rj::models {

using namespace enums;
namespace json = qm::json;
using qm::Json;
using qm::JsonTypeError;

namespace {

// Sizes past these are no printer's; such a record is refused before anything divides by
// or allocates from them.
constexpr std::int64_t kMaxDotsPerMM = 1000;
// Bounds the paper sizes from 0 up, and the default offsets on both sides of 0.
constexpr std::int64_t kMaxPaperDots = 1'000'000;
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();

// The range is tested in 64 bits before narrowing, so 3000000000 is refused instead of wrapping to
// a negative int. Both bounds are inclusive and must themselves fit an int.
int requireIntIn(const Json& obj, const char* key, std::int64_t lo, std::int64_t hi) {
    const std::int64_t v = json::requireInt(obj, key);
    if (v < lo || v > hi) {
        throw JsonTypeError(key,
                            "a number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<int>(v);
}

// NaN and infinity are refused here so that later arithmetic on the stored value need not expect
// them.
double requireFinite(const Json& obj, const char* key) {
    const double v = json::requireReal(obj, key);
    if (!std::isfinite(v)) throw JsonTypeError(key, "a finite number");
    return v;
}

// An absent value stays absent; only a value that is present can fail the finite test.
std::optional<double> optFinite(const Json& obj, const char* key) {
    const auto v = json::readOptReal(obj, key);
    if (v && !std::isfinite(*v)) throw JsonTypeError(key, "a finite number");
    return v;
}

// Has no fallback, unlike the json::readBool calls in fromJson: no value means the record is
// refused.
bool requireBool(const Json& obj, const char* key) {
    const auto v = json::readOptBool(obj, key);
    if (!v) throw JsonTypeError(key, "a boolean");
    return *v;
}

// A list of names; a name that is not listed reads as unknown, a null entry refuses the list.
template <class E, class FromName>
std::vector<E> readNameList(const Json& obj, const char* key, E unknown, FromName fromName) {
    // A list that is not there is refused, while an empty one is accepted and gives an empty
    // vector.
    const Json* list = json::readArray(obj, key);
    if (!list) throw JsonTypeError(key, "a list");
    std::vector<E> out;
    out.reserve(list->size());
    for (const Json& e : *list) {
        if (e.is_null()) throw JsonTypeError(key, "a list without null entries");
        // An entry of another kind, such as the number 7, also becomes unknown, so the result
        // keeps the length and order of the list.
        out.push_back(e.is_string() ? fromName(json::toQString(e.get_ref<const std::string&>()))
                                    : unknown);
    }
    return out;
}

// Writes what the enum values are called, not the text once read: a name that was read as unknown
// cannot be recovered here.
template <class E, class NameOf>
Json nameList(const std::vector<E>& values, NameOf nameOf) {
    Json out = Json::array();
    for (E v : values) out.push_back(json::toStd(nameOf(v)));
    return out;
}

}  // namespace

// Compiled (and its machine code made) at its first match: start-up reads every built-in
// template, and most patterns never meet a device in a session.
struct BasePrinterInfoTemplate::NamePattern {
    // Only stores the texts; a faulty pattern goes unnoticed until matches is first called.
    NamePattern(QString p, QString o) : pattern(std::move(p)), owner(std::move(o)) {}

    // An empty regular expression would match every name. Returning null instead makes the
    // isThisType methods answer false for a template without a pattern.
    static std::shared_ptr<NamePattern> of(const QString& pattern, const QString& owner) {
        return pattern.isEmpty() ? nullptr : std::make_shared<NamePattern>(pattern, owner);
    }

    bool matches(const std::optional<QString>& text) {
        // Templates are shared, so several threads may arrive here first together; call_once lets
        // one compile while the others wait, and re is only read afterwards.
        std::call_once(compiled, [this] {
            QRegularExpression candidate(pattern);
            if (!candidate.isValid()) {
                RJLogger::w(QStringLiteral("template %1: pattern %2 does not compile (%3); it "
                                           "never matches")
                                .arg(owner, pattern, candidate.errorString()));
                // Leaves re empty with the flag already set, so the warning is logged once per
                // pattern object and later calls return false straight away.
                return;
            }
            candidate.optimize();
            re = std::move(candidate);
        });
        if (!re) return false;
        // A missing name is tested as empty text, so a pattern that accepts empty text, such as
        // ".*", matches a nameless device. The local also keeps the characters alive for the view
        // below.
        const QString subject = text.value_or(QString());
        // The search is not anchored: "M1" is found in "XM12" unless the pattern uses ^ and $. A
        // name of 300 characters is tested on its first 256, and $ then means the end of that cut
        // text.
        return re->match(QStringView(subject).left(kMaxMatchedNameLength)).hasMatch();
    }

    const QString pattern;
    const QString owner;  // named in the log
    std::once_flag compiled;
    std::optional<QRegularExpression> re;
};

BasePrinterInfoTemplate::BasePrinterInfoTemplate(Fields fields) : f_(std::move(fields)) {
    // Reads from f_, since the parameter has already been moved from.
    nameRegExp_ = NamePattern::of(f_.printerNameRegExp, f_.customerName);
    if (f_.ippPrinterNameRegExp)
        ippNameRegExp_ = NamePattern::of(*f_.ippPrinterNameRegExp, f_.customerName);
}

// A code that fromCode does not know is dropped, whereas an entry that is not an integer refuses
// the record. The result can therefore be shorter than the list, or empty, in which case
// defaultPaperType falls back to gap unless a default is given.
std::vector<PaperType> BasePrinterInfoTemplate::supportedPaperTypeFromJson(const Json& codes) {
    std::vector<PaperType> out;
    for (const Json& c : codes) {
        if (!c.is_number_integer()) throw JsonTypeError("supportedPaperType", "a list of integers");
        if (auto t = PaperTypeExt::fromCode(c.get<std::int64_t>())) out.push_back(*t);
    }
    return out;
}

Json BasePrinterInfoTemplate::supportedPaperTypeToJson(std::span<const PaperType> types) {
    Json out = Json::array();
    for (PaperType t : types) out.push_back(paperTypeCode(t));
    return out;
}

// Null means no version; a value of any other kind than text is an error.
std::optional<PrinterTimerVersion> BasePrinterInfoTemplate::timerVersionFromJson(const Json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) throw JsonTypeError("printerTimerVersion", "a text");
    return PrinterTimerVersionExt::fromName(json::toQString(v.get_ref<const std::string&>()));
}

// Fills a Fields object key by key and builds the template only at the end, so a throw on the way
// leaves nothing half-made. The require helpers refuse a missing key; the others fall back to the
// given default or to no value.
BasePrinterInfoTemplate BasePrinterInfoTemplate::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("printer template", "an object");
    Fields f;
    f.enable = json::readBool(j, "enable", true);
    f.factoryName = json::requireString(j, "factoryName");
    f.customerName = json::requireString(j, "customerName");
    f.appDisplayedName = json::readOptString(j, "appDisplayedName");
    f.isas = readNameList(j, "isas", DeviceISA::unknown,
                          [](const QString& n) { return DeviceISAExt::fromName(n); });
    f.connectTypes = readNameList(j, "connectTypes", ConnectType::unknown,
                                  [](const QString& n) { return ConnectTypeExt::fromName(n); });
    f.bleNotifyCharacteristic =
        json::readString(j, "bleNotifyCharacteristic", kDefaultBleNotifyCharacteristic);
    f.bleWriteCharacteristic =
        json::readString(j, "bleWriteCharacteristic", kDefaultBleWriteCharacteristic);
    f.printerNameRegExp = json::requireString(j, "printerNameRegExp");
    f.ippPrinterNameRegExp = json::readOptString(j, "ippPrinterNameRegExp");
    f.maxPaperWidthInDots = requireIntIn(j, "maxPaperWidthInDots", 0, kMaxPaperDots);
    f.maxPaperHeightInDots = requireIntIn(j, "maxPaperHeightInDots", 0, kMaxPaperDots);
    // The lower bound is 1 because the offset conversions to millimetres divide by this.
    f.dotsPerMM = requireIntIn(j, "dotsPerMM", 1, kMaxDotsPerMM);
    f.canzip = requireBool(j, "canzip");
    // Null leaves the field unset, which counts as enabled. Any other value that is not text
    // becomes unknown, so the record still loads but hasEnabledParams is false for it.
    if (const Json& v = json::at(j, "valueReplaceUtil"); !v.is_null()) {
        f.valueReplaceUtil =
            v.is_string()
                ? ValueReplaceUtilExt::fromName(json::toQString(v.get_ref<const std::string&>()))
                : ValueReplaceUtil::unknown;
    }
    // Limited only by what an int holds, so negative densities are accepted.
    f.defaultDensity = requireIntIn(j, "defaultDensity", kIntMin, kIntMax);
    f.defaultSpeed = requireFinite(j, "defaultSpeed");
    f.defaultXOffset = requireIntIn(j, "defaultXOffset", -kMaxPaperDots, kMaxPaperDots);
    f.defaultYOffset = requireIntIn(j, "defaultYOffset", -kMaxPaperDots, kMaxPaperDots);
    f.defaultXReference = requireIntIn(j, "defaultXReference", kIntMin, kIntMax);
    f.defaultYReference = requireIntIn(j, "defaultYReference", kIntMin, kIntMax);
    f.localIconPath = json::readOptString(j, "localIconPath");
    f.serverIconPath = json::readOptString(j, "serverIconPath");
    f.type = json::requireString(j, "type");
    if (const Json& v = json::at(j, "headDirection"); !v.is_null()) {
        // A real number such as 1.0 is not an integer to the JSON library and is refused, as is an
        // integer fromValue does not know.
        const auto d = v.is_number_integer()
                           ? PrinterHeadDirectionExt::fromValue(v.get<std::int64_t>())
                           : std::nullopt;
        if (!d) throw JsonTypeError("headDirection", "0 or 1");
        f.headDirection = *d;
    }
    f.canAdjustSpeed = json::readBool(j, "canAdjustSpeed", true);
    f.supportLineDotted = json::readBool(j, "supportLineDotted", true);
    f.feedLengthBeforePrintTattoo = optFinite(j, "feedLengthBeforePrintTattoo").value_or(0);
    // With no list the field keeps its initial gap, noGap and blackMark; an empty list replaces
    // them with nothing.
    if (const Json* codes = json::readArray(j, "supportedPaperType")) {
        f.supportedPaperType = supportedPaperTypeFromJson(*codes);
    }
    if (const Json& v = json::at(j, "defaultPaperType"); !v.is_null()) {
        const auto t =
            v.is_string() ? PaperTypeExt::fromName(json::toQString(v.get_ref<const std::string&>()))
                          : std::nullopt;
        // Stricter than the isas and connectTypes lists: an unrecognised name refuses the whole
        // record.
        if (!t) throw JsonTypeError("defaultPaperType", "one of gap, noGap, blackMark, tattoo");
        f.defaultPaperType = *t;
    }
    f.testTags = json::readOptString(j, "testTags");
    // Zero and negative values pass here; realPixelWidthInMM guards its division itself.
    f.headMaxDots = optFinite(j, "headMaxDots");
    f.headLengthInMM = optFinite(j, "headLengthInMM");
    f.printerTimerVersion = timerVersionFromJson(json::at(j, "printerTimerVersion"));
    f.needCheckRFIDSupport = json::readBool(j, "needCheckRFIDSupport", false);
    f.vid = json::readOptString(j, "vid");
    f.pid = json::readOptString(j, "pid");
    f.hardwareId = json::readOptString(j, "hardwareId");
    f.ieee1284DeviceId = json::readOptString(j, "ieee1284DeviceId");
    f.supportChromeOSMode = json::readBool(j, "supportChromeOSMode", false);
    f.antiWrinkleDefaultOnWhenTattoo = json::readBool(j, "antiWrinkleDefaultOnWhenTattoo", false);
    return BasePrinterInfoTemplate(std::move(f));
}

// Takes the fields in the order fromJson reads them. A key added to one method has to be added to
// the other, or the value is lost when a template is stored and read back.
Json BasePrinterInfoTemplate::toJson() const {
    const auto optReal = [](const std::optional<double>& v) { return v ? json::real(*v) : Json(); };
    Json j = Json::object();
    j["enable"] = f_.enable;
    j["factoryName"] = json::toStd(f_.factoryName);
    j["customerName"] = json::toStd(f_.customerName);
    j["appDisplayedName"] = json::orNull(f_.appDisplayedName);
    j["isas"] = nameList(f_.isas, [](DeviceISA v) { return DeviceISAExt::name(v); });
    j["connectTypes"] =
        nameList(f_.connectTypes, [](ConnectType v) { return ConnectTypeExt::name(v); });
    j["bleNotifyCharacteristic"] = json::toStd(f_.bleNotifyCharacteristic);
    j["bleWriteCharacteristic"] = json::toStd(f_.bleWriteCharacteristic);
    j["printerNameRegExp"] = json::toStd(f_.printerNameRegExp);
    j["ippPrinterNameRegExp"] = json::orNull(f_.ippPrinterNameRegExp);
    j["maxPaperWidthInDots"] = f_.maxPaperWidthInDots;
    j["maxPaperHeightInDots"] = f_.maxPaperHeightInDots;
    j["dotsPerMM"] = f_.dotsPerMM;
    j["canzip"] = f_.canzip;
    j["valueReplaceUtil"] = f_.valueReplaceUtil
                                ? Json(json::toStd(ValueReplaceUtilExt::name(*f_.valueReplaceUtil)))
                                : Json();
    j["defaultDensity"] = f_.defaultDensity;
    j["defaultSpeed"] = json::real(f_.defaultSpeed);
    j["defaultXOffset"] = f_.defaultXOffset;
    j["defaultYOffset"] = f_.defaultYOffset;
    j["defaultXReference"] = f_.defaultXReference;
    j["defaultYReference"] = f_.defaultYReference;
    j["localIconPath"] = json::orNull(f_.localIconPath);
    j["serverIconPath"] = json::orNull(f_.serverIconPath);
    j["type"] = json::toStd(f_.type);
    j["headDirection"] = PrinterHeadDirectionExt::value(f_.headDirection);
    j["canAdjustSpeed"] = f_.canAdjustSpeed;
    j["supportLineDotted"] = f_.supportLineDotted;
    j["feedLengthBeforePrintTattoo"] = json::real(f_.feedLengthBeforePrintTattoo);
    j["supportedPaperType"] = supportedPaperTypeToJson(f_.supportedPaperType);
    // Writes the resolved default, not the stored field: with none given and noGap first in the
    // supported list, the output says noGap, and reading it back makes that an explicit default.
    j["defaultPaperType"] = json::toStd(PaperTypeExt::name(defaultPaperType()));
    j["testTags"] = json::orNull(f_.testTags);
    j["headMaxDots"] = optReal(f_.headMaxDots);
    j["headLengthInMM"] = optReal(f_.headLengthInMM);
    j["printerTimerVersion"] =
        f_.printerTimerVersion
            ? Json(json::toStd(PrinterTimerVersionExt::name(*f_.printerTimerVersion)))
            : Json();
    j["needCheckRFIDSupport"] = f_.needCheckRFIDSupport;
    j["vid"] = json::orNull(f_.vid);
    j["pid"] = json::orNull(f_.pid);
    j["hardwareId"] = json::orNull(f_.hardwareId);
    j["ieee1284DeviceId"] = json::orNull(f_.ieee1284DeviceId);
    j["supportChromeOSMode"] = f_.supportChromeOSMode;
    j["antiWrinkleDefaultOnWhenTattoo"] = f_.antiWrinkleDefaultOnWhenTattoo;
    return j;
}

// The order of supportedPaperType matters, because its first entry is the fallback. A given
// default is returned even when that list does not contain it.
PaperType BasePrinterInfoTemplate::defaultPaperType() const {
    if (f_.defaultPaperType) return *f_.defaultPaperType;
    return f_.supportedPaperType.empty() ? PaperType::gap : f_.supportedPaperType.front();
}

// One known language is enough, whatever unknown ones stand beside it; an empty list gives false.
bool BasePrinterInfoTemplate::hasEnabledISA() const {
    for (DeviceISA i : f_.isas) {
        if (i != DeviceISA::unknown) return true;
    }
    return false;
}

bool BasePrinterInfoTemplate::hasEnabledConnectType() const {
    for (ConnectType c : f_.connectTypes) {
        if (c != ConnectType::unknown) return true;
    }
    return false;
}

bool BasePrinterInfoTemplate::hasEnabledValueReplaceUtil() const {
    // An empty optional compares unequal to a value, so a template without a substitution yields
    // true.
    return f_.valueReplaceUtil != ValueReplaceUtil::unknown;
}

bool BasePrinterInfoTemplate::hasEnabledParams() const {
    return hasEnabledISA() && hasEnabledConnectType() && hasEnabledValueReplaceUtil();
}

// Tests the name pattern alone; neither enable nor hasEnabledParams is consulted, so a caller that
// cares must ask for them separately.
bool BasePrinterInfoTemplate::isThisTypePrinter(const BluetoothDeviceModel& device) const {
    return nameRegExp_ && nameRegExp_->matches(device.name);
}

// The same test on the device's ty, with its own pattern; the Bluetooth pattern is not used as a
// fallback.
bool BasePrinterInfoTemplate::isThisTypeIppPrinter(const IppDeviceModel& device) const {
    return ippNameRegExp_ && ippNameRegExp_->matches(device.ty);
}

bool BasePrinterInfoTemplate::isThisTypeWinUSBPrinter(const WinUSBPrinterDevice& device) const {
    if (!f_.vid || !f_.pid) return false;
    // Vendor and product ids are compared without regard to case, so "1fc9" equals "1FC9"; the
    // hardware id below must match exactly.
    if (f_.vid->toLower() != device.vid.toLower()) return false;
    if (f_.pid->toLower() != device.pid.toLower()) return false;
    // The device always has a hardware id (empty when none was found): an absent one on the
    // template matches nothing.
    return f_.hardwareId && *f_.hardwareId == device.hardwareId;
}

// True as soon as one link is wifiAp, even when the model has other links as well.
bool BasePrinterInfoTemplate::isApPrinter() const {
    for (ConnectType c : f_.connectTypes) {
        if (c == ConnectType::wifiAp) return true;
    }
    return false;
}

// Both values are needed, since one alone gives no dot size.
bool BasePrinterInfoTemplate::hasRealDpi() const {
    return f_.headMaxDots && f_.headLengthInMM;
}

// A head of 384 dots over 48 mm gives 48 / 384 = 0.125 mm a dot. A dot count of zero or less gives
// no value instead of a division by zero.
std::optional<double> BasePrinterInfoTemplate::realPixelWidthInMM() const {
    if (!hasRealDpi() || *f_.headMaxDots <= 0) return std::nullopt;
    return *f_.headLengthInMM / *f_.headMaxDots;
}

double BasePrinterInfoTemplate::defaultXOffsetMm() const {
    // The cast keeps the fraction: 12 dots at 8 dots per mm are 1.5 mm, where integer division
    // would give 1. The constructor does not check dotsPerMM, so Fields filled by hand must not
    // hold 0.
    return double(f_.defaultXOffset) / f_.dotsPerMM;
}

double BasePrinterInfoTemplate::defaultYOffsetMm() const {
    return double(f_.defaultYOffset) / f_.dotsPerMM;
}

std::optional<SdkAssetImage> BasePrinterInfoTemplate::localIconImageProvider() const {
    // An empty path is treated like a missing one, so no image is made with an empty name.
    if (!f_.localIconPath || f_.localIconPath->isEmpty()) return std::nullopt;
    return SdkAssetImage{PrinterIconUtils::kAssetPackage, *f_.localIconPath};
}

std::size_t BasePrinterInfoTemplate::hash() const {
    // Uses only the field that operator== compares; mixing in another would let equal templates
    // hash differently and be missed in hashed containers.
    return qHash(f_.customerName);
}

}  // namespace rj::models
