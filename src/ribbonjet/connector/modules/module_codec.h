#pragma once
// The message codec of the BLE module channels: the standard value encoding (null, booleans,
// integers, reals, texts, byte arrays, lists) with each family's records and enumerations
// added as type codes from 129 up. A record travels as its code and the list of its fields;
// an enumeration as its code and its index. Reading checks every length against the bytes
// left and bounds the nesting.

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace rj::connector::modules {

struct ModuleValue;
using ModuleList = std::vector<ModuleValue>;

struct ModuleRecord {
    int code = 0;
    ModuleList fields;
    bool operator==(const ModuleRecord&) const = default;
};

struct ModuleEnum {
    int code = 0;
    int index = 0;
    bool operator==(const ModuleEnum&) const = default;
};

struct ModuleValue : std::variant<std::monostate, bool, qint64, double, QString, QByteArray,
                                  ModuleList, ModuleRecord, ModuleEnum> {
    using variant::variant;
    ModuleValue(int v) : variant(qint64{v}) {}
    ModuleValue(const char* s) : variant(QString::fromUtf8(s)) {}
    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    bool operator==(const ModuleValue& o) const {
        return static_cast<const variant&>(*this) == static_cast<const variant&>(o);
    }
};

// A message that cannot be read: bad code, missing required field, index out of range.
class ModuleCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ModuleCodec {
public:
    static constexpr int kMaxDepth = 32;

    struct Kind {
        bool isEnum = false;
        int count = 0;              // enumeration: number of values; record: number of fields
        std::vector<int> required;  // record: positions that must not be null
    };

    // The two families' codecs; they share code numbers and are never mixed.
    static const ModuleCodec& ivt();
    static const ModuleCodec& feasy();

    explicit ModuleCodec(std::map<int, Kind> kinds) : kinds_(std::move(kinds)) {}

    QByteArray encode(const ModuleValue& v) const;
    // One whole value; throws ModuleCodecError.
    ModuleValue decode(const QByteArray& bytes) const;

private:
    std::map<int, Kind> kinds_;
};

}  // namespace rj::connector::modules
