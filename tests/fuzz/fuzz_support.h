#pragma once
// What every fuzz target shares: the Qt application the picture and font readers need, and
// the bytes as Qt and JSON see them.

#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "foundation/json.h"

namespace qm::fuzz {

// A headless application, made once: image plug-ins and fonts are found through it.
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "qm_fuzz";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// The bytes without a copy; they live as long as the call.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The JSON the bytes hold, or none when the reader refuses them (as it must, clearly).
inline std::optional<Json> jsonOf(const std::uint8_t* data, std::size_t size) {
    try {
        return json::parse(bytesOf(data, size));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace qm::fuzz
