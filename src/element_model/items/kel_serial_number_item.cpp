/*
 * Reads, writes, copies and describes a counter with its prefix and suffix. The start number is
 * handled as text throughout, because turning "00001" into a number would lose the padding its
 * length stands for. The page is taken from JSON when given but not written back.
 */
#include "element_model/items/kel_serial_number_item.h"

namespace qm::model {

KELSerialNumberItem KELSerialNumberItem::fromJson(const Json& j) {
    KELSerialNumberItem s;
    s.prefixStr = json::readString(j, "prefixStr", QString());
    s.suffixStr = json::readString(j, "suffixStr", QString());
    s.startNumber = json::readString(j, "startNumber", QStringLiteral("00001"));
    s.interval = json::readInt(j, "interval", 1);
    s.page = json::readInt(j, "page", 0);
    return s;
}

Json KELSerialNumberItem::toJson() const {
    Json j = Json::object();
    j["prefixStr"] = json::toStd(prefixStr);
    j["suffixStr"] = json::toStd(suffixStr);
    j["startNumber"] = json::toStd(startNumber);
    j["interval"] = interval;
    return j;
}

KELSerialNumberItem KELSerialNumberItem::copyWith(const Changes& c) const {
    KELSerialNumberItem s = *this;
    if (c.prefixStr) s.prefixStr = *c.prefixStr;
    if (c.suffixStr) s.suffixStr = *c.suffixStr;
    if (c.startNumber) s.startNumber = *c.startNumber;
    if (c.interval) s.interval = *c.interval;
    if (c.page) s.page = *c.page;
    return s;
}

QString KELSerialNumberItem::toDebugString() const {
    // The arg calls bind to the last literal only, before the + joins the pieces, so a "%1" typed
    // into the prefix, suffix or start number is printed as it is.
    return QStringLiteral("KELSerialNumberItem(prefixStr: ") + prefixStr +
           QStringLiteral(", suffixStr: ") + suffixStr + QStringLiteral(", startNumber: ") +
           startNumber + QStringLiteral(", interval: %1, page: %2)").arg(interval).arg(page);
}

}  // namespace qm::model
