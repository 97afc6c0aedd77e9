#include "core/records/canvas_info_data.h"

#include "foundation/value_codecs.h"

namespace qm::core {

namespace {

template <class T>
std::optional<std::optional<T>> nullable(const std::optional<T>& v, bool nullToAbsent) {
    if (!v && nullToAbsent) return std::nullopt;
    return std::optional<std::optional<T>>(v);
}

}  // namespace

QString toString(CanvasInfoEnterType t) {
    static const char* const names[] = {"def", "edit", "pdf", "pic"};
    return QStringLiteral("CanvasInfoEnterType.") + QLatin1String(names[static_cast<int>(t)]);
}

CanvasInfoCompanion CanvasInfoData::toCompanion(bool nullToAbsent) const {
    CanvasInfoCompanion c;
    c.localId = localId;
    c.cloudId = cloudId;
    c.useTimestamp = nullable(useTimestamp, nullToAbsent);
    c.cUpdateTimestamp = nullable(cUpdateTimestamp, nullToAbsent);
    c.cCreateTimestamp = nullable(cCreateTimestamp, nullToAbsent);
    c.lUpdateTimestamp = nullable(lUpdateTimestamp, nullToAbsent);
    c.lCreateTimestamp = nullable(lCreateTimestamp, nullToAbsent);
    c.deviceId = nullable(deviceId, nullToAbsent);
    c.width = width;
    c.height = height;
    c.name = name;
    c.shapeType = shapeType;
    c.nameInch = nameInch;
    c.type = type;
    c.useNum = useNum;
    c.bgUint8List = nullable(bgUint8List, nullToAbsent);
    c.bgItem = nullable(bgItem, nullToAbsent);
    return c;
}

Json CanvasInfoData::toJson() const {
    Json j = Json::object();
    j["localId"] = json::toStd(localId);
    j["cloudId"] = json::toStd(cloudId);
    j["useTimestamp"] = json::orNull(useTimestamp);
    j["cUpdateTimestamp"] = json::orNull(cUpdateTimestamp);
    j["cCreateTimestamp"] = json::orNull(cCreateTimestamp);
    j["lUpdateTimestamp"] = json::orNull(lUpdateTimestamp);
    j["lCreateTimestamp"] = json::orNull(lCreateTimestamp);
    j["deviceId"] = json::orNull(deviceId);
    j["width"] = json::real(width);
    j["height"] = json::real(height);
    j["name"] = json::toStd(name);
    j["shapeType"] = model::canvasShapeCode(shapeType);
    j["nameInch"] = json::toStd(nameInch);
    j["type"] = json::toStd(toString(type));
    j["useNum"] = useNum;
    j["bgUint8List"] = Uint8listExt::toBase64JsonCallNull(bgUint8List);
    j["bgItem"] = bgItem ? bgItem->toJson() : Json();
    return j;
}

}  // namespace qm::core
