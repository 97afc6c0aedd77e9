#include "pages/image/pdf_page_reprint.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <utility>

#include "element_model/pictures/image_print_render.h"
#include "foundation/image_box_fit.h"
#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "ribbonjet/dithers/worker.h"

namespace qm::pages {

namespace {

// The workbench's preparation of a PDF page for these settings; the white border's margin
// grows with the drawing, so that it stays as wide on paper.
model::ImagePrintRequest reprintRequest(const DitherSettings& s, double scale) {
    model::ImagePrintRequest r;
    r.dotsPerMM = s.dotsPerMM;
    r.fit = s.imageBoxFit;
    r.paperSizeMm = QSizeF(s.geometry.width, s.geometry.height);
    if (auto border = s.cropBorderOptions()) {
        auto grown = [scale](int v) { return int(std::lround(v * scale)); };
        border->insets = {grown(border->insets.left), grown(border->insets.top),
                          grown(border->insets.right), grown(border->insets.bottom)};
        r.cropBorderOptions = *border;
    }
    r.rotateOptions = s.rotateOptions;
    return r;
}

cv::Mat withEdits(cv::Mat mat, const std::vector<model::ImageTransformOptions>& edits) {
    for (const auto& edit : edits) mat = model::applyTransformations(mat, edit);
    return mat;
}

// The part of the page a cut label shows, exactly `size` from its top left corner (white
// beyond the page): a page drawn so that the part is that size keeps its scale to the dot.
cv::Mat partOf(const cv::Mat& page, const QRectF& part, QSize size) {
    cv::Mat out(size.height(), size.width(), page.type(), cv::Scalar::all(255));
    const int left = std::clamp(int(std::lround(part.left() * page.cols)), 0, page.cols - 1);
    const int top = std::clamp(int(std::lround(part.top() * page.rows)), 0, page.rows - 1);
    const int w = std::min(size.width(), page.cols - left);
    const int h = std::min(size.height(), page.rows - top);
    page(cv::Rect(left, top, w, h)).copyTo(out(cv::Rect(0, 0, w, h)));
    return out;
}

// The part of the page a cut label shows, at the drawing's size.
cv::Mat partOf(const cv::Mat& page, const QRectF& part) {
    const int left = std::clamp(int(std::lround(part.left() * page.cols)), 0, page.cols - 1);
    const int top = std::clamp(int(std::lround(part.top() * page.rows)), 0, page.rows - 1);
    const int right = std::clamp(int(std::lround(part.right() * page.cols)), left + 1, page.cols);
    const int bottom = std::clamp(int(std::lround(part.bottom() * page.rows)), top + 1, page.rows);
    return page(cv::Rect(left, top, right - left, bottom - top)).clone();
}

// The drawn picture on exactly `dots`, without resampling: a page drawn at a scale of its own
// comes out a few dots off the label's size through the import's whole pixels, and a second
// resize would make bars a dot too wide or narrow here and there. The picture is centred,
// white added or an edge of margin cut; one further off (a page the engine drew smaller than
// asked) is left for the dither to resize.
cv::Mat ontoDots(const cv::Mat& mat, QSize dots) {
    const auto near = [](int have, int want) {
        return std::abs(have - want) <= std::max(3, want / 50);
    };
    if (mat.empty() || (mat.cols == dots.width() && mat.rows == dots.height()) ||
        !near(mat.cols, dots.width()) || !near(mat.rows, dots.height()))
        return mat;
    const double white = mat.depth() == CV_16U ? 65535 : 255;
    cv::Mat out(dots.height(), dots.width(), mat.type(), cv::Scalar::all(white));
    const int w = std::min(mat.cols, out.cols);
    const int h = std::min(mat.rows, out.rows);
    const cv::Rect from(std::max(0, (mat.cols - out.cols) / 2),
                        std::max(0, (mat.rows - out.rows) / 2), w, h);
    const cv::Rect to(std::max(0, (out.cols - mat.cols) / 2),
                      std::max(0, (out.rows - mat.rows) / 2), w, h);
    mat(from).copyTo(out(to));
    return out;
}

// The rectangle of what would print dark (below half grey) in a grey picture; empty when none.
QRect inkOf(const cv::Mat& grey) {
    const cv::Rect r = cv::boundingRect(grey < 128);
    return QRect(r.x, r.y, r.width, r.height);
}

// `size` cut from `grey` centred on `ink`, white beyond it.
cv::Mat centredOn(const cv::Mat& grey, QRect ink, QSize size) {
    cv::Mat out(size.height(), size.width(), grey.type(), cv::Scalar::all(255));
    const int left = int(std::lround(ink.x() + (ink.width() - size.width()) / 2.0));
    const int top = int(std::lround(ink.y() + (ink.height() - size.height()) / 2.0));
    const cv::Rect from =
        cv::Rect(left, top, size.width(), size.height()) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (from.empty()) return out;
    grey(from).copyTo(out(from - cv::Point(left, top)));
    return out;
}

// A drawing made `k` times finer brought to its dots, a block of k x k fine pixels a dot. The
// engine fills an upright rectangle out to whole pixels, so bars drawn at the dots come out up
// to a dot wide or narrow; drawn finer, they are off by at most a fine pixel. A block of only
// black and white (a bar's edge) is black when most of it is, as a bar covering most of its
// dot prints it; the dither then meets no grey the page did not have. Any other block keeps its
// mean for the dither. 8 bits a channel: grey, BGR or BGRA (its alpha averaged).
cv::Mat downFromFiner(const cv::Mat& fine, int k) {
    if (k <= 1 || fine.depth() != CV_8U) return fine;
    const int ch = fine.channels();
    const int colours = std::min(ch, 3);  // an alpha is only averaged
    cv::Mat out(fine.rows / k, fine.cols / k, fine.type());
    const int area = k * k;
    std::vector<int> sums(ch);
    for (int y = 0; y < out.rows; ++y) {
        uchar* to = out.ptr<uchar>(y);
        for (int x = 0; x < out.cols; ++x) {
            std::fill(sums.begin(), sums.end(), 0);
            int dark = 0;
            bool twoTone = true;
            for (int j = 0; j < k; ++j) {
                const uchar* from = fine.ptr<uchar>(y * k + j) + x * k * ch;
                for (int i = 0; i < k * ch; i += ch) {
                    const auto [lo, hi] = std::minmax_element(from + i, from + i + colours);
                    if (*hi <= 8) {
                        ++dark;
                    } else if (*lo < 247) {
                        twoTone = false;
                    }
                    for (int c = 0; c < ch; ++c) sums[c] += from[i + c];
                }
            }
            // Half dark: as its first fine pixel, so that an edge half a dot in rounds the
            // same way on both sides of a bar and the bar keeps its width.
            const uchar* first = fine.ptr<uchar>(y * k) + x * k * ch;
            const bool black = 2 * dark > area ||
                               (2 * dark == area && *std::max_element(first, first + colours) <= 8);
            for (int c = 0; c < ch; ++c) {
                to[x * ch + c] =
                    twoTone && c < colours ? (black ? 0 : 255) : uchar((sums[c] + area / 2) / area);
            }
        }
    }
    return out;
}

// How many times finer than `at` a page is drawn: four, or as fine as the engine's bounds let
// for `fits`. Four times finer brings bars as near whole dots as a perfect drawing would; finer
// still gains nothing, and the time to draw grows as the square.
int finestFor(QSize at, const std::function<bool(QSize)>& fits) {
    for (const int k : {4, 3, 2}) {
        if (fits(at * k)) return k;
    }
    return 1;
}

struct ImportMeasure {
    QSize prepared;
    bool turned = false;
    QSizeF targetMm;
    QSize dots;
};

// The item's picture as the workbench prepared it from the import: its size, whether it was
// turned, and its place on the label at the print's resolution.
ImportMeasure measureImport(const ImageContentItem& item, const DitherSettings& s) {
    cv::Mat mat = rj::dithers::PictureCodec::decode(item.image.fileBytes,
                                                    rj::dithers::PictureCodec::DecodeFor::print);
    if (mat.empty()) throw rj::dithers::DitherError("the imported page is no picture");
    mat = withEdits(std::move(mat), item.pdfOrigin->edits);
    const QSize edited(mat.cols, mat.rows);
    mat = model::preparePictureForPrint(std::move(mat), reprintRequest(s, 1));
    ImportMeasure m;
    m.prepared = QSize(mat.cols, mat.rows);
    m.turned = s.rotateOptions && m.prepared != edited && m.prepared == edited.transposed();
    m.targetMm = resolveTargetSize(s.imageBoxFit, QSizeF(m.prepared),
                                   QSizeF(s.geometry.width, s.geometry.height));
    const cv::Size dots = rj::dithers::CvImageUtils::paperSizeInDots(
        s.dotsPerMM, m.targetMm.width(), m.targetMm.height());
    m.dots = QSize(dots.width, dots.height);
    return m;
}

}  // namespace

QSize pdfPageDrawSize(const PdfPageOrigin& origin, bool bordered, QSize prepared, QSize dots,
                      bool turned) {
    if (origin.edits.empty() && !bordered) {
        // The part shown (the whole page or a cut label) comes out exactly `dots`: the scale
        // follows from the part's own fractions, not from the import's whole pixels.
        const QSize part = turned ? dots.transposed() : dots;
        if (origin.wholePage()) return part;
        return QSize(std::max(1, int(std::lround(part.width() / origin.part.width()))),
                     std::max(1, int(std::lround(part.height() / origin.part.height()))));
    }
    const double scale = std::max(double(dots.width()) / std::max(1, prepared.width()),
                                  double(dots.height()) / std::max(1, prepared.height()));
    return QSize(std::max(1, int(std::lround(origin.pagePixels.width() * scale))),
                 std::max(1, int(std::lround(origin.pagePixels.height() * scale))));
}

QCoro::Task<rj::dithers::ImageAfterDither> ditherPdfPageAgain(ImageContentItem item,
                                                              DitherSettings settings,
                                                              rj::dithers::PdfEngineLimits limits) {
    if (!item.pdfOrigin) throw rj::dithers::DitherError("the page has no PDF file");
    const PdfPageOrigin origin = *item.pdfOrigin;
    if (!origin.editsKnown) throw rj::dithers::DitherError("the page's edit cannot be repeated");
    if (!origin.fileUnchanged())
        throw rj::dithers::DitherError("the PDF file changed or is gone since it was opened");
    if (origin.pagePixels.isEmpty()) throw rj::dithers::DitherError("the page has no size");
    if (!settings.ditherAlg) throw rj::dithers::DitherError("no algorithm");

    auto measuring =
        rj::dithers::runOnWorker([item, settings] { return measureImport(item, settings); });
    const ImportMeasure measure = co_await std::move(measuring);
    const bool bordered = settings.cropBorderOptions().has_value();
    const QSize draw =
        pdfPageDrawSize(origin, bordered, measure.prepared, measure.dots, measure.turned);

    // The password that opened the file, once; refused, the page is not drawn.
    const std::shared_ptr<const QString> password = origin.password;
    rj::dithers::PdfUtils pdf(
        origin.file,
        [password](int attempt) -> QCoro::Task<std::optional<QString>> {
            if (attempt == 0 && password) co_return *password;
            co_return std::nullopt;
        },
        limits);
    const QSize cutSize = measure.turned ? measure.dots.transposed() : measure.dots;
    // A plain cut label is drawn alone, a little beyond the import's cut: the cut was found at
    // the import's coarser pixels and may end inside its first or last bar, so the label's ink
    // is found again at the print's dots. Ink wider than the label's dots is drawn again a
    // little smaller, so that no bar is cut.
    // The margin is two of the import's pixels and two dots, at the size drawn.
    const auto grownPart = [&origin, draw](QSize at) {
        const double margin = std::ceil((2.0 * draw.width() / origin.pagePixels.width() + 2) *
                                        at.width() / std::max(1, draw.width()));
        const QRectF r(origin.part.left() * at.width(), origin.part.top() * at.height(),
                       origin.part.width() * at.width(), origin.part.height() * at.height());
        return r.adjusted(-margin, -margin, margin, margin).toAlignedRect() &
               QRect(QPoint(0, 0), at);
    };
    const auto partFits = [&grownPart](QSize at) {
        const QSize part = grownPart(at).size();
        return rj::dithers::pdf_engine::boundedPrintPixels(part) == part &&
               std::max(at.width(), at.height()) <= rj::dithers::pdf_engine::kMaxPartPageSide;
    };
    const bool plain = origin.edits.empty() && !bordered;
    const bool alone = plain && !origin.wholePage() && partFits(draw);
    // A plain page or cut label is drawn finer and brought to its dots: no bar gains or loses
    // a dot to the engine's whole pixels.
    const auto pageFits = [](QSize at) {
        return rj::dithers::pdf_engine::boundedPrintPixels(at) == at;
    };
    int fine = 1;
    if (alone) {
        fine = finestFor(draw, partFits);
    } else if (plain && origin.wholePage()) {
        fine = finestFor(draw, pageFits);
    }
    std::optional<rj::dithers::RjPdfPage> page;
    std::optional<cv::Mat> label;
    QSize drawn = draw;
    std::exception_ptr failure;
    try {
        if (alone) {
            cv::Mat grey;
            QRect ink;
            for (int pass = 0; pass < 2; ++pass) {
                auto drawing = pdf.getPdfPageAt(origin.page, drawn * fine, grownPart(drawn * fine));
                const rj::dithers::RjPdfPage part = co_await std::move(drawing);
                auto finding = rj::dithers::runOnWorker([bytes = part.image.fileBytes] {
                    cv::Mat g = rj::dithers::CvImageUtils::decodeGray(bytes);
                    return std::make_pair(g, g.empty() ? QRect() : inkOf(g));
                });
                std::tie(grey, ink) = co_await std::move(finding);
                if (grey.empty()) throw rj::dithers::DitherError("the drawn page is no picture");
                if (ink.isEmpty() || (ink.width() <= cutSize.width() * fine &&
                                      ink.height() <= cutSize.height() * fine))
                    break;
                const double f = std::min(double(cutSize.width() - 1) * fine / ink.width(),
                                          double(cutSize.height() - 1) * fine / ink.height());
                drawn = QSize(std::max(1, int(std::lround(draw.width() * f))),
                              std::max(1, int(std::lround(draw.height() * f))));
            }
            const QRect around =
                ink.isEmpty() ? QRect(QPoint(0, 0), QSize(grey.cols, grey.rows)) : ink;
            auto reducing = rj::dithers::runOnWorker([grey, around, size = cutSize * fine, fine] {
                return downFromFiner(centredOn(grey, around, size), fine);
            });
            label = co_await std::move(reducing);
        } else {
            auto drawing = pdf.getPdfPageAt(origin.page, draw * fine);
            page = co_await std::move(drawing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = pdf.dispose();
    co_await std::move(closing);
    if (failure) std::rethrow_exception(failure);

    // A whole page drawn finer comes back to `draw`; one the engine drew otherwise is left.
    const int pageFine =
        page && QSize(page->image.width, page->image.height) == draw * fine ? fine : 1;
    const double scale =
        double(label ? drawn.width() : page->image.width / pageFine) / origin.pagePixels.width();
    // Drawn as asked (not shrunk to the engine's bounds), a plain cut label is cut at its dots.
    const std::optional<QSize> cut =
        !label && plain && QSize(page->image.width, page->image.height) == draw
            ? std::optional<QSize>(cutSize)
            : std::nullopt;
    const std::shared_ptr<const rj::dithers::DitherAlg> alg = settings.ditherAlg->clone();
    auto dithering =
        rj::dithers::runOnWorker([bytes = page ? page->image.fileBytes : QByteArray(), label,
                                  origin, settings, alg, measure, scale, cut, pageFine] {
            cv::Mat mat;
            if (label) {
                mat = *label;
            } else if (origin.wholePage()) {
                mat = downFromFiner(rj::dithers::PictureCodec::decode(
                                        bytes, rj::dithers::PictureCodec::DecodeFor::print),
                                    pageFine);
            } else if (cut) {
                mat = partOf(rj::dithers::CvImageUtils::decodeGray(bytes), origin.part, *cut);
            } else {
                // A label is cut from the page in grey, as on the sheet.
                mat = partOf(rj::dithers::CvImageUtils::decodeGray(bytes), origin.part);
            }
            if (mat.empty()) throw rj::dithers::DitherError("the drawn page is no picture");
            mat = withEdits(std::move(mat), origin.edits);
            mat = model::preparePictureForPrint(std::move(mat), reprintRequest(settings, scale));
            // The place on the label is the workbench's: only the dots are new. Drawn once at
            // the label's dots, the page is dithered without a further resize.
            mat = ontoDots(mat, measure.dots);
            return alg->ditherImageMat(mat, measure.targetMm, settings.dotsPerMM);
        });
    co_return co_await std::move(dithering);
}

}  // namespace qm::pages
