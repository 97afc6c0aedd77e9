#pragma once
// A printer reached over a raw TCP socket.

#include <QString>

#include "foundation/json.h"

namespace rj::models {

struct SocketDeviceModel {
    static constexpr int kDefaultPort = 9100;

    QString host;
    int port = kDefaultPort;

    // "host:port": the printer's identity and address.
    QString address() const;

    bool operator==(const SocketDeviceModel&) const = default;
    qm::Json toJson() const;
    QString toString() const;
};

}  // namespace rj::models
