#pragma once
// A printer reached over a raw TCP socket. The socket finds no printers, so the user names the
// address and the model; the model's template id is kept with the address.

#include <QString>
#include <optional>

#include "foundation/json.h"

namespace rj::models {

struct SocketDeviceModel {
    static constexpr int kDefaultPort = 9100;

    QString host;
    int port = kDefaultPort;
    // The customer name of the model the user chose; empty when none was chosen.
    QString templateId;

    // "host:port": the printer's identity and address.
    QString address() const;

    bool operator==(const SocketDeviceModel&) const = default;
    // "templateId" is written only when set.
    qm::Json toJson() const;
    // None unless host is a non-empty text and port a whole number from 1 to 65535.
    static std::optional<SocketDeviceModel> fromJson(const qm::Json& j);
    QString toString() const;
};

}  // namespace rj::models
