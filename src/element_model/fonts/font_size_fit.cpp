#include "element_model/fonts/font_size_fit.h"

#include <cmath>

#include "element_model/items/kel_text_item_arg.h"

namespace qm::model {

bool DoubleTextFontSize::fontSizeIsInteger(double fontSize) {
    return std::fmod(fontSize, 1.0) == 0;
}

QMarginsF DoubleTextFontSize::fontPadding(double fontSize) {
    double bottom = fontSizeIsInteger(fontSize) ? fontSize / 8 : fontSize / 7;
    if (bottom < 1) bottom = 1;
    return QMarginsF(0, 0, 0, bottom);
}

namespace {
double extraSpace(double fontSize) {
    return fontSize == 1.5 || fontSize == 2.5 || fontSize == 3.5 ? 1 : 0;
}
}  // namespace

double DoubleTextFontSize::allFontPadding(double fontSize) {
    const QMarginsF p = fontPadding(fontSize);
    return p.top() + p.bottom() + extraSpace(fontSize);
}

double DoubleTextFontSize::calculateFontSize(double targetHeight) {
    double low = 1;
    double high = 110;
    while (high - low > 0.5) {
        const double mid = (low + high) / 2;
        const double height = mid + allFontPadding(mid);
        // An undecided comparison (not a number) narrows from above.
        if (!(height < targetHeight)) {
            high = mid;
        } else {
            low = mid;
        }
    }
    return (low + high) / 2;
}

QMarginsF KELTextItemDyCode::fontPadding(const KELTextItem& item) {
    return DoubleTextFontSize::fontPadding(KELTextItemArg::fontSize(item));
}

double KELTextItemDyCode::allFontPadding(const KELTextItem& item) {
    return DoubleTextFontSize::allFontPadding(KELTextItemArg::fontSize(item));
}

double KELTextItemDyCode::textFontSpace(const KELTextItem& item) {
    return extraSpace(KELTextItemArg::fontSize(item));
}

QSizeF KELTextItemDyCode::codeTextSize(const KELTextItem& item) {
    return KELTextItemArg::textPainter(item).size;
}

double KELTextItemDyCode::textRealHeight(const KELTextItem& item) {
    return codeTextSize(item).height() + allFontPadding(item);
}

}  // namespace qm::model
