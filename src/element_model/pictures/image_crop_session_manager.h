#pragma once
// The crop dialog's session: one ImageCropState while the dialog is open, registered under
// the dialog's key.

#include "element_model/pictures/image_crop_state.h"
#include "foundation/getx_session_manager.h"

namespace qm::model {

class ImageCropSessionManager : public GetxSessionManager<ImageCropState, ImageCropConfig> {
public:
    static inline const QString kScopeKey = QStringLiteral("__image_crop__");

    explicit ImageCropSessionManager(ControllerRegistry& registry = ControllerRegistry::instance());

    // The process-wide manager, made on first use.
    static ImageCropSessionManager& instance();
};

}  // namespace qm::model
