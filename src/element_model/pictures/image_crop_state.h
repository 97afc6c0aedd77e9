#pragma once
// The state of one crop, rotate and adjust dialog: the sliders, the aspect-ratio kind and the
// apply-to-all switch. Views listen to its signals; it keeps no picture.

#include <QByteArray>
#include <QObject>
#include <optional>
#include <vector>

#include "element_model/items/numeric_range.h"
#include "element_model/pictures/image_editor_crop_type.h"
#include "foundation/controller_registry.h"

namespace qm::model {

struct ImageCropConfig {
    QByteArray imageBytes;
    std::optional<double> fixedRatio;
    bool fixedCircleMask = false;
    std::vector<FilterNumericRange> ranges = defaultFilterRanges();
    bool isShowApplyAll = false;
};

class ImageCropState : public QObject, public qm::Controller {
    Q_OBJECT
public:
    explicit ImageCropState(ImageCropConfig config, QObject* parent = nullptr);

    const ImageCropConfig& config() const { return config_; }
    // Identifies the live crop-rotate editor of this dialog.
    quint64 cropRotateKey() const { return cropRotateKey_; }

    // Builds one slider state per configured range; run once, when the state is registered.
    void onInit() override;

    std::vector<FilterNumericRange> numericRanges() const { return ranges_; }
    std::vector<double> matrix() const;
    void updateRange(const FilterNumericRange& range);

    ImageEditorCropType cropTypeValue() const { return cropType_; }
    ImageEditorCropType applyCropType(ImageEditorCropType type);
    bool isApplyingToAllValue() const { return isApplyingToAll_; }
    bool applyIsApplyingToAll(bool flag);

signals:
    void rangeChanged(qm::ImageAdjustmentMode mode);
    void cropTypeChanged();
    void applyingToAllChanged();

private:
    ImageCropConfig config_;
    quint64 cropRotateKey_;
    std::vector<FilterNumericRange> ranges_;  // keyed by mode, in the configured order
    ImageEditorCropType cropType_ = ImageEditorCropType::free;
    bool isApplyingToAll_ = false;
};

}  // namespace qm::model
