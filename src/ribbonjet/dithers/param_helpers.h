#pragma once
// Small helpers the algorithms share for their parameter descriptors and configurations.

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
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

// A value that is not finite has no stored form and leaves the field as it is.
inline void takeReal(const std::vector<DitherParams>& ps, const char* key, double& field) {
    const auto* p = firstWithKey(ps, key);
    if (p && std::isfinite(p->currentValue)) field = p->currentValue;
}

inline DitherParams make(const QString& name, const char* key, double minValue, double maxValue,
                         double defaultValue, double currentValue,
                         std::optional<double> step = std::nullopt) {
    return DitherParams{
        name, QString::fromLatin1(key), maxValue, minValue, defaultValue, currentValue, step};
}

// The values a stored number must lie between; others fail the read.
struct Bounds {
    double lo;
    double hi;
};

// Any stored integer that fits an int.
inline constexpr Bounds kAnyIntBounds{INT_MIN, INT_MAX};
// Grey thresholds are bytes.
inline constexpr Bounds kThresholdBounds{0, 255};
// Neighbourhood sides of the image library's filters.
inline constexpr Bounds kBlockSizeBounds{1, 4095};

inline int intWithin(std::int64_t v, const char* key, Bounds b) {
    return cfg::intInRange(v, key, std::int64_t(b.lo), std::int64_t(b.hi));
}

// One parameter of an algorithm: how the editor shows it, how it is stored and which member
// holds it. An algorithm describes its parameters once in a table of these, and reading,
// writing and the editor's list follow from it.
template <class T>
struct Field {
    QString name;
    const char* key;
    double minValue = 0;
    double maxValue = 0;
    double defaultValue = 0;
    int T::*intMember = nullptr;
    double T::*realMember = nullptr;
    std::optional<double> stepSize;
    // Unchecked reals, and integers that fit an int, when not given.
    std::optional<Bounds> storedBounds;
    // A setting without the key fails; otherwise the member keeps its default.
    bool isRequired = false;
    // Shown in the editor's list and taken from it; otherwise only stored.
    bool isListed = true;

    Field step(double s) const {
        Field f = *this;
        f.stepSize = s;
        return f;
    }
    Field storedIn(Bounds b) const {
        Field f = *this;
        f.storedBounds = b;
        return f;
    }
    Field required() const {
        Field f = *this;
        f.isRequired = true;
        return f;
    }
};

template <class T>
Field<T> intField(QString name, const char* key, double lo, double hi, double def, int T::*m) {
    return Field<T>{.name = std::move(name),
                    .key = key,
                    .minValue = lo,
                    .maxValue = hi,
                    .defaultValue = def,
                    .intMember = m};
}

template <class T>
Field<T> realField(QString name, const char* key, double lo, double hi, double def, double T::*m) {
    return Field<T>{.name = std::move(name),
                    .key = key,
                    .minValue = lo,
                    .maxValue = hi,
                    .defaultValue = def,
                    .realMember = m};
}

// Fields the stored setting holds but the editor does not show.
template <class T>
Field<T> storedInt(const char* key, int T::*m) {
    return Field<T>{.key = key, .intMember = m, .isListed = false};
}

template <class T>
Field<T> storedReal(const char* key, double T::*m) {
    return Field<T>{.key = key, .realMember = m, .isListed = false};
}

template <class T>
std::optional<std::int64_t> readInt(const qm::Json& config, const Field<T>& f) {
    if (f.isRequired) return cfg::requireInt(config, f.key);
    return cfg::optInt(config, f.key);
}

template <class T>
std::optional<double> readReal(const qm::Json& config, const Field<T>& f) {
    if (f.isRequired) return cfg::requireReal(config, f.key);
    return cfg::optReal(config, f.key);
}

// Reads the fields in table order, so the first bad one is the one reported.
template <class T>
void readFields(T& alg, const qm::Json& config, std::span<const Field<T>> fields) {
    for (const auto& f : fields) {
        if (f.intMember) {
            if (auto v = readInt(config, f))
                alg.*f.intMember = intWithin(*v, f.key, f.storedBounds.value_or(kAnyIntBounds));
        } else if (auto v = readReal(config, f)) {
            alg.*f.realMember =
                f.storedBounds ? cfg::realInRange(*v, f.key, f.storedBounds->lo, f.storedBounds->hi)
                               : *v;
        }
    }
}

// A value the stored setting could not hold is brought to its nearest end, so whatever is set
// is written and read back the same.
template <class T>
void takeFields(T& alg, const std::vector<DitherParams>& ps, std::span<const Field<T>> fields) {
    for (const auto& f : fields) {
        if (!f.isListed) continue;
        if (f.intMember) {
            int& v = alg.*f.intMember;
            takeInt(ps, f.key, v);
            if (f.storedBounds) v = std::clamp(v, int(f.storedBounds->lo), int(f.storedBounds->hi));
        } else {
            double& v = alg.*f.realMember;
            takeReal(ps, f.key, v);
            if (f.storedBounds) v = std::clamp(v, f.storedBounds->lo, f.storedBounds->hi);
        }
    }
}

template <class T>
DitherParams describeField(const Field<T>& f, double current) {
    return make(f.name, f.key, f.minValue, f.maxValue, f.defaultValue, current, f.stepSize);
}

template <class T>
std::vector<DitherParams> describeFields(const T& alg, std::span<const Field<T>> fields) {
    std::vector<DitherParams> out;
    out.reserve(fields.size());
    for (const auto& f : fields) {
        if (!f.isListed) continue;
        out.push_back(describeField(f, f.intMember ? alg.*f.intMember : alg.*f.realMember));
    }
    return out;
}

// Adds the fields to the setting in table order.
template <class T>
void writeFields(qm::Json& out, const T& alg, std::span<const Field<T>> fields) {
    for (const auto& f : fields) {
        if (f.intMember)
            out[f.key] = alg.*f.intMember;
        else
            out[f.key] = qm::json::real(alg.*f.realMember);
    }
}

}  // namespace rj::dithers::params
