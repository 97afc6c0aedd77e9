/*
 * Writes a network printer's record out as a JSON object and as one line of text, both with the
 * same five fields.
 */
#include "ribbonjet/models/devices/ipp_device_model.h"

namespace rj::models {

qm::Json IppDeviceModel::toJson() const {
    qm::Json j = qm::Json::object();
    j["name"] = qm::json::toStd(name);
    j["host"] = qm::json::toStd(host);
    j["port"] = port;
    j["uuid"] = qm::json::toStd(uuid);
    j["ty"] = qm::json::toStd(ty);
    return j;
}

QString IppDeviceModel::toString() const {
    // One arg call fills all the markers together, so a "%2" inside a printer's name is not
    // replaced.
    return QStringLiteral("IppDeviceModel{name: %1, host: %2, port: %3, uuid: %4, ty: %5}")
        .arg(name, host, QString::number(port), uuid, ty);
}

}  // namespace rj::models
