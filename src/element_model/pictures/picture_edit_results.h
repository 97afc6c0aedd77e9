#pragma once
// What the crop, rotate and adjust dialog hands to the print workbench, and the small print
// values the workbench compares and lays out pictures with.

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/zn_set_value.h"

namespace rj::dithers {
class DitherAlg;
}

namespace qm::model {

using MatrixList = std::vector<std::vector<double>>;

// The completion record of the crop-rotate editor, as far as the workbench uses it.
struct CropEditorCompletion {
    QByteArray image;
    bool isTransformed = false;
    std::optional<int> cropX, cropY, cropWidth, cropHeight;  // pixels of the source picture
    int rotateTurns = 0;
    bool flipX = false;
    bool flipY = false;
    MatrixList matrixFilterList;
    MatrixList matrixTuneAdjustmentsList;
    std::vector<double> colorMatrix;  // the editor's combination of both lists
};

struct ImageTransformOptions {
    int rotationTurns = 0;
    bool flipX = false;
    bool flipY = false;
    QRectF cropRect;  // fractions 0..1 of the source picture (left, top, right, bottom)
    std::optional<std::vector<double>> colorMatrix;

    ImageTransformOptions copyWith(const ZNFieldUpdate<std::vector<double>>& colorMatrix) const;
    bool operator==(const ImageTransformOptions&) const = default;
    QString toString() const;
};

struct VisualEffectTemplate {
    double blur = 0;
    MatrixList matrixFilterList;
    MatrixList matrixTuneAdjustmentsList;
    std::vector<double> colorMatrix;
    MatrixList layers;

    bool operator==(const VisualEffectTemplate&) const = default;
    QString toString() const;
};

class CropTransformTemplate {
public:
    CropTransformTemplate(ImageTransformOptions transformOptions, VisualEffectTemplate filter)
        : filterTemplate(std::move(filter)), transformOptions_(std::move(transformOptions)) {
        transformOptions_.colorMatrix.reset();
    }
    // The crop with the filter's colour matrix.
    ImageTransformOptions transformOptions() const;
    QString toString() const;

    VisualEffectTemplate filterTemplate;

private:
    ImageTransformOptions transformOptions_;
};

// Throws std::logic_error when the editor reported no crop.
CropTransformTemplate toCropTemplate(const CropEditorCompletion& params, int height, int width);
VisualEffectTemplate toFilterTemplate(const CropEditorCompletion& params);

// What print imaging receives for one edited picture.
struct CropResult {
    QByteArray bytes;
    std::shared_ptr<const CropTransformTemplate> cropTemplate;
    bool applyToAll = false;
};

struct CropImageResult {
    QByteArray bytes;
    CropEditorCompletion parameters;
    bool applyToAll = false;

    // picture is the source whose pixel size the crop rectangle refers to.
    CropResult cropResult(const QByteArray& picture) const;
    CropResult cropResult(QSize pictureSize) const;
    QString toString() const;
};

enum class RotateOptions {
    clockwise90,
    counterClockwise90,
    clockwise180,
    counterClockwise180,
    clockwise270,
    counterClockwise270,
};

struct RotateOptionsExt {
    static double toJson(std::optional<RotateOptions> rotation);
    static std::optional<RotateOptions> fromJson(double stored);
    static QString toString(RotateOptions rotation);
};

struct DitherAlgAlg {
    static std::unique_ptr<rj::dithers::DitherAlg> copyWith(const rj::dithers::DitherAlg& alg);
    static bool isSameAs(const rj::dithers::DitherAlg& a, const rj::dithers::DitherAlg& b);
};

struct ImagePrintItemParams {
    QSizeF printSizeOnPaperInMM;
    QPointF printOffsetOnPaperInMM;

    ImagePrintItemParams copyWith(QPointF offset, std::optional<QSizeF> size = {}) const {
        return {size ? *size : printSizeOnPaperInMM, offset};
    }
    bool operator==(const ImagePrintItemParams&) const = default;
    std::size_t hash() const;
    QString toString() const;
};

}  // namespace qm::model
