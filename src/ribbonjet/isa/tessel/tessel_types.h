#pragma once
// What the generated Tessel tables say of one request.

#include <array>
#include <cstdint>

#include "ribbonjet/isa/command_payload.h"

namespace rj::isa {

struct TesselCommandSpec {
    std::uint8_t group;
    std::uint8_t command;
    PayloadArgument payload;
    std::uint8_t fixedSize;
    std::array<std::uint8_t, 3> fixed;
};

}  // namespace rj::isa
