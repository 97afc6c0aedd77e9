#pragma once
// A network printer of the access-point kind, as its DNS-SD service describes it.

#include <QString>

#include "foundation/json.h"

namespace rj::models {

struct IppDeviceModel {
    QString name;  // service instance name
    QString host;  // IPv4 address, dotted
    int port = 0;
    QString uuid;  // the TXT record's "UUID"
    QString ty;    // the TXT record's "ty": the model text templates are matched against

    bool operator==(const IppDeviceModel&) const = default;
    qm::Json toJson() const;
    QString toString() const;
};

}  // namespace rj::models
