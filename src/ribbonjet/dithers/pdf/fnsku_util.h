#pragma once
// Office label sheets that warehouse (FNSKU and FBA) labels come on: the supported layouts,
// their geometry on a standard paper, the rectangle of every label on a rendered page, and
// the layout guessed from a file name.

#include <qcoro/qcorotask.h>

#include <QRectF>
#include <QString>
#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers {

// A page that holds no label where the first one should be.
class FnskuError : public DitherError {
public:
    using DitherError::DitherError;
};

enum class BasePaperKind { a4, usLetter };

struct BasePaper {
    BasePaperKind kind = BasePaperKind::a4;
    double width = 0;   // millimetres
    double height = 0;  // millimetres
    QString name;

    static BasePaper a4Paper();        // 210 x 297, "A4"
    static BasePaper usLetterPaper();  // 215.9 x 279.4, "US Letter"
    // "BasePaper{ width: 210.0, height: 297.0, name: A4}"
    QString toString() const;
};

enum class FnskuType {
    fnsku_21_up_labels_63_5_x_38_1_mm_on_A4,
    fnsku_24_up_labels_63_5_x_33_9_mm_on_A4,
    fnsku_24_up_labels_64_6_x_33_8_mm_on_A4,
    fnsku_24_up_labels_66_x_33_9_mm_on_A4,
    fnsku_24_up_labels_66_x_35_mm_on_A4,
    fnsku_24_up_labels_70_x_36_mm_on_A4,
    fnsku_24_up_labels_70_x_37_mm_on_A4,
    fnsku_27_up_labels_63_5_x_29_6_mm_on_A4,
    fnsku_30_up_labels_1x1_5_8_on_US_Letter,
    fnsku_40_up_labels_52_5_x_29_7_mm_on_A4,
    fnsku_44_up_labels_48_5_x_25_4_mm_on_A4,
    fba_3_1_3_x_4_inches_on_US_Letter,
};

struct FnskuPaper {
    BasePaper paper;
    double labelWidth = 0;   // millimetres
    double labelHeight = 0;  // millimetres
    int labelCountX = 0;     // across
    int labelCountY = 0;     // down

    static FnskuPaper fromFnskuType(FnskuType type);
    // Equal by paper kind, label size and counts.
    bool operator==(const FnskuPaper& o) const;
    std::size_t hash() const;
    QString toString() const;
};

namespace FnskuTypeExt {
// Every layout, in the order of the chooser.
const std::vector<FnskuType>& values();
// "21-up labels 63.5 x 38.1 mm on A4", shown in the chooser and looked for in file names.
QString displayName(FnskuType type);
// "FnskuType.<value>"
QString toString(FnskuType type);
inline FnskuPaper fnskuPaper(FnskuType type) {
    return FnskuPaper::fromFnskuType(type);
}
}  // namespace FnskuTypeExt

namespace FnskuUtil {

// The labels of one rendered sheet page (continuous 8-bit grey), column by column: all rows
// of the first column from the top, then the next column. Each rectangle is the size of the
// first label's content, spread evenly over the content of the page. FnskuError when the
// page or its first label cell is blank; DitherError for another kind of matrix.
std::vector<QRectF> getLabelRectsInPage(const cv::Mat& page, FnskuType type);
QCoro::Task<std::vector<QRectF>> getLabelRectsInPageAsync(cv::Mat page, FnskuType type);

// The first layout whose display name starts the file name (case matters), or none.
std::optional<FnskuType> getFnskuTypeFromFileName(const QString& fileName);

}  // namespace FnskuUtil

}  // namespace rj::dithers
