#pragma once
// Base of enumerations whose values are objects holding one integer. Two values are equal only
// when they are of the same class and hold the same integer.

#include <QString>
#include <cstddef>
#include <functional>
#include <typeinfo>

namespace qm {

class ZNEnumBaseType {
public:
    explicit ZNEnumBaseType(int value) : value_(value) {}
    virtual ~ZNEnumBaseType() = default;

    int value() const { return value_; }
    // "value:<n>"
    QString toString() const { return QStringLiteral("value:%1").arg(value_); }

    bool operator==(const ZNEnumBaseType& other) const {
        return typeid(*this) == typeid(other) && value_ == other.value_;
    }

protected:
    ZNEnumBaseType(const ZNEnumBaseType&) = default;
    ZNEnumBaseType& operator=(const ZNEnumBaseType&) = default;

private:
    int value_;
};

inline size_t qHash(const ZNEnumBaseType& e, size_t seed = 0) noexcept {
    return std::hash<int>{}(e.value()) ^ seed;
}

}  // namespace qm

template <>
struct std::hash<qm::ZNEnumBaseType> {
    size_t operator()(const qm::ZNEnumBaseType& e) const noexcept {
        return std::hash<int>{}(e.value());
    }
};
