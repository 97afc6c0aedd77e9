#pragma once

namespace rj::enums {

// State of a transport's link to one printer.
enum class ConnectionState { connected, disconnected };

}  // namespace rj::enums
