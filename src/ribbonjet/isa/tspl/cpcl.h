#pragma once
// CPCL: TSPL's queries and answers with its own image command.

#include "ribbonjet/isa/tspl/tspl.h"

namespace rj::isa {

class CPCL : public TSPL {
public:
    enums::DeviceISA kind() const override { return enums::DeviceISA::CPCL; }

protected:
    QByteArray printImageBytes(const PrintImageJob& job) const override;
};

}  // namespace rj::isa
