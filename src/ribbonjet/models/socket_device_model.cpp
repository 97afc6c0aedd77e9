/*
 * Writes a socket printer's host and port as address, JSON and log text; the host goes in as
 * given, without checks or brackets.
 */
#include "ribbonjet/models/socket_device_model.h"

namespace rj::models {

QString SocketDeviceModel::address() const {
    return host + QLatin1Char(':') + QString::number(port);
}

qm::Json SocketDeviceModel::toJson() const {
    qm::Json j = qm::Json::object();
    j["host"] = qm::json::toStd(host);
    j["port"] = port;
    return j;
}

QString SocketDeviceModel::toString() const {
    return QStringLiteral("SocketDeviceModel{host: %1, port: %2}").arg(host).arg(port);
}

}  // namespace rj::models
