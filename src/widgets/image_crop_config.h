#pragma once
// The picture editor as the views open it. The crop values and the editor's answer are the
// model's (ImageCropConfig, CropImageResult); only the caller's view belongs here.

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include "element_model/pictures/image_crop_state.h"
#include "element_model/pictures/picture_edit_results.h"

namespace qm::widgets {

struct ImageCropViewConfig {
    model::ImageCropConfig crop;
    // The caller's view, through which the dialog closes with its result.
    QPointer<QWidget> context;
};

}  // namespace qm::widgets

// The dialog hands its answer back inside a QVariant.
Q_DECLARE_METATYPE(qm::model::CropImageResult)
