#pragma once
// The roads by which a PDF page is drawn again at a printer's dots, one function each, so that
// each can be tried alone: a plain cut label drawn around its ink; the rectangle a prepared
// picture shows drawn finer only in the pieces where it has edges; that rectangle drawn whole
// finer; a page beyond the engine's bounds drawn near its dots. Each takes an engine with the
// page's file, asks it for what it needs, waits for everything it asked (also after a failure,
// so that the engine is closed only when nothing is asked of it) and does its pixel work on the
// picture pool: nothing heavier than a few numbers runs on the calling thread.

#include <qcoro/qcorotask.h>

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "pages/image/image_items.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"

namespace qm::pages::reprint {

// The item's picture as the workbench prepared it from the import: its size, whether it was
// turned, its place on the label at the print's resolution, and what of the page it shows.
struct ImportMeasure {
    QSize prepared;
    bool turned = false;
    QSizeF targetMm;
    QSize dots;
    // Where the prepared picture lies on the page: the rectangle it shows (fractions of the
    // page; empty when not known) and how that rectangle is laid down as the picture: its
    // axes swapped, then either mirrored.
    QRectF shown;
    bool transposed = false;
    bool flipX = false;
    bool flipY = false;
    // An edit's colour matrix: the page is drawn in colour.
    bool colour = false;
};

// The page drawn so that the rectangle a prepared picture shows comes out exactly its dots,
// finer one way or both: the page's size and the part of it to draw (in tiles where it is
// beyond the engine's bounds).
struct BoxDrawing {
    QSize page;
    QRect part;
};

// The shown rectangle drawn `across` and `down` times finer, or none when it is not known or
// the page would be beyond the engine's bounds.
std::optional<BoxDrawing> boxDrawing(const ImportMeasure& m, int across, int down);

// A piece of a drawing finer across than its dots: the band of dot rows it spans, the dots
// across it decides, and the dots it is drawn over (a dot more either side).
struct PiecePlan {
    int row = 0, rows = 0;
    int from = 0, to = 0;
    int firstDot = 0, lastDot = 0;
};

// Where a drawing `k` times finer across than `dots` (the page drawn at its dots, laid with the
// finer axis across) decides anything, in bands of rows: near an edge or grey along a row, and
// only near paper, where the finer pixels can all be black and white.
std::vector<PiecePlan> piecesToDraw(const cv::Mat& dots, int k);

// Where a drawing `k` times finer both ways than `dots` (the page at its dots, around `box`, the
// rectangle shown, in those dots) decides anything a page shown as drawn prints: every dot of
// `box` but those with bare paper, and only bare paper, within two dots. Each dot of such a
// drawing is decided by its own fine pixels, and ink shows at the dots within a dot of where it
// lies finer (an upright rectangle is filled out to whole pixels at any size), so bare paper
// there is bare paper finer too. Rectangles of `box`'s dots (from its corner), each within the
// engine's bounds when made `k` times finer; tall where the same columns go on down.
std::vector<QRect> piecesAsDrawn(const cv::Mat& dots, QRect box, int k);

// The road a page takes and the drawings of the rectangle it shows: a plain cut label that fits
// the engine's bounds is drawn alone around its ink; else the rectangle, finer across and finer
// down apart, or as fine both ways when it is shown as drawn (`down` none), in pieces where that
// is finer than its dots; else, beyond the engine's bounds, the page near its dots.
// `draw` is pdfPageDrawSize's, `bordered` tells a white border is cut.
struct Road {
    enum Kind { cutLabel, boxInPieces, boxWhole, pageNear };
    Kind kind = pageNear;
    std::optional<BoxDrawing> across, down;
    int finer = 1;
};
Road chooseRoad(const PdfPageOrigin& origin, bool bordered, double dotsPerMm,
                const ImportMeasure& m, QSize draw);

// A plain cut label: the page drawn at `draw` (where the label's part comes out at its dots)
// as many times finer as the engine's bounds let, a little beyond the label's part, centred on
// its ink and brought to `cut` dots; ink wider than the label is drawn again a little smaller.
// `drawn` is the page's size the label was drawn at.
struct CutLabel {
    cv::Mat label;
    QSize drawn;
};
QCoro::Task<CutLabel> drawCutLabel(rj::dithers::PdfUtils& pdf, PdfPageOrigin origin, QSize draw,
                                   QSize cut);

// The shown rectangle at its dots first, then drawn `finer` times finer across (`across`) and
// down (`down`) only in the pieces where the dots show an edge or grey, each piece covered as
// the engine draws the next; the prepared picture at its dots. With `down` none, a whole page
// shown as drawn: `across` as fine both ways, drawn finer only away from bare paper
// (piecesAsDrawn), which gives the dots of drawBoxWhole.
QCoro::Task<cv::Mat> drawBoxInPieces(rj::dithers::PdfUtils& pdf, int page, ImportMeasure m,
                                     BoxDrawing across, std::optional<BoxDrawing> down, int finer,
                                     std::vector<model::ImageTransformOptions> edits);

// The shown rectangle drawn whole: `finer` times finer across and down apart (`down` given),
// or as fine both ways and shown as drawn (`down` none); the prepared picture at its dots.
QCoro::Task<cv::Mat> drawBoxWhole(rj::dithers::PdfUtils& pdf, int page, ImportMeasure m,
                                  BoxDrawing across, std::optional<BoxDrawing> down, int finer,
                                  std::vector<model::ImageTransformOptions> edits);

// Beyond the engine's bounds at its dots: the whole page drawn near `draw`, in colour, to be
// cut and prepared as the workbench prepared its import.
QCoro::Task<cv::Mat> drawPageNear(rj::dithers::PdfUtils& pdf, int page, QSize draw);

}  // namespace qm::pages::reprint
