#pragma once
// Enumerations that travel as text: one table per enumeration, in declaration order, gives
// each value its name; reading looks the name up, case and all.

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

namespace rj::enums {

template <class E>
struct EnumName {
    E value;
    const char* name;
};

template <class E, std::size_t N>
QString nameOf(const std::array<EnumName<E>, N>& table, E value) {
    for (const auto& e : table) {
        if (e.value == value) return QLatin1String(e.name);
    }
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<EnumName<E>, N>& table, QStringView name) {
    for (const auto& e : table) {
        if (name == QLatin1String(e.name)) return e.value;
    }
    return std::nullopt;
}

// "Type.value", the form log lines print a value in.
QString qualified(const char* typeName, const QString& valueName);

}  // namespace rj::enums
