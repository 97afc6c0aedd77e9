#pragma once

namespace rj::enums {

// response answers a request; notify is a report the printer sends by itself.
enum class PrinterResponseType { response, notify };

}  // namespace rj::enums
