#pragma once
// The aspect-ratio kinds of the picture crop dialog.

#include <QString>
#include <optional>
#include <vector>

namespace qm::model {

enum class ImageEditorCropType {
    custom,
    original,
    free,
    proportion_1_1,
    proportion_16_9,
    proportion_4_6,
    proportion_6_4,
    proportion_3_4,
    proportion_4_3,
};

QString toString(ImageEditorCropType type);

struct ImageEditorCropTypeExt {
    // The ratio button's title; for free it is the source text "Free", which the screen
    // passes to the translator.
    static QString title(ImageEditorCropType type);
    // The width-to-height ratio the crop keeps; none for free cropping.
    static std::optional<double> uAspectRatio(ImageEditorCropType type,
                                              std::optional<double> fixedRatio);
    // The ratio buttons, in the order they are offered.
    static std::vector<ImageEditorCropType> cropTypes();
};

}  // namespace qm::model
