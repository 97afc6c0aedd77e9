/*
 * Reads, writes, copies and prints a date payload. Reading takes the clock once and hands that
 * moment to dateTimeOr as the fallback for both date-times. The real-time flag and the offset are
 * only carried along here; neither changes the stored date-times.
 */
#include "element_model/items/kel_date_item.h"

#include "foundation/async/clock.h"

namespace qm::model {

namespace {

// A value that is not a string and a string that parse turns down both end at now, so neither
// leaves the field unset.
DateTime dateTimeOr(const Json& v, const DateTime& now) {
    if (v.is_string()) {
        if (auto d = DateTimeJson::parse(json::toQString(v.get_ref<const std::string&>()))) {
            return *d;
        }
    }
    return now;
}

}  // namespace

KELDateItem KELDateItem::fromJson(const Json& j) {
    // Taken once, before either part is read. Two readings around midnight, at 23:59:59 and then
    // 00:00:00, would pair the old day with the new time and land almost a day early.
    const DateTime now{Clock::current().nowMicros(), false};
    KELDateItem d;
    d.ymdDateTime = dateTimeOr(json::at(j, "ymdDateTime"), now);
    d.hmsDateTime = dateTimeOr(json::at(j, "hmsDateTime"), now);
    d.isRealTime = json::readBool(j, "isRealTime", false);
    d.showYmd = json::readBool(j, "showYmd", true);
    d.showHms = json::readBool(j, "showHms", true);
    // These fallbacks repeat the member defaults in the struct, so the two places have to stay in
    // step.
    d.ymdFormat = json::readString(j, "ymdFormat", QStringLiteral("yyyy/MM/dd"));
    d.hmsFormat = json::readString(j, "hmsFormat", QStringLiteral("HH:mm:ss"));
    d.timeOffset = json::readInt(j, "timeOffset", 0);
    return d;
}

Json KELDateItem::toJson() const {
    Json j = Json::object();
    j["ymdDateTime"] = json::toStd(DateTimeJson::to(ymdDateTime));
    j["hmsDateTime"] = json::toStd(DateTimeJson::to(hmsDateTime));
    j["isRealTime"] = isRealTime;
    j["showYmd"] = showYmd;
    j["showHms"] = showHms;
    j["ymdFormat"] = json::toStd(ymdFormat);
    j["hmsFormat"] = json::toStd(hmsFormat);
    j["timeOffset"] = timeOffset;
    return j;
}

KELDateItem KELDateItem::copyWith(const Changes& c) const {
    // The tests below ask whether a change is present, not what it holds, so false, an empty
    // format and an offset of 0 all replace the old value.
    KELDateItem d = *this;
    if (c.ymdDateTime) d.ymdDateTime = *c.ymdDateTime;
    if (c.hmsDateTime) d.hmsDateTime = *c.hmsDateTime;
    if (c.isRealTime) d.isRealTime = *c.isRealTime;
    if (c.ymdFormat) d.ymdFormat = *c.ymdFormat;
    if (c.hmsFormat) d.hmsFormat = *c.hmsFormat;
    if (c.timeOffset) d.timeOffset = *c.timeOffset;
    return d;
}

QString KELDateItem::toDebugString() const {
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // The final arg applies to the last literal only, so percent signs in the two formats are left
    // alone.
    return QStringLiteral("KELDateItem(ymdDateTime: ") + DateTimeJson::to(ymdDateTime) +
           QStringLiteral(", hmsDateTime: ") + DateTimeJson::to(hmsDateTime) +
           QStringLiteral(", isRealTime: ") + b(isRealTime) + QStringLiteral(", showYmd: ") +
           b(showYmd) + QStringLiteral(", showHms: ") + b(showHms) +
           QStringLiteral(", ymdFormat: ") + ymdFormat + QStringLiteral(", hmsFormat: ") +
           hmsFormat + QStringLiteral(", timeOffset: %1)").arg(timeOffset);
}

}  // namespace qm::model
