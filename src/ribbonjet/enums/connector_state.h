#pragma once

namespace rj::enums {

// State of a transport's adapter; disable means the adapter is absent or disabled. unknown
// and turningOn are passing states some adapters report; nothing acts on them.
enum class ConnectorState { unknown, unauthorized, off, turningOn, on, disable };

}  // namespace rj::enums
