#pragma once
// Operations on template records and label sizes that the template library, the label size
// panels and the picture workbench share with saving.

#include <QList>
#include <QSizeF>
#include <QStringList>
#include <optional>
#include <vector>

#include "compat/pattern_model.h"
#include "core/records/canvas_info_data.h"
#include "core/records/pattern_data.h"
#include "element_model/canvas/canvas_info.h"

namespace qm::editor {

namespace PatternDataModelListExt {
// The non-empty ids, in list order.
QStringList localIdList(const std::vector<core::PatternData>& records);
QStringList cloudIdList(const std::vector<core::PatternData>& records);
}  // namespace PatternDataModelListExt

namespace PatternDataModelExt {
core::PatternData copyWith(const core::PatternData& r, const QString& name,
                           model::CanvasShape shape, QSizeF size);
core::PatternData upToCanvasInfoModel(const core::PatternData& r, const core::CanvasInfoData& info);
// The record of a label of that size and shape, its name kept: the home card's size and
// thumbnail frame follow the label's.
core::PatternData withCanvas(const core::PatternData& r, const model::PatternCanvasInfoModel& c);
}  // namespace PatternDataModelExt

namespace PatternDataRecordArg {
QSizeF size(const core::PatternData& r);
bool isCircle(const core::PatternData& r);
// The record with the document's background picture (none when it has none).
core::PatternData updateBgImage(const core::PatternData& r, const model::PatternModel& doc);
}  // namespace PatternDataRecordArg

namespace CanvasInfoDataExt {
// None without a background item and bytes; bytes alone make a bytes background.
std::optional<model::CanvasBackground> background(const core::CanvasInfoData& info);
model::CanvasGeometry geometry(const core::CanvasInfoData& info);
}  // namespace CanvasInfoDataExt

namespace CanvasInfoDataListExt {
QList<model::CanvasGeometry> canvasGeometries(const std::vector<core::CanvasInfoData>& list);
// The first size of exactly that width, height and shape.
std::optional<core::CanvasInfoData> findByGeometry(const std::vector<core::CanvasInfoData>& list,
                                                   const model::CanvasGeometry& geometry);
// The list with `selected` first when no size of the list has its geometry.
std::vector<core::CanvasInfoData> ensureSelectedFirst(
    const std::vector<core::CanvasInfoData>& list,
    const std::optional<core::CanvasInfoData>& selected);
}  // namespace CanvasInfoDataListExt

}  // namespace qm::editor
