/*
 * Turns a crop kind into the things the dialog needs from it: a qualified text name, a button
 * title and the ratio the crop keeps. A separate list gives the kinds offered as buttons and their
 * order. The functions hold no state and can be called in any order. A new kind needs a case in
 * each of the three switches, and a place in the list if it is to be offered.
 */
#include "element_model/pictures/image_editor_crop_type.h"

namespace qm::model {

QString toString(ImageEditorCropType type) {
    switch (type) {
        case ImageEditorCropType::custom:
            return QStringLiteral("ImageEditorCropType.custom");
        case ImageEditorCropType::original:
            return QStringLiteral("ImageEditorCropType.original");
        case ImageEditorCropType::free:
            return QStringLiteral("ImageEditorCropType.free");
        case ImageEditorCropType::proportion_1_1:
            return QStringLiteral("ImageEditorCropType.proportion_1_1");
        case ImageEditorCropType::proportion_16_9:
            return QStringLiteral("ImageEditorCropType.proportion_16_9");
        case ImageEditorCropType::proportion_4_6:
            return QStringLiteral("ImageEditorCropType.proportion_4_6");
        case ImageEditorCropType::proportion_6_4:
            return QStringLiteral("ImageEditorCropType.proportion_6_4");
        case ImageEditorCropType::proportion_3_4:
            return QStringLiteral("ImageEditorCropType.proportion_3_4");
        case ImageEditorCropType::proportion_4_3:
            return QStringLiteral("ImageEditorCropType.proportion_4_3");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // caller then gets a null string.
    return {};
}

QString ImageEditorCropTypeExt::title(ImageEditorCropType type) {
    switch (type) {
        case ImageEditorCropType::custom:
            return QStringLiteral("custom");
        case ImageEditorCropType::original:
            return QStringLiteral("original");
        case ImageEditorCropType::free:
            return QStringLiteral("Free");
        case ImageEditorCropType::proportion_1_1:
            return QStringLiteral("1:1");
        case ImageEditorCropType::proportion_16_9:
            return QStringLiteral("16:9");
        case ImageEditorCropType::proportion_4_6:
            return QStringLiteral("4:6");
        case ImageEditorCropType::proportion_6_4:
            return QStringLiteral("6:4");
        case ImageEditorCropType::proportion_3_4:
            return QStringLiteral("3:4");
        case ImageEditorCropType::proportion_4_3:
            return QStringLiteral("4:3");
    }
    return {};
}

// fixedRatio counts for custom alone: 2.5 gives 2.5, while none, zero or a negative number gives
// 1.0, so no ratio of zero or below comes out.
std::optional<double> ImageEditorCropTypeExt::uAspectRatio(ImageEditorCropType type,
                                                           std::optional<double> fixedRatio) {
    switch (type) {
        case ImageEditorCropType::custom:
            return fixedRatio && *fixedRatio > 0 ? *fixedRatio : 1.0;
        case ImageEditorCropType::original:
            return 1.0;
        case ImageEditorCropType::free:
            // No value means the sides move independently, which differs from 1.0, a square.
            return std::nullopt;
        case ImageEditorCropType::proportion_1_1:
            return 1.0;
        case ImageEditorCropType::proportion_16_9:
            // The operands are floating point on purpose: 16 / 9 in integers would give 1 instead
            // of about 1.78, and 4 / 6 below would give 0.
            return 16.0 / 9.0;
        case ImageEditorCropType::proportion_4_6:
            return 4.0 / 6.0;
        case ImageEditorCropType::proportion_6_4:
            return 6.0 / 4.0;
        case ImageEditorCropType::proportion_3_4:
            return 3.0 / 4.0;
        case ImageEditorCropType::proportion_4_3:
            return 4.0 / 3.0;
    }
    return 1.0;
}

// The order here is independent of the enum order. Custom, original and 16:9 are left out of the
// buttons, though the functions above handle them.
std::vector<ImageEditorCropType> ImageEditorCropTypeExt::cropTypes() {
    return {ImageEditorCropType::free,           ImageEditorCropType::proportion_1_1,
            ImageEditorCropType::proportion_4_6, ImageEditorCropType::proportion_6_4,
            ImageEditorCropType::proportion_3_4, ImageEditorCropType::proportion_4_3};
}

}  // namespace qm::model
