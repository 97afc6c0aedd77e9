#pragma once
// Small helpers the algorithms share for their parameter descriptors and configurations.

#include <climits>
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

inline void takeReal(const std::vector<DitherParams>& ps, const char* key, double& field) {
    if (const auto* p = firstWithKey(ps, key)) field = p->currentValue;
}

inline DitherParams make(const QString& name, const char* key, double minValue, double maxValue,
                         double defaultValue, double currentValue,
                         std::optional<double> step = std::nullopt) {
    return DitherParams{
        name, QString::fromLatin1(key), maxValue, minValue, defaultValue, currentValue, step};
}

// Any stored integer that fits an int.
inline int anyInt(std::int64_t v, const char* key) {
    return cfg::intInRange(v, key, INT_MIN, INT_MAX);
}

// Grey thresholds are bytes.
inline int threshold(std::int64_t v, const char* key) {
    return cfg::intInRange(v, key, 0, 255);
}

// Neighbourhood sides of the image library's filters.
inline int blockSize(std::int64_t v, const char* key) {
    return cfg::intInRange(v, key, 1, 4095);
}

// How a stored integer is checked before it is used.
enum class IntRange { Any, Threshold, BlockSize };

// One parameter of an algorithm: how the editor shows it, how it is stored and which member
// holds it. An algorithm whose parameters are all optional in its stored setting describes
// them once in a table of these, and reading, writing and the editor's list follow from it.
template <class T>
struct Field {
    QString name;
    const char* key;
    double minValue;
    double maxValue;
    double defaultValue;
    int T::*intMember = nullptr;
    double T::*realMember = nullptr;
    IntRange range = IntRange::Any;
};

template <class T>
Field<T> intField(QString name, const char* key, double lo, double hi, double def, int T::*m,
                  IntRange range = IntRange::Any) {
    return Field<T>{std::move(name), key, lo, hi, def, m, nullptr, range};
}

template <class T>
Field<T> realField(QString name, const char* key, double lo, double hi, double def, double T::*m) {
    return Field<T>{std::move(name), key, lo, hi, def, nullptr, m, IntRange::Any};
}

inline int checkedInt(std::int64_t v, const char* key, IntRange range) {
    switch (range) {
        case IntRange::Threshold:
            return threshold(v, key);
        case IntRange::BlockSize:
            return blockSize(v, key);
        case IntRange::Any:
            break;
    }
    return anyInt(v, key);
}

// Keys absent from the setting keep the member's default.
template <class T>
void readFields(T& alg, const qm::Json& config, std::span<const Field<T>> fields) {
    for (const auto& f : fields) {
        if (f.intMember) {
            if (auto v = cfg::optInt(config, f.key))
                alg.*f.intMember = checkedInt(*v, f.key, f.range);
        } else if (auto v = cfg::optReal(config, f.key)) {
            alg.*f.realMember = *v;
        }
    }
}

template <class T>
void takeFields(T& alg, const std::vector<DitherParams>& ps, std::span<const Field<T>> fields) {
    for (const auto& f : fields) {
        if (f.intMember)
            takeInt(ps, f.key, alg.*f.intMember);
        else
            takeReal(ps, f.key, alg.*f.realMember);
    }
}

template <class T>
std::vector<DitherParams> describeFields(const T& alg, std::span<const Field<T>> fields) {
    std::vector<DitherParams> out;
    out.reserve(fields.size());
    for (const auto& f : fields) {
        const double current = f.intMember ? alg.*f.intMember : alg.*f.realMember;
        out.push_back(make(f.name, f.key, f.minValue, f.maxValue, f.defaultValue, current));
    }
    return out;
}

// The setting starts with the algorithm's title, then the fields in table order.
template <class T>
qm::Json writeFields(const T& alg, std::span<const Field<T>> fields) {
    qm::Json out{{"title", qm::json::toStd(alg.title())}};
    for (const auto& f : fields) {
        if (f.intMember)
            out[f.key] = alg.*f.intMember;
        else
            out[f.key] = qm::json::real(alg.*f.realMember);
    }
    return out;
}

}  // namespace rj::dithers::params
