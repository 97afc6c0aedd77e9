#pragma once
// A label-size row made from a template's canvas, for the user's own size list.

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <optional>

#include "compat/pattern_model.h"
#include "core/records/canvas_info_data.h"
#include "element_model/canvas/canvas_info.h"

namespace qm::services {

namespace CanvasInfoModel {
// A new local size: a fresh id, now as its use and local times, no cloud id or times, this
// device, today's date ("yyyyMMdd") as its name, made in the editor, never used.
core::CanvasInfoData def(const std::optional<model::ShowBgItem>& bgItem,
                         const std::optional<QByteArray>& bgBytes, model::CanvasShape shape,
                         const QSizeF& size);
}  // namespace CanvasInfoModel

namespace PatternCanvasInfoModelExt {
core::CanvasInfoData canvasInfoModel(const model::PatternCanvasInfoModel& canvas);
}

namespace PatternModelExt {
// The document's canvas as a label size under the given name.
core::CanvasInfoData canvasInfoModel(const model::PatternModel& m, const QString& name);
}  // namespace PatternModelExt

}  // namespace qm::services
