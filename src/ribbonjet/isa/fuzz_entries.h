#pragma once
// Entry points for fuzzing the readers of printer bytes: each takes any bytes and runs them
// through every matcher of its languages as the connection object would, at every position.
// They must never read past the bytes, crash or throw; they return 0 as libFuzzer expects.

#include <cstddef>
#include <cstdint>

namespace rj::isa::fuzz {

int vtlAnswers(const std::uint8_t* data, std::size_t size);
int tesselAnswers(const std::uint8_t* data, std::size_t size);
int tsplAnswers(const std::uint8_t* data, std::size_t size);
int tlvPayload(const std::uint8_t* data, std::size_t size);
int ssidList(const std::uint8_t* data, std::size_t size);

}  // namespace rj::isa::fuzz
