#pragma once
// What the picture editor is opened with and what it closes with.

#include <QByteArray>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

#include "foundation/image_box_fit.h"

namespace qm::widgets {

struct FilterNumericRange {
    double min = 0;
    double max = 1;
    double step = 0.1;
    int decimals = 1;
    double value = 1;
    ImageAdjustmentMode mode = ImageAdjustmentMode::brightness;
    bool operator==(const FilterNumericRange&) const = default;
};

struct ImageCropConfig {
    QByteArray imageBytes;
    QPointer<QWidget> context;
    std::optional<double> aspectRatio;
    bool fixedCircleMask = false;
    std::vector<FilterNumericRange> ranges;
    bool applyToAll = false;
};

struct CropImageResult {
    QByteArray imageBytes;
    QVariant params;  // the editing parameters
    bool applyToAll = false;
};

}  // namespace qm::widgets

Q_DECLARE_METATYPE(qm::widgets::CropImageResult)
