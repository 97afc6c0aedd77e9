/*
 * Converts the crop editor's completion record into the templates that printing uses, and holds
 * the small helpers around them. A CropImageResult finds the source picture's size, toCropTemplate
 * turns the pixel crop into fractions of that size, and the CropResult carries the template with
 * the edited bytes. The rest maps rotations to stored numbers, copies and compares dither
 * algorithms, and gives hashes and log texts.
 */
#include "element_model/pictures/picture_edit_results.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <typeinfo>

#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/dithers/dither_types.h"

namespace qm::model {

namespace {

QString realText(double v) {
    // 17 significant digits are enough to read the same double back, at the price of texts such as
    // 0.10000000000000001 for 0.1.
    return QString::number(v, 'g', 17);
}

QString matrixText(const std::vector<double>& m) {
    QStringList parts;
    for (double v : m) parts << realText(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

ImageTransformOptions ImageTransformOptions::copyWith(
    const ZNFieldUpdate<std::vector<double>>& update) const {
    ImageTransformOptions copy = *this;
    copy.colorMatrix = qm::applyFieldUpdate(colorMatrix, update);
    return copy;
}

QString ImageTransformOptions::toString() const {
    const QString rect = QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)")
                             .arg(realText(cropRect.left()), realText(cropRect.top()),
                                  realText(cropRect.right()), realText(cropRect.bottom()));
    // The strings go into one arg call, which fills their places in a single pass, so a percent
    // sign inside an inserted text is not taken for a placeholder.
    return QStringLiteral(
               "ImageTransformOptions:\nrotationTurns: %1\nflipX: %2\nflipY: %3\n"
               "cropRect: %4\ncolorMatrix: %5\n")
        .arg(rotationTurns)
        .arg(boolText(flipX), boolText(flipY), rect,
             colorMatrix ? matrixText(*colorMatrix) : QStringLiteral("null"));
}

QString VisualEffectTemplate::toString() const {
    return QStringLiteral(
               "FilterTemplate:\nblur: %1\nmatrixFilterList: %2\n"
               "matrixTuneAdjustmentsList: %3\nlayers: %4\n")
        .arg(realText(blur))
        .arg(matrixFilterList.size())
        .arg(matrixTuneAdjustmentsList.size())
        .arg(layers.size());
}

ImageTransformOptions CropTransformTemplate::transformOptions() const {
    // The constructor clears the matrix in transformOptions_, so filterTemplate is its one source.
    // A later change to the public filterTemplate shows up in the next call.
    return transformOptions_.copyWith(ZNSetValue<std::vector<double>>{filterTemplate.colorMatrix});
}

QString CropTransformTemplate::toString() const {
    return QStringLiteral("CropTransformTemplate:\ntransformOptions: %1\nfilterTemplate: %2\n")
        .arg(transformOptions_.toString(), filterTemplate.toString());
}

// layers stays empty, since the completion record has no such field.
VisualEffectTemplate toFilterTemplate(const CropEditorCompletion& p) {
    VisualEffectTemplate t;
    t.blur = 0;
    t.matrixFilterList = p.matrixFilterList;
    t.matrixTuneAdjustmentsList = p.matrixTuneAdjustmentsList;
    t.colorMatrix = p.colorMatrix;
    return t;
}

// Height comes before width in the parameters. For a picture 4000 wide and 3000 high, a crop at x
// 1000, y 300, sized 2000 by 1500, gives left 0.25, top 0.1, right 0.5 + 0.25 = 0.75 and bottom
// 0.5 + 0.1 = 0.6.
CropTransformTemplate toCropTemplate(const CropEditorCompletion& p, int height, int width) {
    // The optionals are tested for presence, not for zero, so a crop starting at pixel 0 passes.
    if (!p.isTransformed || !p.cropX || !p.cropY || !p.cropWidth || !p.cropHeight) {
        throw std::logic_error("the completion parameters carry no crop information");
    }
    // This guards the divisions below, and also catches the invalid size of -1 by -1 that
    // QImageReader reports when it cannot tell the size.
    if (width <= 0 || height <= 0) {
        throw std::logic_error("the source picture has no size to crop against");
    }
    // The cast comes before the division; in integers, offsets smaller than the picture would all
    // become 0.
    const double left = double(*p.cropX) / width;
    const double top = double(*p.cropY) / height;
    ImageTransformOptions options;
    options.rotationTurns = p.rotateTurns;
    options.flipX = p.flipX;
    options.flipY = p.flipY;
    // The second point is the bottom right corner, not a size, which is why left and top are added
    // to the width and height fractions.
    options.cropRect = QRectF(QPointF(left, top), QPointF(double(*p.cropWidth) / width + left,
                                                          double(*p.cropHeight) / height + top));
    return CropTransformTemplate(options, toFilterTemplate(p));
}

CropResult CropImageResult::cropResult(QSize pictureSize) const {
    // The template is shared and const, so copies of the result can point to the same one. A
    // std::logic_error from toCropTemplate passes through to the caller.
    auto tmpl = std::make_shared<const CropTransformTemplate>(
        toCropTemplate(parameters, pictureSize.height(), pictureSize.width()));
    return {bytes, std::move(tmpl), applyToAll};
}

CropResult CropImageResult::cropResult(const QByteArray& picture) const {
    QBuffer buffer;
    buffer.setData(picture);
    QImageReader reader(&buffer);
    // Asking the reader for the size avoids decoding the whole picture where the format allows it.
    // Unreadable bytes give an invalid size, which toCropTemplate rejects.
    return cropResult(reader.size());
}

QString CropImageResult::toString() const {
    const auto& p = parameters;
    auto opt = [](const std::optional<int>& v) {
        return v ? QString::number(*v) : QStringLiteral("null");
    };
    return QStringLiteral(
               "CropImageResult{bytes: %1, parameters: {isTransformed: %2, "
               "cropX: %3, cropY: %4, cropWidth: %5, cropHeight: %6, "
               "rotateTurns: %7, flipX: %8, flipY: %9, colorMatrix: %10}, "
               "applyToAll: %11}")
        .arg(bytes.size())
        .arg(boolText(p.isTransformed), opt(p.cropX), opt(p.cropY), opt(p.cropWidth),
             opt(p.cropHeight), QString::number(p.rotateTurns), boolText(p.flipX),
             boolText(p.flipY))
        .arg(matrixText(p.colorMatrix), boolText(applyToAll));
}

namespace {
// One row ties a rotation to its stored number and its name, so both directions of the conversion
// read the same table.
struct RotateCode {
    RotateOptions value;
    double stored;
    const char* name;
};
// The two 90 degree turns use the codes 1 and 2, while the others use signed degrees. Stored
// values rely on these numbers, so changing one alters how existing data is read.
constexpr RotateCode kRotateCodes[] = {
    {RotateOptions::clockwise90, 1, "clockwise90"},
    {RotateOptions::counterClockwise90, 2, "counterClockwise90"},
    {RotateOptions::clockwise180, 180, "clockwise180"},
    {RotateOptions::counterClockwise180, -180, "counterClockwise180"},
    {RotateOptions::clockwise270, 270, "clockwise270"},
    {RotateOptions::counterClockwise270, -270, "counterClockwise270"},
};
}  // namespace

double RotateOptionsExt::toJson(std::optional<RotateOptions> rotation) {
    // 0 stands for no rotation. It is not in the table, so fromJson(0) gives none again.
    if (!rotation) return 0;
    for (const auto& c : kRotateCodes) {
        if (c.value == *rotation) return c.stored;
    }
    return 0;
}

std::optional<RotateOptions> RotateOptionsExt::fromJson(double stored) {
    for (const auto& c : kRotateCodes) {
        // Exact comparison of doubles works here because the codes are small whole numbers.
        // Anything else gives none, including 90, as clockwise90 is stored as 1.
        if (c.stored == stored) return c.value;
    }
    return std::nullopt;
}

QString RotateOptionsExt::toString(RotateOptions rotation) {
    for (const auto& c : kRotateCodes) {
        if (c.value == rotation) return QStringLiteral("RotateOptions.") + QLatin1String(c.name);
    }
    return {};
}

// The copy goes through the JSON form, so it carries what that form holds. The caller owns the new
// object.
std::unique_ptr<rj::dithers::DitherAlg> DitherAlgAlg::copyWith(const rj::dithers::DitherAlg& alg) {
    return rj::dithers::DitherSerializableUtil::fromModelJson(
        rj::dithers::DitherAlgTypeExt::toModelJson(alg));
}

// Two algorithms are the same when their runtime type, their parameter keys in order and their
// current values all agree. The cheap checks come first.
bool DitherAlgAlg::isSameAs(const rj::dithers::DitherAlg& a, const rj::dithers::DitherAlg& b) {
    if (typeid(a) != typeid(b)) return false;
    const auto pa = a.getAlgParams();
    const auto pb = b.getAlgParams();
    if (pa.size() != pb.size()) return false;
    // Keys are compared position by position, so the same keys in another order count as
    // different.
    for (std::size_t i = 0; i < pa.size(); ++i) {
        if (pa[i].key != pb[i].key) return false;
    }
    for (const auto& p : pa) {
        for (const auto& q : pb) {
            if (q.key == p.key) {
                if (!(q.currentValue == p.currentValue)) return false;
                break;
            }
        }
    }
    return true;
}

std::size_t ImagePrintItemParams::hash() const {
    const std::hash<double> h;
    // The factor 31 makes the order matter, so 50 by 30 and 30 by 50 normally hash differently.
    // Overflow merely wraps, as the arithmetic is unsigned.
    const std::size_t size =
        h(printSizeOnPaperInMM.width()) * 31 + h(printSizeOnPaperInMM.height());
    const std::size_t offset = h(printOffsetOnPaperInMM.x()) * 31 + h(printOffsetOnPaperInMM.y());
    return size ^ offset;
}

QString ImagePrintItemParams::toString() const {
    return QStringLiteral(
               "ImagePrintItemParams{printSizeOnPaperInMM: Size(%1, %2), "
               "printOffsetOnPaperInMM: Offset(%3, %4)}")
        .arg(realText(printSizeOnPaperInMM.width()), realText(printSizeOnPaperInMM.height()),
             realText(printOffsetOnPaperInMM.x()), realText(printOffsetOnPaperInMM.y()));
}

}  // namespace qm::model
