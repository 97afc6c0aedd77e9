#pragma once
// What a connection learns about its printer's firmware.

#include <QString>
#include <cstddef>
#include <optional>

namespace rj::models {

struct FirmwareBaseInfo {
    std::optional<QString> firmwareVersion;
    std::optional<QString> SN;
    std::optional<QString> printerType;

    // Present, not empty and not the printer's "unknown" answer.
    bool hasVersion() const;
    bool hasPrinterType() const;

    // Compares dotted numbers after dropping ASCII letters, the shorter padded with zeros:
    // V1.3.1 > 1.3.0, 1.10.0 > 1.3.0, 1.3 is not > 1.3.0. A version with a piece that is not
    // a number is not greater: a printer with an odd firmware text still prints.
    bool isVersionGreaterThan(const QString& target) const;

    bool operator==(const FirmwareBaseInfo& o) const {
        return firmwareVersion == o.firmwareVersion;
    }
    std::size_t hash() const;
    QString toString() const;
};

}  // namespace rj::models
