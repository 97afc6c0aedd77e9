#pragma once
// A plain label-size form for the new-label dialog until the size dialog with its paper
// preview and common sizes is installed: width and height in millimetres, then Confirm.

#include <QDoubleSpinBox>
#include <QWidget>
#include <optional>

#include "core/records/canvas_info_data.h"

namespace qm::pages {

class LabelSizeStandIn : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinMm = 5;
    static constexpr double kMaxMm = 1000;

    LabelSizeStandIn(QWidget* dialogContext, const std::optional<core::CanvasInfoData>& given,
                     QWidget* parent = nullptr);

    QDoubleSpinBox* widthField() const { return width_; }
    QDoubleSpinBox* heightField() const { return height_; }
    // The size the dialog closes with on Confirm.
    core::CanvasInfoData chosen() const;

private:
    QWidget* dialog_;
    std::optional<core::CanvasInfoData> given_;
    QDoubleSpinBox* width_;
    QDoubleSpinBox* height_;
};

}  // namespace qm::pages
