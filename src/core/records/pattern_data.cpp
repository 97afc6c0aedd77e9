#include "core/records/pattern_data.h"

#include "foundation/value_codecs.h"

namespace qm::core {

Json PatternData::toJson() const {
    Json j = Json::object();
    j["cloudId"] = json::toStd(cloudId);
    j["type"] = json::toStd(model::toString(type));
    j["createTimestamp"] = json::orNull(createTimestamp);
    j["updateTimestamp"] = json::orNull(updateTimestamp);
    j["templatePath"] = json::orNull(templatePath);
    j["imagePath"] = json::orNull(imagePath);
    j["width"] = json::real(width);
    j["height"] = json::real(height);
    j["name"] = json::toStd(name);
    j["shapeType"] = model::canvasShapeCode(shapeType);
    j["localId"] = json::toStd(localId);
    j["lCreateTimestamp"] = json::orNull(lCreateTimestamp);
    j["lUpdateTimestamp"] = json::orNull(lUpdateTimestamp);
    j["lTemplatePath"] = json::orNull(lTemplatePath);
    j["lImagePath"] = json::orNull(lImagePath);
    j["bgUint8List"] = Uint8listExt::toBase64JsonCallNull(bgUint8List);
    j["deviceId"] = json::orNull(deviceId);
    j["commonTemplateId"] = json::orNull(commonTemplateId);
    return j;
}

QString PatternData::toString() const {
    QStringList parts;
    const Json j = toJson();
    for (const auto& [k, v] : j.items())
        parts << QString::fromStdString(k) + QStringLiteral(": ") +
                     (v.is_string() ? QString::fromStdString(v.get<std::string>())
                                    : QString::fromStdString(v.dump()));
    return QStringLiteral("PatternData(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace qm::core
