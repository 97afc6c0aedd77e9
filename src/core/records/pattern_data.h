#pragma once
// One row of the template table: where a template lies on this computer and what the cloud
// knows of it.

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/records/record_fields.h"
#include "element_model/canvas/canvas_shape.h"
#include "element_model/canvas/pattern_type.h"
#include "foundation/json.h"

namespace qm::core {

struct PatternData {
    QString cloudId;
    model::PatternType type = model::PatternType::share;
    std::optional<QString> createTimestamp;
    std::optional<QString> updateTimestamp;
    std::optional<QString> templatePath;
    std::optional<QString> imagePath;
    double width = 0;
    double height = 0;
    QString name;
    model::CanvasShape shapeType = model::CanvasShape::rectangle;
    QString localId;
    std::optional<QString> lCreateTimestamp;
    std::optional<QString> lUpdateTimestamp;
    std::optional<QString> lTemplatePath;
    std::optional<QString> lImagePath;
    std::optional<QByteArray> bgUint8List;
    std::optional<QString> deviceId;
    std::optional<QString> commonTemplateId;

    bool operator==(const PatternData&) const = default;

    // The fields in column order.
    static const RecordTable<PatternData>& table();

    // Diagnostic form: the enums by name, the bytes as Base64.
    Json toJson() const;
    QString toString() const;
};

}  // namespace qm::core
