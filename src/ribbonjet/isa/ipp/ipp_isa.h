#pragma once
// The small text language an access-point printer speaks over Bluetooth while its network
// is set up: the list of networks it sees.

#include <QStringList>

#include "ribbonjet/isa/base_isa.h"

namespace rj::isa {

class IppISA : public BaseISA {
public:
    static inline const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

    enums::DeviceISA kind() const override { return enums::DeviceISA::IPP; }

    QByteArray getSSIDList_CMD() const;
    // A segment ending in LF: the names between LFs, empty ones dropped. None for text that
    // is not UTF-8.
    CMDResponseHelper<QStringList> getSSIDListResponseHelper() const;
    static std::optional<QStringList> parseSSIDList(ByteView answer);

    // Nothing is cut out of what the printer sends.
    std::vector<ResponseMatcher> needEnsuredTypeResponseHelpers() const override { return {}; }
};

}  // namespace rj::isa
