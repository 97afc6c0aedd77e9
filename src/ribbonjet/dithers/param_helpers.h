#pragma once
// Small helpers the algorithms share for their parameter descriptors and configurations.

#include <climits>
#include <optional>
#include <vector>

#include "ribbonjet/dithers/config_reader.h"
#include "ribbonjet/dithers/dither_params.h"

namespace rj::dithers::params {

inline const DitherParams* firstWithKey(const std::vector<DitherParams>& ps, const char* key) {
    for (const auto& p : ps) {
        if (p.key == QLatin1String(key)) return &p;
    }
    return nullptr;
}

// Integer fields take the value truncated toward zero.
inline void takeInt(const std::vector<DitherParams>& ps, const char* key, int& field) {
    if (const auto* p = firstWithKey(ps, key)) field = cfg::truncToInt(p->currentValue);
}

inline void takeReal(const std::vector<DitherParams>& ps, const char* key, double& field) {
    if (const auto* p = firstWithKey(ps, key)) field = p->currentValue;
}

inline DitherParams make(const QString& name, const char* key, double minValue, double maxValue,
                         double defaultValue, double currentValue,
                         std::optional<double> step = std::nullopt) {
    return DitherParams{name, QString::fromLatin1(key), maxValue, minValue, defaultValue,
                        currentValue, step};
}

// Any stored integer that fits an int.
inline int anyInt(std::int64_t v, const char* key) {
    return cfg::intInRange(v, key, INT_MIN, INT_MAX);
}

// Grey thresholds are bytes.
inline int threshold(std::int64_t v, const char* key) { return cfg::intInRange(v, key, 0, 255); }

// Neighbourhood sides of the image library's filters.
inline int blockSize(std::int64_t v, const char* key) { return cfg::intInRange(v, key, 1, 4095); }

}  // namespace rj::dithers::params
