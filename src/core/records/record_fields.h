#pragma once
// A stored record's fields described once, in column order: each field's column, JSON key,
// member (and the member of the record's partial row, where it has one) and kind. The
// database turns the table into its column list, row reader and bound values; toJson and
// toCompanion follow the same table. Column values cross as QVariant, so nothing here needs
// a database.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "foundation/json.h"

namespace qm::core {

// The partial row of a record that has none.
struct NoPartial {};

template <class Record, class Partial = NoPartial>
struct RecordField {
    const char* column;
    const char* key;   // in toJson
    const char* type;  // the column's declared type
    bool nullable;     // a NULL reads as none; else the column is NOT NULL
    // From a column value (never NULL for a NOT NULL column).
    void (*read)(Record&, const QVariant&);
    // The value bound for the field; a null QVariant writes NULL.
    QVariant (*write)(const Record&);
    bool (*isNone)(const Record&);
    Json (*json)(const Record&);
    // The value bound for a partial row's field; none when the field is absent.
    std::optional<QVariant> (*writePartial)(const Partial&);
    void (*toPartial)(Partial&, const Record&, bool nullToAbsent);
};

template <class Record, class Partial = NoPartial>
struct RecordTable {
    const char* name;  // as errors name it
    std::span<const RecordField<Record, Partial>> fields;
};

// The kinds of field: the member type each holds, its column value both ways, and its JSON
// form where that is a plain mapping. A kind without toJson needs its JSON form given in the
// table.
namespace fields {

// A NULL-free text: a null QString is written as ''.
struct Text {
    using Value = QString;
    static constexpr const char* type = "TEXT";
    static QString fromSql(const QVariant& v) { return v.toString(); }
    static QVariant toSql(const QString& s) {
        return QVariant(s.isNull() ? QStringLiteral("") : s);
    }
    static Json toJson(const QString& s) { return json::str(s); }
};

struct Real {
    using Value = double;
    static constexpr const char* type = "REAL";
    static double fromSql(const QVariant& v) { return v.toDouble(); }
    static QVariant toSql(double d) { return QVariant(d); }
    static Json toJson(double d) { return json::real(d); }
};

struct Integer {
    using Value = std::int64_t;
    static constexpr const char* type = "INTEGER";
    static std::int64_t fromSql(const QVariant& v) { return v.toLongLong(); }
    static QVariant toSql(std::int64_t n) { return QVariant(static_cast<qlonglong>(n)); }
    static Json toJson(std::int64_t n) { return Json(n); }
};

struct Bytes {
    using Value = QByteArray;
    static constexpr const char* type = "BLOB";
    static QByteArray fromSql(const QVariant& v) { return v.toByteArray(); }
    static QVariant toSql(const QByteArray& b) { return QVariant(b); }
};

// A time stored as whole seconds since the epoch; milliseconds in JSON.
struct Seconds {
    using Value = QDateTime;
    static constexpr const char* type = "INTEGER";
    static QDateTime fromSql(const QVariant& v) {
        return QDateTime::fromSecsSinceEpoch(v.toLongLong());
    }
    static QVariant toSql(const QDateTime& t) {
        return QVariant(static_cast<qlonglong>(t.toSecsSinceEpoch()));
    }
    static Json toJson(const QDateTime& t) { return Json(t.toMSecsSinceEpoch()); }
};

// An enum stored as its code, through the enum's own converter (which gives the default for
// a code that names nothing); the code in JSON.
template <class E, auto fromCode, auto toCode>
struct Code {
    using Value = E;
    static constexpr const char* type = "INTEGER";
    static E fromSql(const QVariant& v) { return fromCode(v.toLongLong()); }
    static QVariant toSql(E e) { return QVariant(static_cast<qlonglong>(toCode(e))); }
    static Json toJson(E e) { return Json(toCode(e)); }
};

template <class Kind>
concept PlainJson = requires(const typename Kind::Value& v) {
    { Kind::toJson(v) } -> std::same_as<Json>;
};

// The kind's values or NULL (none); null in JSON.
template <class Kind>
struct Nullable {
    using Value = std::optional<typename Kind::Value>;
    static constexpr const char* type = Kind::type;
    static Value fromSql(const QVariant& v) {
        if (v.isNull()) return std::nullopt;
        return Kind::fromSql(v);
    }
    static QVariant toSql(const Value& v) { return v ? Kind::toSql(*v) : QVariant(); }
    static Json toJson(const Value& v) requires PlainJson<Kind> {
        return v ? Kind::toJson(*v) : Json();
    }
};

// An object kept as JSON text, or NULL; its converters say what none and the empty text mean.
template <class T, auto toText, auto fromText>
struct JsonText {
    using Value = std::optional<T>;
    static constexpr const char* type = "TEXT";
    static Value fromSql(const QVariant& v) {
        return fromText(v.isNull() ? std::nullopt : std::optional(v.toString().toUtf8()));
    }
    static QVariant toSql(const Value& x) {
        const std::optional<QByteArray> text = toText(x);
        return text ? QVariant(QString::fromUtf8(*text)) : QVariant();
    }
};

namespace detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto partial>
struct PartialOf {
    using type = typename MemberOf<decltype(partial)>::Class;
};
template <>
struct PartialOf<nullptr> {
    using type = NoPartial;
};

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <auto member>
using RecordOf = typename MemberOf<decltype(member)>::Class;

template <class Kind, auto member>
void read(RecordOf<member>& r, const QVariant& v) {
    r.*member = Kind::fromSql(v);
}
template <class Kind, auto member>
QVariant write(const RecordOf<member>& r) {
    return Kind::toSql(r.*member);
}
template <auto member>
bool isNone(const RecordOf<member>& r) {
    if constexpr (isOptional<typename MemberOf<decltype(member)>::Type>)
        return !(r.*member).has_value();
    else
        return false;
}
template <class Kind, auto member>
Json jsonOf(const RecordOf<member>& r) {
    return Kind::toJson(r.*member);
}
template <class Kind, auto partial>
std::optional<QVariant> writePartial(const RecordOf<partial>& p) {
    const auto& f = p.*partial;
    if (!f) return std::nullopt;
    return Kind::toSql(*f);
}
template <auto member, auto partial>
void toPartial(RecordOf<partial>& p, const RecordOf<member>& r, bool nullToAbsent) {
    if (nullToAbsent && isNone<member>(r)) return;
    p.*partial = r.*member;
}

}  // namespace detail

// One row of a record's table: Kind is the field's kind, member the record's member and
// partial the partial row's member (none without a partial row). jsonForm replaces the
// kind's JSON form; a kind without one needs it, or the table does not compile.
template <class Kind, auto member, auto partial = nullptr, class Record = detail::RecordOf<member>,
          class Partial = typename detail::PartialOf<partial>::type>
constexpr RecordField<Record, Partial> field(
    const char* column, const char* key,
    std::type_identity_t<Json (*)(const Record&)> jsonForm = nullptr) {
    using Value = typename Kind::Value;
    static_assert(std::is_same_v<typename detail::MemberOf<decltype(member)>::Type, Value>,
                  "the member does not hold the kind's value");
    RecordField<Record, Partial> f{column,
                                   key,
                                   Kind::type,
                                   detail::isOptional<Value>,
                                   &detail::read<Kind, member>,
                                   &detail::write<Kind, member>,
                                   &detail::isNone<member>,
                                   jsonForm,
                                   nullptr,
                                   nullptr};
    if constexpr (PlainJson<Kind>) {
        if (!f.json) f.json = &detail::jsonOf<Kind, member>;
    } else if (!f.json) {
        throw std::logic_error("a field of this kind needs its JSON form");
    }
    if constexpr (!std::is_same_v<Partial, NoPartial>) {
        static_assert(std::is_same_v<typename detail::MemberOf<decltype(partial)>::Type,
                                     std::optional<Value>>,
                      "the partial row's member is not an optional of the kind's value");
        f.writePartial = &detail::writePartial<Kind, partial>;
        f.toPartial = &detail::toPartial<member, partial>;
    }
    return f;
}

template <class Record, class Partial>
Json toJson(const Record& r, const RecordTable<Record, Partial>& table) {
    Json j = Json::object();
    for (const auto& f : table.fields) j[f.key] = f.json(r);
    return j;
}

// Every field present; a none field is absent when nullToAbsent, else a present NULL.
template <class Record, class Partial>
Partial toPartial(const Record& r, const RecordTable<Record, Partial>& table, bool nullToAbsent) {
    Partial p;
    for (const auto& f : table.fields) f.toPartial(p, r, nullToAbsent);
    return p;
}

}  // namespace fields

}  // namespace qm::core
