#pragma once
// One label size (a row of the label size table), also the label size model of the program.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/records/record_fields.h"
#include "element_model/canvas/canvas_shape.h"
#include "element_model/canvas/show_bg_item.h"
#include "foundation/json.h"

namespace qm::core {

enum class CanvasInfoEnterType { def, edit, pdf, pic };

constexpr int canvasInfoEnterTypeCode(CanvasInfoEnterType t) {
    return static_cast<int>(t);
}
QString toString(CanvasInfoEnterType t);

namespace CanvasInfoEnterTypeConverter {
// A code that names no kind reads as edit.
constexpr CanvasInfoEnterType fromSql(std::int64_t code) {
    return code >= 0 && code <= 3 ? static_cast<CanvasInfoEnterType>(code)
                                  : CanvasInfoEnterType::edit;
}
}  // namespace CanvasInfoEnterTypeConverter

struct CanvasInfoCompanion;

struct CanvasInfoData {
    QString localId;
    QString cloudId;
    std::optional<QString> useTimestamp;
    std::optional<QString> cUpdateTimestamp;
    std::optional<QString> cCreateTimestamp;
    std::optional<QString> lUpdateTimestamp;
    std::optional<QString> lCreateTimestamp;
    std::optional<QString> deviceId;
    double width = 0;
    double height = 0;
    QString name;
    model::CanvasShape shapeType = model::CanvasShape::rectangle;
    QString nameInch;
    CanvasInfoEnterType type = CanvasInfoEnterType::edit;
    std::int64_t useNum = 0;
    std::optional<QByteArray> bgUint8List;
    std::optional<model::ShowBgItem> bgItem;

    bool operator==(const CanvasInfoData&) const = default;

    // The fields in column order, with the partial row's members.
    static const RecordTable<CanvasInfoData, CanvasInfoCompanion>& table();

    // Every column present; a none field is absent when nullToAbsent, else a present NULL.
    CanvasInfoCompanion toCompanion(bool nullToAbsent) const;
    Json toJson() const;
};

// A partial row: only present columns are written. A nullable column holds an inner none to
// write NULL.
struct CanvasInfoCompanion {
    template <class T>
    using Field = std::optional<T>;
    template <class T>
    using NullableField = std::optional<std::optional<T>>;

    Field<QString> localId;
    Field<QString> cloudId;
    NullableField<QString> useTimestamp;
    NullableField<QString> cUpdateTimestamp;
    NullableField<QString> cCreateTimestamp;
    NullableField<QString> lUpdateTimestamp;
    NullableField<QString> lCreateTimestamp;
    NullableField<QString> deviceId;
    Field<double> width;
    Field<double> height;
    Field<QString> name;
    Field<model::CanvasShape> shapeType;
    Field<QString> nameInch;
    Field<CanvasInfoEnterType> type;
    Field<std::int64_t> useNum;
    NullableField<QByteArray> bgUint8List;
    NullableField<model::ShowBgItem> bgItem;
};

}  // namespace qm::core
