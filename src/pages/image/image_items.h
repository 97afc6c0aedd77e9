#pragma once
// The values of the picture and PDF workbench: the settings an image is dithered with, one
// dither result, and one item (a picture, a PDF page or one cut FNSKU label).

#include <QDateTime>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "element_model/canvas/canvas_info.h"
#include "element_model/pictures/picture_edit_results.h"
#include "foundation/image_box_fit.h"
#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/dithers/image_after_dither.h"
#include "ribbonjet/dithers/image_preparation.h"
#include "ribbonjet/dithers/pdf/fnsku_util.h"
#include "ribbonjet/models/rj_file_image.h"

namespace qm::pages {

enum class ImageFromType { picture, pdf };
// "ImageFromType.picture"
QString toString(ImageFromType type);

namespace ImageBoxFitExt {
// Only a change between fill and a contain kind changes the dithered pixels.
bool isNeedsRebuild(ImageBoxFit a, ImageBoxFit b);
}  // namespace ImageBoxFitExt

// The settings one image is dithered with. The algorithm is shared and never changed after
// the settings are made: the state hands out copies.
struct DitherSettings {
    std::shared_ptr<const rj::dithers::DitherAlg> ditherAlg;
    double dotsPerMM = 8;
    model::CanvasGeometry geometry;
    ImageBoxFit imageBoxFit = ImageBoxFit::containCenter;
    // PDF pages only.
    bool isPdf = false;
    bool isAi = false;
    std::optional<model::RotateOptions> rotateOptions;

    // The white-border crop of the AI option: 6 pixels around the content, whole image.
    std::optional<rj::dithers::CropBorderOptions> cropBorderOptions() const;
    // False only when both dither to the same pixels.
    bool needsRebuild(const DitherSettings& other) const;
};

// The label-size defaults, 100 x 150 mm, adaptive integral dither (15, 0.125), 8 dots/mm.
model::CanvasGeometry defaultWorkbenchGeometry();
DitherSettings pictureDefaultSettings(const model::CanvasGeometry& geometry);
DitherSettings pdfDefaultSettings(const model::CanvasGeometry& geometry);

struct ImageDitherResult {
    DitherSettings settings;
    rj::models::RjFileImage sourceImage;
    rj::dithers::ImageAfterDither afterDither;
    rj::models::RjFileImage previewImage;
};

// Where a PDF page item came from, so that a print at another resolution draws the page
// again from its file: the file as it was when the page was drawn (a changed file is not
// drawn again), the page, the password that opened it (held in memory only, never written),
// the page's import size, the part of the page the item shows (a label cut from a sheet) and
// the crops applied to it since, in order.
struct PdfPageOrigin {
    QString file;
    qint64 fileSize = -1;
    QDateTime modified;
    int page = 0;
    std::shared_ptr<const QString> password;
    QSize pagePixels;
    QRectF part{0, 0, 1, 1};  // fractions of the page
    std::vector<model::ImageTransformOptions> edits;
    // False once the item's picture was edited in a way these cannot repeat.
    bool editsKnown = true;

    // The file at `path` as it is now.
    static PdfPageOrigin of(const QString& path, int page, QSize pagePixels,
                            std::shared_ptr<const QString> password);
    bool fileUnchanged() const;
    bool wholePage() const { return part == QRectF(0, 0, 1, 1); }
};

struct ImageContentItem {
    rj::models::RjFileImage image;
    std::optional<rj::models::RjFileImage> editedImage;
    QString id;
    DitherSettings settings;
    std::optional<ImageDitherResult> currentResult;
    std::optional<ImageDitherResult> lastValidResult;
    // PDF pages: the file a page came from and the sheet it was cut by.
    QString sourceFile;
    std::optional<rj::dithers::FnskuType> fnskuType;
    // A cut label: the id of the page it was cut from.
    QString cutFromId;
    // PDF pages and the labels cut from them, while their file can draw them again.
    std::optional<PdfPageOrigin> pdfOrigin;

    // A new item with a fresh random id.
    static ImageContentItem make(rj::models::RjFileImage image, DitherSettings settings,
                                 QString sourceFile = {});

    const rj::models::RjFileImage& workingImage() const {
        return editedImage ? *editedImage : image;
    }
    // What the canvas and the thumbnails show.
    const rj::models::RjFileImage& showViewImage() const;
    bool needsRebuild(const DitherSettings& settings) const;
    std::optional<ImageDitherResult> getReusableResult(const DitherSettings& settings) const;
};

}  // namespace qm::pages
