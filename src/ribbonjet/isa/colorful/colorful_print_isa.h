#pragma once
// The colour printer's language: only the image command, a GETJPG frame with the data's
// length and CRC-16/MODBUS.

#include "ribbonjet/isa/base_isa.h"

namespace rj::isa {

namespace ColorfulPrintCrc {
// CRC-16/MODBUS: register from 0xFFFF, reflected polynomial 0xA001, no final XOR.
std::uint16_t getCrcResult(ByteView bytes);
}  // namespace ColorfulPrintCrc

class ColorfulPrintISA : public BaseISA {
public:
    enums::DeviceISA kind() const override { return enums::DeviceISA::COLORPRINT; }

protected:
    QByteArray printImageBytes(const PrintImageJob& job) const override;
};

}  // namespace rj::isa
