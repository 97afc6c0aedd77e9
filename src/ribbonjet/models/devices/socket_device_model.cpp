/*
 * Converts a socket printer to its address text and to and from JSON. An empty template id is left
 * out on writing and a missing one is read back as empty. A bad host or port rejects the whole
 * record, while a template id that is not a text is ignored.
 */
#include "ribbonjet/models/devices/socket_device_model.h"

namespace rj::models {

QString SocketDeviceModel::address() const {
    return host + QLatin1Char(':') + QString::number(port);
}

qm::Json SocketDeviceModel::toJson() const {
    qm::Json j = qm::Json::object();
    j["host"] = qm::json::toStd(host);
    j["port"] = port;
    if (!templateId.isEmpty()) j["templateId"] = qm::json::toStd(templateId);
    return j;
}

std::optional<SocketDeviceModel> SocketDeviceModel::fromJson(const qm::Json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto host = j.find("host");
    const auto port = j.find("port");
    if (host == j.end() || !host->is_string() || port == j.end() || !port->is_number_integer()) {
        return std::nullopt;
    }
    // Read as 64 bits so the range check comes before the narrowing: 4294976396 is refused here,
    // where its low 32 bits alone would pass as 9100.
    const auto p = port->get<std::int64_t>();
    if (p < 1 || p > 0xFFFF) return std::nullopt;
    SocketDeviceModel s;
    s.host = QString::fromStdString(host->get<std::string>());
    if (s.host.isEmpty()) return std::nullopt;
    s.port = int(p);
    const auto id = j.find("templateId");
    if (id != j.end() && id->is_string())
        s.templateId = QString::fromStdString(id->get<std::string>());
    return s;
}

QString SocketDeviceModel::toString() const {
    return QStringLiteral("SocketDeviceModel{host: %1, port: %2, templateId: %3}")
        .arg(host)
        .arg(port)
        .arg(templateId);
}

}  // namespace rj::models
