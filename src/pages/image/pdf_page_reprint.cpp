#include "pages/image/pdf_page_reprint.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <utility>

#include "element_model/pictures/image_print_render.h"
#include "foundation/image_box_fit.h"
#include "pages/image/pdf_reprint_roads.h"
#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "ribbonjet/dithers/worker.h"

namespace qm::pages {

using reprint::BoxDrawing;
using reprint::ImportMeasure;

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
    const int left = int(std::lround(ink.x() + (ink.width() - size.width()) / 2.0));
    const int top = int(std::lround(ink.y() + (ink.height() - size.height()) / 2.0));
    const cv::Rect wanted(left, top, size.width(), size.height());
    cv::Mat out;
    const cv::Rect from = wanted & cv::Rect(0, 0, grey.cols, grey.rows);
    // Wholly within the drawing: the drawing's own pixels, not a copy.
    if (from == wanted) return grey(from);
    out = cv::Mat(size.height(), size.width(), grey.type(), cv::Scalar::all(255));
    if (from.empty()) return out;
    grey(from).copyTo(out(from - cv::Point(left, top)));
    return out;
}

// Each fine pixel of an 8-bit drawing (grey, BGR or BGRA, its alpha left out) as white, dark
// or grey; read where needed, so that a large drawing is not held twice.
enum Tone : uchar { kWhite = 0, kDark = 1, kGrey = 2 };
struct Tones {
    explicit Tones(const cv::Mat& m) : fine(m), ch(m.channels()), colours(std::min(ch, 3)) {
        for (int v = 0; v < 256; ++v) grey[v] = v <= 8 ? kDark : (v >= 247 ? kWhite : kGrey);
    }
    uchar at(int y, int x) const {
        // Grey, as most pages are drawn, is looked up: this is read for every fine pixel.
        if (ch == 1) return grey[fine.ptr<uchar>(y)[x]];
        const uchar* p = fine.ptr<uchar>(y) + x * ch;
        const auto [lo, hi] = std::minmax_element(p, p + colours);
        return *hi <= 8 ? kDark : (*lo >= 247 ? kWhite : kGrey);
    }
    const cv::Mat& fine;
    const int ch;
    const int colours;
    uchar grey[256];
};

// A line's edges, in fine pixels, where the engine's fill would have placed them on average: a
// quarter of a pixel inside the dark run on each side. Only lines of black and white with two
// runs or more count (a code's bars, not type).
template <class ToneAt>
bool lineEdges(const ToneAt& toneAt, int length, std::vector<double>& e) {
    e.clear();
    bool wasDark = false;
    for (int at = 0; at <= length; ++at) {
        const uchar t = at < length ? toneAt(at) : uchar(kWhite);
        if (t == kGrey) return false;
        const bool isDark = t == kDark;
        if (isDark != wasDark) e.push_back(at + (isDark ? 0.25 : -0.25));
        wasDark = isDark;
    }
    return e.size() >= 4;
}

// The move, in fine pixels and less than half a dot, after which the runs between `edges` of
// a drawing `k` times finer come out nearest their widths in whole dots, spaces included: the
// worst run first, then all of them. Only runs longer than a dot; none moves nothing.
int shiftFor(const std::vector<std::vector<double>>& edges, int k) {
    if (edges.empty()) return 0;
    int best = 0;
    double bestWorst = 0, bestSum = 0;
    for (int i = 0; i < k; ++i) {
        // 0, 1, -1, 2, -2 ...: the least move first, so that a tie keeps the page in place.
        const int s = (i % 2 ? 1 : -1) * ((i + 1) / 2);
        if (2 * std::abs(s) >= k) continue;
        double worst = 0, sum = 0;
        for (const auto& e : edges) {
            for (std::size_t j = 1; j < e.size(); ++j) {
                const double want = (e[j] - e[j - 1]) / k;
                if (want <= 1) continue;
                const double got = std::round((e[j] + s) / k) - std::round((e[j - 1] + s) / k);
                const double off = std::abs(got - want);
                worst = std::max(worst, off);
                sum += off;
            }
        }
        if (i == 0 || worst < bestWorst - 1e-9 ||
            (worst < bestWorst + 1e-9 && sum < bestSum - 1e-9)) {
            best = s;
            bestWorst = worst;
            bestSum = sum;
        }
    }
    return best;
}

// A few hundred lines are plenty to see a page's edges: every `step`th, from `first`.
int sampledLineStep(int lines, int other) {
    return other * std::max(1, lines / other / 256);
}

// The move (see shiftFor) of a drawing `k` times finer across (`down`: down) and `other` times
// the other way, chosen from the page's own edges.
int bestShift(const Tones& tone, int k, int other, bool down) {
    const int lines = down ? tone.fine.cols : tone.fine.rows;
    const int length = down ? tone.fine.rows : tone.fine.cols;
    std::vector<std::vector<double>> edges;
    std::vector<double> e;
    for (int line = other / 2; line < lines; line += sampledLineStep(lines, other)) {
        const auto at = [&](int i) { return down ? tone.at(i, line) : tone.at(line, i); };
        if (lineEdges(at, length, e)) edges.push_back(e);
    }
    return shiftFor(edges, k);
}

// A drawing made `kx` times finer across and `ky` times down, per dot: how much of the dot is
// dark, whether the dot holds only black and white, and its mean colour.
//
// The engine fills an upright rectangle out to whole pixels and then trims it to its size
// rounded up, so a bar drawn finer is up to a fine pixel too wide, about half a pixel on
// average, and its spaces as much narrower. A dark pixel on a run's edge along a finer axis
// therefore counts three quarters, which gives bars and spaces back their widths on average.
// A page prepared at a scale of its own has its edges anywhere within their dots, and a bar's
// two edges may round opposite ways: the drawing is moved by less than half a dot, the move
// chosen from the page's own edges so that its runs come out nearest their widths.
struct DotCover {
    cv::Mat dark;   // CV_8U, 0 .. 255 of the dot
    cv::Mat crisp;  // CV_8U, 1 where the dot holds only black and white
    cv::Mat mean;   // the drawing's type
};

// coverOf of a grey drawing finer across alone, moved by `shiftX`: what most pieces and cut
// labels are, each row's runs weighed in one pass.
DotCover greyCoverAcross(const Tones& tone, int kx, int shiftX) {
    const cv::Mat& fine = tone.fine;
    const int width = fine.cols;
    const int rows = fine.rows;
    const int cols = fine.cols / kx;
    DotCover c{cv::Mat(rows, cols, CV_8U), cv::Mat(rows, cols, CV_8U), cv::Mat(rows, cols, CV_8U)};
    const int whole = 16 * kx;
    for (int y = 0; y < rows; ++y) {
        const uchar* px = fine.ptr<uchar>(y);
        // Beyond the drawing is white.
        const auto toneAt = [&tone, px, width](int fx) {
            return fx < 0 || fx >= width ? uchar(kWhite) : tone.grey[px[fx]];
        };
        uchar* dark = c.dark.ptr<uchar>(y);
        uchar* crisp = c.crisp.ptr<uchar>(y);
        uchar* mean = c.mean.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const int from = std::max(0, x * kx - shiftX);
            const int to = std::min(width, x * kx - shiftX + kx);
            int weight = 0;
            int sum = 0;
            bool twoTone = true;
            uchar before = toneAt(from - 1);
            uchar t = toneAt(from);
            for (int fx = from; fx < to; ++fx) {
                const uchar after = toneAt(fx + 1);
                // A dark pixel on a run's edge counts three quarters (see coverOf).
                if (t == kDark)
                    weight += 4 * (4 - (before != kDark) - (after != kDark));
                else if (t == kGrey)
                    twoTone = false;
                sum += px[fx];
                before = t;
                t = after;
            }
            dark[x] = uchar(weight * 255 / whole);
            crisp[x] = twoTone;
            mean[x] = uchar((sum + 255 * (kx - std::max(0, to - from)) + kx / 2) / kx);
        }
    }
    return c;
}

// A part of a drawing is moved as the whole drawing was: `shiftAcross` is that move.
DotCover coverOf(const cv::Mat& fine, int kx, int ky, bool asDrawn = false,
                 std::optional<int> shiftAcross = std::nullopt) {
    const Tones tone(fine);
    // A page shown as drawn keeps its edges where its maker put them (often on whole dots):
    // not moved, its pixels counted whole, half a dot as the dot's first pixel.
    const int shiftX =
        shiftAcross ? *shiftAcross : (kx > 1 && !asDrawn ? bestShift(tone, kx, ky, false) : 0);
    if (ky == 1 && !asDrawn && fine.channels() == 1) return greyCoverAcross(tone, kx, shiftX);
    const int shiftY = ky > 1 && !asDrawn ? bestShift(tone, ky, kx, true) : 0;
    std::vector<uchar> firstDark(std::size_t(fine.cols / std::max(1, kx)));
    const int ch = fine.channels();
    const int rows = fine.rows / ky;
    const int cols = fine.cols / kx;
    DotCover c{cv::Mat(rows, cols, CV_8U), cv::Mat(rows, cols, CV_8U),
               cv::Mat(rows, cols, fine.type())};
    // Weights in sixteenths: 4 x 4 inside, 3 for an edge along a finer axis.
    const int area = kx * ky;
    const int whole = 16 * area;
    // A fine row's tones with a white pixel either side; rows beyond the drawing are white.
    const int width = fine.cols;
    const auto load = [&tone, width](int fy, std::vector<uchar>& t) {
        t.assign(std::size_t(width) + 2, kWhite);
        if (fy < 0 || fy >= tone.fine.rows) return;
        for (int x = 0; x < width; ++x) t[std::size_t(x) + 1] = tone.at(fy, x);
    };
    std::vector<uchar> above, here, below;
    int hereRow = -2;  // the fine row `here` holds
    std::vector<int> weight(cols), seen(cols), sums(std::size_t(cols) * ch);
    std::vector<uchar> twoTone(cols);
    for (int y = 0; y < rows; ++y) {
        std::fill(weight.begin(), weight.end(), 0);
        std::fill(seen.begin(), seen.end(), 0);
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(twoTone.begin(), twoTone.end(), 1);
        std::fill(firstDark.begin(), firstDark.end(), 0);
        for (int j = 0; j < ky; ++j) {
            const int fy = y * ky + j - shiftY;
            if (fy < 0 || fy >= fine.rows) continue;
            if (ky > 1 && hereRow == fy - 1) {
                std::swap(above, here);
                std::swap(here, below);
                load(fy + 1, below);
            } else {
                load(fy, here);
                if (ky > 1) {
                    load(fy - 1, above);
                    load(fy + 1, below);
                }
            }
            hereRow = fy;
            const uchar* px = fine.ptr<uchar>(fy);
            for (int x = 0; x < cols; ++x) {
                const int from = std::max(0, x * kx - shiftX);
                const int to = std::min(width, x * kx - shiftX + kx);
                int* sum = &sums[std::size_t(x) * ch];
                for (int fx = from; fx < to; ++fx) {
                    const std::size_t at = std::size_t(fx) + 1;
                    const uchar t = here[at];
                    if (t == kDark && asDrawn) {
                        weight[x] += 16;
                        if (j == 0 && fx == from) firstDark[std::size_t(x)] = 1;
                    } else if (t == kDark) {
                        const int across =
                            kx > 1 ? 4 - (here[at - 1] != kDark) - (here[at + 1] != kDark) : 4;
                        const int along =
                            ky > 1 ? 4 - (above[at] != kDark) - (below[at] != kDark) : 4;
                        weight[x] += across * along;
                    } else if (t == kGrey) {
                        twoTone[x] = 0;
                    }
                    for (int n = 0; n < ch; ++n) sum[n] += px[fx * ch + n];
                }
                seen[x] += std::max(0, to - from);
            }
        }
        uchar* dark = c.dark.ptr<uchar>(y);
        uchar* crisp = c.crisp.ptr<uchar>(y);
        uchar* mean = c.mean.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const bool tie = 2 * weight[x] == whole && firstDark[std::size_t(x)];
            dark[x] = tie ? 128 : uchar(weight[x] * 255 / whole);
            crisp[x] = twoTone[x];
            // A dot partly beyond the drawing (moved in from its edge) is white there.
            const int white = 255 * (area - seen[x]);
            for (int n = 0; n < ch; ++n)
                mean[x * ch + n] = uchar((sums[std::size_t(x) * ch + n] + white + area / 2) / area);
        }
    }
    return c;
}

// The dots from one drawing's cover, or from two: `a` finer across and `b` finer down, each
// with the other's edges out to whole dots. A dot of only black and white is black when most of it
// is dark, as a bar covering most of its dot prints it: the dither then meets no grey the page did
// not have. Any other dot keeps its mean (the lighter of the two) for the dither.
cv::Mat dotsOf(const DotCover& a, const DotCover* b = nullptr) {
    const int ch = a.mean.channels();
    const int colours = std::min(ch, 3);  // an alpha is only averaged
    const int rows = b ? std::min(a.mean.rows, b->mean.rows) : a.mean.rows;
    const int cols = b ? std::min(a.mean.cols, b->mean.cols) : a.mean.cols;
    cv::Mat out(rows, cols, a.mean.type());
    for (int y = 0; y < rows; ++y) {
        uchar* to = out.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const bool crisp = a.crisp.at<uchar>(y, x) && (!b || b->crisp.at<uchar>(y, x));
            uchar dark = a.dark.at<uchar>(y, x);
            if (b) {
                // Each drawing was moved along its finer axis alone, so each is taken a dot
                // either way along its coarser one: there the other decides.
                uchar downward = dark, across = b->dark.at<uchar>(y, x);
                if (y > 0) downward = std::max(downward, a.dark.at<uchar>(y - 1, x));
                if (y + 1 < rows) downward = std::max(downward, a.dark.at<uchar>(y + 1, x));
                if (x > 0) across = std::max(across, b->dark.at<uchar>(y, x - 1));
                if (x + 1 < cols) across = std::max(across, b->dark.at<uchar>(y, x + 1));
                dark = std::min(downward, across);
            }
            const uchar* ma = a.mean.ptr<uchar>(y) + x * ch;
            const uchar* mb = b ? b->mean.ptr<uchar>(y) + x * ch : ma;
            for (int n = 0; n < ch; ++n) {
                to[x * ch + n] =
                    crisp && n < colours ? (dark > 127 ? 0 : 255) : std::max(ma[n], mb[n]);
            }
        }
    }
    return out;
}

// dotsOf(coverOf(fine, k, k, true)) of a grey drawing `k` times finer both ways, each dot
// counted from its own fine pixels in one pass a row: how many are dark, whether any is grey,
// their sum, and whether the first is dark.
cv::Mat asDrawnDots(const cv::Mat& fine, int k) {
    const int rows = fine.rows / k;
    const int cols = fine.cols / k;
    const int area = k * k;
    cv::Mat out(rows, cols, CV_8U);
    std::vector<int> dark(static_cast<std::size_t>(cols)), sum(static_cast<std::size_t>(cols));
    std::vector<uchar> grey(static_cast<std::size_t>(cols));
    for (int y = 0; y < rows; ++y) {
        std::fill(dark.begin(), dark.end(), 0);
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(grey.begin(), grey.end(), 0);
        for (int j = 0; j < k; ++j) {
            const uchar* px = fine.ptr<uchar>(y * k + j);
            for (int x = 0; x < cols; ++x) {
                const uchar* p = px + std::ptrdiff_t(x) * k;
                int d = 0, s = 0;
                uchar g = 0;
                for (int i = 0; i < k; ++i) {
                    // Dark at 8 or less, grey from 9 to 246 (Tones).
                    d += p[i] <= 8;
                    g |= uchar(p[i] - 9) < 238;
                    s += p[i];
                }
                dark[std::size_t(x)] += d;
                sum[std::size_t(x)] += s;
                grey[std::size_t(x)] |= g;
            }
        }
        const uchar* first = fine.ptr<uchar>(y * k);
        uchar* to = out.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const std::size_t i = std::size_t(x);
            if (grey[i]) {
                to[x] = uchar((sum[i] + area / 2) / area);
                continue;
            }
            // Black when most of the dot is dark; half of it when its first pixel is.
            const bool tie = 2 * dark[i] == area && first[std::ptrdiff_t(x) * k] <= 8;
            to[x] = tie || 2 * dark[i] > area ? 0 : 255;
        }
    }
    return out;
}

DotCover transposed(const DotCover& c) {
    DotCover t;
    cv::transpose(c.dark, t.dark);
    cv::transpose(c.crisp, t.crisp);
    cv::transpose(c.mean, t.mean);
    return t;
}

// Each `k` rows of a drawing as one, the darkest of each column: what a drawing as fine across
// and at the dots down shows, where the engine's fill reaches out to whole dots.
cv::Mat darkestOfRows(const cv::Mat& fine, int k) {
    cv::Mat out(fine.rows / k, fine.cols, fine.type());
    const std::size_t bytes = std::size_t(fine.cols) * fine.elemSize();
    for (int y = 0; y < out.rows; ++y) {
        uchar* to = out.ptr<uchar>(y);
        std::copy_n(fine.ptr<uchar>(y * k), bytes, to);
        for (int j = 1; j < k; ++j) {
            const uchar* from = fine.ptr<uchar>(y * k + j);
            for (std::size_t i = 0; i < bytes; ++i) to[i] = std::min(to[i], from[i]);
        }
    }
    return out;
}

// Each `k` columns of a drawing as one, the darkest of each row: darkestOfRows of the drawing
// laid down, without laying the whole drawing down.
cv::Mat darkestOfColumns(const cv::Mat& fine, int k) {
    const int ch = fine.channels();
    cv::Mat out(fine.rows, fine.cols / k, fine.type());
    for (int y = 0; y < out.rows; ++y) {
        const uchar* from = fine.ptr<uchar>(y);
        uchar* to = out.ptr<uchar>(y);
        for (int x = 0; x < out.cols; ++x) {
            for (int n = 0; n < ch; ++n) {
                uchar v = from[(x * k) * ch + n];
                for (int j = 1; j < k; ++j) v = std::min(v, from[(x * k + j) * ch + n]);
                to[x * ch + n] = v;
            }
        }
    }
    return out;
}

// A drawing finer along one axis is drawn only where it decides something: where the drawing at
// the dots shows a dot of grey or an edge along that axis, give or take two dots. Elsewhere a
// dot is wholly dark or white along its line, as finer pixels would only repeat. Its pictures
// are laid with the finer axis across (a drawing finer down transposed), in bands of dots:
// each piece costs the engine a page set-up, so bands are tall (128 rows took twice as long
// as 512 for a 100 x 150 mm label at 600 dpi, 32 rows four times).
constexpr int kPieceRows = 512;
// Pieces are planned in cells of this many dots across; neighbouring cells are drawn at once.
constexpr int kPieceCell = 32;
// A piece is at most this many fine pixels across (the engine's side is 8,000).
constexpr int kMaxPieceSide = 7680;

// Jobs on the picture pool that cover one drawing's pieces side by side.
constexpr std::size_t kPieceCovers = 4;

}  // namespace

std::vector<reprint::PiecePlan> reprint::piecesToDraw(const cv::Mat& dots, int k) {
    const Tones tone(dots);
    const int rows = dots.rows;
    const int cols = dots.cols;
    const int cells = (cols + kPieceCell - 1) / kPieceCell;
    const int widest = std::max(1, kMaxPieceSide / k - 2);
    std::vector<PiecePlan> out;
    std::vector<uchar> edge(std::size_t(cols) + 4);
    // A row's tones with two white dots either side.
    std::vector<uchar> line(std::size_t(cols) + 4, kWhite);
    std::vector<uchar> need(static_cast<std::size_t>(cells));
    for (int row = 0; row < rows; row += kPieceRows) {
        const int bandRows = std::min(kPieceRows, rows - row);
        std::fill(edge.begin(), edge.end(), 0);
        for (int y = row; y < row + bandRows; ++y) {
            // Beyond the rectangle is white, as the finer drawing has it.
            for (int x = 0; x < cols; ++x) line[std::size_t(x) + 2] = tone.at(y, x);
            for (int x = 0; x < cols; ++x) {
                const uchar* t = &line[std::size_t(x) + 2];
                if (t[0] != kGrey && t[0] == t[-1] && t[0] == t[1]) continue;
                // A finer drawing decides a dot only where it is all black and white, and so
                // only near paper: white within two dots, or a gap between dark either side.
                // Grey beside ink and grey (shading, a picture) keeps its mean at any fineness.
                const bool paper = std::any_of(t - 2, t + 3, [](uchar v) { return v == kWhite; });
                const auto dark = [](uchar v) { return v == kDark; };
                if (paper || ((dark(t[-2]) || dark(t[-1])) && (dark(t[1]) || dark(t[2]))))
                    edge[std::size_t(x) + 2] = 1;
            }
        }
        for (int c = 0; c < cells; ++c) {
            // The cell's dots and two beyond either side: the finer drawing may be moved by
            // half a dot, and the covers look a dot further.
            const int lo = c * kPieceCell;
            const int hi = std::min(cols, lo + kPieceCell) + 4;
            need[std::size_t(c)] =
                std::any_of(edge.begin() + lo, edge.begin() + hi, [](uchar e) { return e != 0; });
        }
        for (int c = 0; c < cells;) {
            if (!need[std::size_t(c)]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < cells && need[std::size_t(end)]) ++end;
            for (int from = c * kPieceCell, to = std::min(cols, end * kPieceCell); from < to;) {
                PiecePlan p;
                p.row = row;
                p.rows = bandRows;
                p.from = from;
                p.to = std::min(to, from + widest);
                p.firstDot = std::max(0, p.from - 1);
                p.lastDot = std::min(cols, p.to + 1);
                out.push_back(p);
                from = p.to;
            }
            c = end;
        }
    }
    return out;
}

namespace {

// Pieces of a page shown as drawn are planned in bands of this many dots, joined across gaps of
// at most this many dots, and at most this many pieces (each costs the engine a page set-up):
// past it, the bands and gaps grow.
constexpr int kAsDrawnBandRows[] = {16, 64, 256};
constexpr int kAsDrawnJoin[] = {4, 16, 64};
constexpr std::size_t kMostAsDrawnPieces = 64;

// The pieces of `near` (1 where a dot is drawn finer) in bands of `band` rows: the runs of
// columns each band needs, joined across gaps of `join` dots and cut to `widest`, going on down
// while a band needs the same columns and the piece stays within `tallest` rows and `most` dots.
std::vector<QRect> piecesOf(const cv::Mat& near, int band, int join, int widest, int tallest,
                            double most) {
    std::vector<QRect> done, open;
    for (int top = 0; top < near.rows; top += band) {
        const int rows = std::min(band, near.rows - top);
        std::vector<uchar> any(std::size_t(near.cols), 0);
        for (int y = top; y < top + rows; ++y) {
            const uchar* row = near.ptr<uchar>(y);
            for (int x = 0; x < near.cols; ++x) any[std::size_t(x)] |= row[x];
        }
        std::vector<QRect> next;
        for (int x = 0; x < near.cols;) {
            if (!any[std::size_t(x)]) {
                ++x;
                continue;
            }
            int end = x + 1;
            for (int gap = 0; end < near.cols && gap <= join; ++end) {
                gap = any[std::size_t(end)] ? 0 : gap + 1;
                if (gap > join) {
                    end -= join;
                    break;
                }
            }
            while (end > x + 1 && !any[std::size_t(end) - 1]) --end;
            for (int from = x; from < end; from += widest) {
                const QRect piece(from, top, std::min(widest, end - from), rows);
                const auto same = std::find_if(open.begin(), open.end(), [&](const QRect& o) {
                    return o.left() == piece.left() && o.width() == piece.width() &&
                           o.height() + rows <= tallest &&
                           double(o.width()) * (o.height() + rows) <= most;
                });
                if (same == open.end()) {
                    next.push_back(piece);
                } else {
                    next.push_back(same->adjusted(0, 0, 0, rows));
                    open.erase(same);
                }
            }
            x = end;
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

}  // namespace

std::vector<QRect> reprint::piecesAsDrawn(const cv::Mat& dots, QRect box, int k) {
    // Dots of the box within two of anything but bare paper, across and then down; beyond the
    // drawing is nothing.
    cv::Mat across(dots.rows, box.width(), CV_8U), near(box.height(), box.width(), CV_8U);
    for (int y = 0; y < dots.rows; ++y) {
        const uchar* from = dots.ptr<uchar>(y);
        uchar* to = across.ptr<uchar>(y);
        for (int x = 0; x < box.width(); ++x) {
            const int at = box.x() + x;
            const uchar* lo = from + std::max(0, at - 2);
            const uchar* hi = from + std::min(dots.cols, at + 3);
            to[x] = std::any_of(lo, hi, [](uchar v) { return v != 255; });
        }
    }
    for (int y = 0; y < box.height(); ++y) {
        const int at = box.y() + y;
        uchar* to = near.ptr<uchar>(y);
        std::fill_n(to, box.width(), uchar(0));
        for (int j = std::max(0, at - 2); j < std::min(dots.rows, at + 3); ++j) {
            const uchar* from = across.ptr<uchar>(j);
            for (int x = 0; x < box.width(); ++x) to[x] |= from[x];
        }
    }
    // Within the tiles of a whole drawing, so that the engine holds no more.
    const int widest = std::max(1, kMaxPieceSide / k);
    const double most = double(kMaxPieceSide) * 2 * kPieceRows / (double(k) * k);
    std::vector<QRect> pieces;
    for (std::size_t i = 0; i < std::size(kAsDrawnBandRows); ++i) {
        pieces = piecesOf(near, kAsDrawnBandRows[i], kAsDrawnJoin[i], widest, widest, most);
        if (pieces.size() <= kMostAsDrawnPieces) break;
    }
    return pieces;
}

namespace {

using reprint::PiecePlan;

// The lines a drawing `k` times finer across would show, drawn in `pieces` (each the fine
// pixels of its plan) over `dots`, the page at its dots, laid alike: the move of the whole
// drawing (see shiftFor), from the same lines as the whole drawing would have.
int shiftOfPieces(const cv::Mat& dots, const std::vector<PiecePlan>& plans,
                  const std::vector<cv::Mat>& pieces, int k) {
    const Tones coarse(dots);
    const int rows = dots.rows;
    const int cols = dots.cols;
    std::vector<std::vector<double>> edges;
    std::vector<double> e;
    std::vector<uchar> line(std::size_t(cols) * k);
    for (int y = 0; y < rows; y += sampledLineStep(rows, 1)) {
        for (int x = 0; x < cols; ++x) {
            std::fill_n(line.begin() + std::ptrdiff_t(x) * k, k, coarse.at(y, x));
        }
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const PiecePlan& p = plans[i];
            if (y < p.row || y >= p.row + p.rows) continue;
            const Tones fine(pieces[i]);
            const int at = p.firstDot * k;
            for (int x = 0; x < pieces[i].cols; ++x)
                line[std::size_t(at + x)] = fine.at(y - p.row, x);
        }
        if (lineEdges([&line](int i) { return line[std::size_t(i)]; }, cols * k, e))
            edges.push_back(e);
    }
    return shiftFor(edges, k);
}

// The cover of `dots` where no piece decides: each dot wholly dark or white, as it is.
DotCover coverAroundPieces(const cv::Mat& dots) {
    const Tones coarse(dots);
    DotCover c{cv::Mat(dots.rows, dots.cols, CV_8U), cv::Mat(dots.rows, dots.cols, CV_8U),
               dots.clone()};
    for (int y = 0; y < dots.rows; ++y) {
        uchar* dark = c.dark.ptr<uchar>(y);
        uchar* crisp = c.crisp.ptr<uchar>(y);
        for (int x = 0; x < dots.cols; ++x) {
            const uchar t = coarse.at(y, x);
            dark[x] = t == kDark ? 255 : 0;
            crisp[x] = t != kGrey;
        }
    }
    return c;
}

// Pieces `first`, `first + step`, ... covered into `into`, each moved by `shift`. A piece
// writes only the dots it decides, which no other piece decides: several calls may fill one
// cover side by side.
void coverPiecesInto(const DotCover& into, const std::vector<PiecePlan>& plans,
                     const std::vector<cv::Mat>& pieces, int k, int shift, std::size_t first,
                     std::size_t step) {
    for (std::size_t i = first; i < plans.size(); i += step) {
        const PiecePlan& p = plans[i];
        const DotCover pc = coverOf(pieces[i], k, 1, false, shift);
        const cv::Rect from(p.from - p.firstDot, 0, p.to - p.from, p.rows);
        const cv::Rect to(p.from, p.row, p.to - p.from, p.rows);
        cv::Mat dark = into.dark(to), crisp = into.crisp(to), mean = into.mean(to);
        pc.dark(from).copyTo(dark);
        pc.crisp(from).copyTo(crisp);
        pc.mean(from).copyTo(mean);
    }
}

// The pieces of one direction laid with their finer axis across, with the page at its dots
// laid alike.
struct LaidPieces {
    cv::Mat dots;
    std::vector<PiecePlan> plans;
    std::vector<cv::Mat> pieces;
};

// The cover of a drawing `k` times finer across `dots` (`down`: finer down, its pieces and the
// dots laid down), drawn in `pieces`, on the picture pool: the dots around the pieces first,
// then the pieces in a few jobs side by side, never a thread of its own.
QCoro::Task<DotCover> coverOfPieces(cv::Mat dots, std::vector<PiecePlan> plans,
                                    std::vector<cv::Mat> pieces, int k, bool down) {
    auto laying = rj::dithers::runOnWorker(
        [dots, plans = std::move(plans), pieces = std::move(pieces), k, down]() mutable {
            auto laid = std::make_shared<LaidPieces>();
            laid->plans = std::move(plans);
            if (down) {
                cv::transpose(dots, laid->dots);
                for (cv::Mat& piece : pieces) {
                    cv::Mat t;
                    cv::transpose(piece, t);
                    piece.release();
                    laid->pieces.push_back(std::move(t));
                }
            } else {
                laid->dots = dots;
                laid->pieces = std::move(pieces);
            }
            const int shift = shiftOfPieces(laid->dots, laid->plans, laid->pieces, k);
            return std::pair(std::shared_ptr<const LaidPieces>(std::move(laid)), shift);
        });
    const auto laidAndShift = co_await std::move(laying);
    const std::shared_ptr<const LaidPieces> laid = laidAndShift.first;
    const int shift = laidAndShift.second;
    auto around = rj::dithers::runOnWorker([laid] { return coverAroundPieces(laid->dots); });
    const DotCover cover = co_await std::move(around);
    const std::size_t jobs = std::min(laid->plans.size(), kPieceCovers);
    std::vector<QCoro::Task<bool>> covering;
    for (std::size_t j = 0; j < jobs; ++j) {
        covering.push_back(rj::dithers::runOnWorker([cover, laid, k, shift, j, jobs] {
            coverPiecesInto(cover, laid->plans, laid->pieces, k, shift, j, jobs);
            return true;
        }));
    }
    std::exception_ptr failure;
    for (auto& job : covering) {
        try {
            co_await std::move(job);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    if (!down) {
        DotCover out = cover;
        co_return out;
    }
    auto turning = rj::dithers::runOnWorker([cover] { return transposed(cover); });
    co_return co_await std::move(turning);
}

// How many times finer than its dots a page is drawn, finest first, as far as the engine's
// bounds let. Eight times finer keeps each edge within an eighth of a dot before it is rounded
// to its dot (four times finer left bars of 1.9 dot modules up to 1.13 dots off); the time to
// draw grows as the square.
constexpr int kFinerSteps[] = {8, 4, 2, 1};

int finestFor(QSize at, const std::function<bool(QSize)>& fits) {
    for (const int k : kFinerSteps) {
        if (k == 1 || fits(at * k)) return k;
    }
    return 1;
}

// Each pixel's centre in the import's pixels.
cv::Mat pixelCentres(cv::Size size) {
    cv::Mat where(size, CV_32FC2);
    for (int y = 0; y < where.rows; ++y) {
        auto* row = where.ptr<cv::Vec2f>(y);
        for (int x = 0; x < where.cols; ++x) row[x] = cv::Vec2f(x + 0.5f, y + 0.5f);
    }
    return where;
}

// The rectangle and the lie of the prepared picture from the import pixel each of its pixels
// came from (`where`, the import `imported` pixels, a part `part` of the page).
void placeOnPage(ImportMeasure& m, const cv::Mat& where, QSize imported, const QRectF& part) {
    if (where.cols < 2 || where.rows < 2) return;
    const cv::Vec2f a = where.at<cv::Vec2f>(0, 0);
    const cv::Vec2f right = where.at<cv::Vec2f>(0, where.cols - 1) - a;
    const cv::Vec2f down = where.at<cv::Vec2f>(where.rows - 1, 0) - a;
    m.transposed = std::abs(right[1]) > std::abs(right[0]);
    m.flipX = (m.transposed ? right[1] : right[0]) < 0;
    m.flipY = (m.transposed ? down[0] : down[1]) < 0;
    cv::Mat axes[2];
    cv::split(where, axes);
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    cv::minMaxLoc(axes[0], &x0, &x1);
    cv::minMaxLoc(axes[1], &y0, &y1);
    const double w = std::max(1, imported.width());
    const double h = std::max(1, imported.height());
    // Pixel centres to the pixels' outer edges, then the part's fractions to the page's.
    const QRectF inPart(QPointF((x0 - 0.5) / w, (y0 - 0.5) / h),
                        QPointF((x1 + 0.5) / w, (y1 + 0.5) / h));
    m.shown = QRectF(part.left() + inPart.left() * part.width(),
                     part.top() + inPart.top() * part.height(), inPart.width() * part.width(),
                     inPart.height() * part.height());
}

// The item's picture as the workbench prepared it from the import: its size, whether it was
// turned, its place on the label at the print's resolution, and what of the page it shows.
ImportMeasure measureImport(const ImageContentItem& item, const DitherSettings& s) {
    cv::Mat mat = rj::dithers::PictureCodec::decode(item.image.fileBytes,
                                                    rj::dithers::PictureCodec::DecodeFor::print);
    if (mat.empty()) throw rj::dithers::DitherError("the imported page is no picture");
    const QSize imported(mat.cols, mat.rows);
    cv::Mat where = pixelCentres(mat.size());
    ImportMeasure m;
    for (const auto& edit : item.pdfOrigin->edits) {
        mat = model::applyTransformations(mat, edit, &where);
        m.colour = m.colour || edit.colorMatrix.has_value();
    }
    const QSize edited(mat.cols, mat.rows);
    mat = model::preparePictureForPrint(std::move(mat), reprintRequest(s, 1), &where);
    m.prepared = QSize(mat.cols, mat.rows);
    m.turned = s.rotateOptions && m.prepared != edited && m.prepared == edited.transposed();
    m.targetMm = resolveTargetSize(s.imageBoxFit, QSizeF(m.prepared),
                                   QSizeF(s.geometry.width, s.geometry.height));
    const cv::Size dots = rj::dithers::CvImageUtils::paperSizeInDots(
        s.dotsPerMM, m.targetMm.width(), m.targetMm.height());
    m.dots = QSize(dots.width, dots.height);
    placeOnPage(m, where, imported, item.pdfOrigin->part);
    return m;
}

// How many times finer along one axis the shown rectangle is drawn, once finer across and
// once finer down, finest first as far as the page's size lets: sixteen places each edge
// within a thirty-second of a dot before it is rounded to its dot (eight left bars of 2.4 dot
// modules up to 1.04 dots off), at an eighth of the pixels of a drawing as fine both ways.
constexpr int kBoxFinerSteps[] = {16, 8, 4, 2, 1};
// Past 16 dots a millimetre (600 dpi) a dot is already fine: eight times finer keeps every
// bar of the table of roads within its bound there, at half the pixels.
constexpr double kFineDotsPerMm = 16;
constexpr int kBoxFinerAtFineDots = 8;
// A drawing that fine is held whole while it is brought to its dots: a 100 x 150 mm label at
// 600 dpi sixteen times finer one way is 134 megapixels.
constexpr double kMaxBoxFinePixels = 140e6;

}  // namespace

std::optional<BoxDrawing> reprint::boxDrawing(const ImportMeasure& m, int across, int down) {
    namespace protocol = rj::dithers::pdf_engine;
    if (m.shown.isEmpty() || m.dots.isEmpty()) return std::nullopt;
    const QSize box = m.transposed ? m.dots.transposed() : m.dots;
    if (across == down) {
        // As fine both ways: placed at its own scale, the nearest to the page.
        const QSize part = box * across;
        const QSize page(
            std::max(part.width(), int(std::lround(part.width() / m.shown.width()))),
            std::max(part.height(), int(std::lround(part.height() / m.shown.height()))));
        if (std::max(page.width(), page.height()) > protocol::kMaxPartPageSide ||
            double(part.width()) * part.height() > kMaxBoxFinePixels)
            return std::nullopt;
        const int left = std::clamp(int(std::lround(m.shown.left() * page.width())), 0,
                                    page.width() - part.width());
        const int top = std::clamp(int(std::lround(m.shown.top() * page.height())), 0,
                                   page.height() - part.height());
        return BoxDrawing{page, QRect(QPoint(left, top), part)};
    }
    // Placed on whole dots first and then made finer, so that a drawing finer across and one
    // finer down share their dots exactly.
    const QSize dotsPage(std::max(box.width(), int(std::lround(box.width() / m.shown.width()))),
                         std::max(box.height(), int(std::lround(box.height() / m.shown.height()))));
    const int left = std::clamp(int(std::lround(m.shown.left() * dotsPage.width())), 0,
                                dotsPage.width() - box.width());
    const int top = std::clamp(int(std::lround(m.shown.top() * dotsPage.height())), 0,
                               dotsPage.height() - box.height());
    const QSize page(dotsPage.width() * across, dotsPage.height() * down);
    const QRect part(left * across, top * down, box.width() * across, box.height() * down);
    if (std::max(page.width(), page.height()) > protocol::kMaxPartPageSide ||
        double(part.width()) * part.height() > kMaxBoxFinePixels)
        return std::nullopt;
    return BoxDrawing{page, part};
}

namespace {

// The shown rectangle, drawn and brought to its dots, as the prepared picture: the edits'
// colours, then laid down as the preparation laid it.
cv::Mat asPrepared(cv::Mat box, const ImportMeasure& m,
                   const std::vector<model::ImageTransformOptions>& edits) {
    for (const auto& edit : edits) {
        if (!edit.colorMatrix) continue;
        model::ImageTransformOptions colours;
        colours.cropRect = QRectF(0, 0, 1, 1);
        colours.colorMatrix = edit.colorMatrix;
        box = model::applyTransformations(box, colours);
    }
    if (!m.transposed) return rj::dithers::MatExt::applyFlip(box, m.flipX, m.flipY);
    // Axes swapped: a quarter turn clockwise mirrored left to right.
    cv::Mat turned;
    cv::rotate(box, turned, cv::ROTATE_90_CLOCKWISE);
    return rj::dithers::MatExt::applyFlip(turned, !m.flipX, m.flipY);
}

// A plain cut label is drawn alone, a little beyond the import's cut: the cut was found at the
// import's coarser pixels and may end inside its first or last bar, so the label's ink is found
// again at the print's dots. The margin is two of the import's pixels and two dots, at the size
// drawn (`at`, the page drawn at `draw` made finer).
QRect grownPart(const PdfPageOrigin& origin, QSize draw, QSize at) {
    const double margin = std::ceil((2.0 * draw.width() / origin.pagePixels.width() + 2) *
                                    at.width() / std::max(1, draw.width()));
    const QRectF r(origin.part.left() * at.width(), origin.part.top() * at.height(),
                   origin.part.width() * at.width(), origin.part.height() * at.height());
    return r.adjusted(-margin, -margin, margin, margin).toAlignedRect() & QRect(QPoint(0, 0), at);
}

bool partFits(const PdfPageOrigin& origin, QSize draw, QSize at) {
    const QSize part = grownPart(origin, draw, at).size();
    return rj::dithers::pdf_engine::boundedPrintPixels(part) == part &&
           std::max(at.width(), at.height()) <= rj::dithers::pdf_engine::kMaxPartPageSide;
}

// Everything asked of the engine is awaited, also after a failure: the engine is closed only
// when nothing is asked of it. The first failure is kept, and thrown once all is in.
struct FirstFailure {
    std::exception_ptr error;
    void note() {
        if (!error) error = std::current_exception();
    }
};

// Each task awaited in turn and its value kept; a failure is noted and its value left out.
template <class T>
QCoro::Task<std::vector<T>> awaitEach(std::vector<QCoro::Task<T>> tasks, FirstFailure& failure) {
    std::vector<T> values;
    for (auto& task : tasks) {
        try {
            values.push_back(co_await std::move(task));
        } catch (...) {
            failure.note();
        }
    }
    co_return values;
}

// The covers started, awaited, then brought to the prepared picture at its dots on the picture
// pool: one cover, or one finer across and one finer down.
QCoro::Task<cv::Mat> preparedFromCovers(std::vector<QCoro::Task<DotCover>> covering,
                                        FirstFailure failure, ImportMeasure m,
                                        std::vector<model::ImageTransformOptions> edits) {
    auto awaiting = awaitEach(std::move(covering), failure);
    std::vector<DotCover> covers = co_await std::move(awaiting);
    if (failure.error) std::rethrow_exception(failure.error);
    if (covers.empty()) throw rj::dithers::DitherError("the page was not drawn");
    auto reducing = rj::dithers::runOnWorker([covers = std::move(covers), m,
                                              edits = std::move(edits)] {
        return asPrepared(dotsOf(covers[0], covers.size() > 1 ? &covers[1] : nullptr), m, edits);
    });
    co_return co_await std::move(reducing);
}

// A part of the page in bands as tall as the pieces, asked for all at once and joined on the
// picture pool: the engine then holds a band's drawing at a time, not a large label's.
QCoro::Task<cv::Mat> drawInBands(rj::dithers::PdfUtils& pdf, int page, QSize size, QRect part,
                                 bool colour) {
    std::vector<QCoro::Task<cv::Mat>> asked;
    std::vector<int> heights;
    for (int top = 0; top < part.height(); top += kPieceRows) {
        heights.push_back(std::min(kPieceRows, part.height() - top));
        asked.push_back(pdf.getPdfPixelsAt(
            page, size, QRect(part.x(), part.y() + top, part.width(), heights.back()), colour));
    }
    FirstFailure failure;
    std::vector<cv::Mat> bands;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        try {
            cv::Mat band = co_await std::move(asked[i]);
            if (band.cols != part.width() || band.rows != heights[i])
                throw rj::dithers::DitherError("the engine drew the page at another size");
            bands.push_back(std::move(band));
        } catch (...) {
            failure.note();
        }
    }
    if (failure.error) std::rethrow_exception(failure.error);
    if (bands.size() == 1) {
        cv::Mat only = std::move(bands.front());
        co_return only;
    }
    auto joining = rj::dithers::runOnWorker([bands = std::move(bands)] {
        cv::Mat whole;
        cv::vconcat(bands, whole);
        return whole;
    });
    co_return co_await std::move(joining);
}

QCoro::Task<DotCover> ready(DotCover cover) {
    co_return cover;
}

// A piece's rectangle in a drawing `k` times finer: laid down, the axes swap back.
QRect pieceOf(const BoxDrawing& d, const PiecePlan& p, int k, bool down) {
    const QRect laid(p.firstDot * k, p.row, (p.lastDot - p.firstDot) * k, p.rows);
    return down ? QRect(d.part.x() + laid.y(), d.part.y() + laid.x(), laid.height(), laid.width())
                : laid.translated(d.part.topLeft());
}

// The pieces of `plans` asked of the engine all at once, each as drawn (not laid down); none
// once a failure is noted.
QCoro::Task<std::vector<cv::Mat>> drawPieces(rj::dithers::PdfUtils& pdf, int page, BoxDrawing d,
                                             std::vector<PiecePlan> plans, int k, bool down,
                                             bool colour, FirstFailure& failure) {
    std::vector<QCoro::Task<cv::Mat>> asked;
    for (const PiecePlan& p : plans)
        asked.push_back(pdf.getPdfPixelsAt(page, d.page, pieceOf(d, p, k, down), colour));
    std::vector<cv::Mat> pieces;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        try {
            cv::Mat piece = co_await std::move(asked[i]);
            const QSize want = pieceOf(d, plans[i], k, down).size();
            if (piece.cols != want.width() || piece.rows != want.height())
                throw rj::dithers::DitherError("the engine drew the page at another size");
            pieces.push_back(std::move(piece));
        } catch (...) {
            failure.note();
        }
    }
    co_return pieces;
}

}  // namespace

reprint::Road reprint::chooseRoad(const PdfPageOrigin& origin, bool bordered, double dotsPerMm,
                                  const ImportMeasure& m, QSize draw) {
    Road road;
    const bool plain = origin.edits.empty() && !bordered;
    // Shown as drawn: edges the page has on whole dots stay there.
    const bool asDrawn = plain && !m.turned;
    if (asDrawn && !origin.wholePage() && partFits(origin, draw, draw)) {
        road.kind = Road::cutLabel;
        return road;
    }
    // Anything else is drawn as just the rectangle the prepared picture shows, at exactly the
    // dots it takes on the label and finer: no bar gains or loses a dot to the engine's whole
    // pixels or to a resize after the engine has drawn.
    for (const int k : kBoxFinerSteps) {
        if (dotsPerMm > kFineDotsPerMm && k > kBoxFinerAtFineDots) continue;
        if (asDrawn && k > kFinerSteps[0]) continue;
        // A page shown as drawn has its edges where its maker put them, often on whole dots:
        // drawn as fine both ways, its dots are its own.
        road.across = boxDrawing(m, k, asDrawn ? k : 1);
        road.down = asDrawn ? std::nullopt : boxDrawing(m, 1, k);
        road.finer = k;
        if (road.across && (asDrawn || road.down)) break;
    }
    if (!road.across || (!asDrawn && !road.down)) {
        road = Road();
        road.kind = Road::pageNear;
        return road;
    }
    // Shown as drawn, its pieces give the whole drawing's dots where they line up with it: a
    // whole page drawn a whole number of times its dots.
    const BoxDrawing& d = *road.across;
    const bool inPieces = road.finer > 1 && (!asDrawn || (d.part == QRect(QPoint(0, 0), d.page) &&
                                                          d.page.width() % road.finer == 0 &&
                                                          d.page.height() % road.finer == 0));
    road.kind = inPieces ? Road::boxInPieces : Road::boxWhole;
    return road;
}

QCoro::Task<reprint::CutLabel> reprint::drawCutLabel(rj::dithers::PdfUtils& pdf,
                                                     PdfPageOrigin origin, QSize draw, QSize cut) {
    const int fine =
        finestFor(draw, [&origin, draw](QSize at) { return partFits(origin, draw, at); });
    QSize drawn = draw;
    cv::Mat grey;
    QRect ink;
    for (int pass = 0; pass < 2; ++pass) {
        auto drawing = pdf.getPdfPixelsAt(origin.page, drawn * fine,
                                          grownPart(origin, draw, drawn * fine), false);
        grey = co_await std::move(drawing);
        auto finding = rj::dithers::runOnWorker([grey] { return inkOf(grey); });
        ink = co_await std::move(finding);
        if (ink.isEmpty() ||
            (ink.width() <= cut.width() * fine && ink.height() <= cut.height() * fine))
            break;
        // Ink wider than the label's dots is drawn again a little smaller, so that no bar is
        // cut.
        const double f = std::min(double(cut.width() - 1) * fine / ink.width(),
                                  double(cut.height() - 1) * fine / ink.height());
        drawn = QSize(std::max(1, int(std::lround(draw.width() * f))),
                      std::max(1, int(std::lround(draw.height() * f))));
    }
    const QRect around = ink.isEmpty() ? QRect(QPoint(0, 0), QSize(grey.cols, grey.rows)) : ink;
    auto centring = rj::dithers::runOnWorker(
        [grey = std::move(grey), around, size = cut * fine, fine]() mutable {
            const cv::Mat centred = centredOn(grey, around, size);
            grey.release();
            return centred(cv::Rect(0, 0, centred.cols / fine * fine, centred.rows / fine * fine));
        });
    const cv::Mat whole = co_await std::move(centring);
    if (fine <= 1 || whole.depth() != CV_8U) {
        CutLabel asDrawn{whole.clone(), drawn};
        co_return asDrawn;
    }
    // Centred on its ink, the label is off its page's grid: it is brought to its dots as any
    // other drawing. Each axis decides its own edges, as two drawings finer one way would: a
    // dot both edges cross (a bar's end) is dark when each alone would make it so, so that a
    // code's first and last rows keep their bars' widths; grey keeps the drawing's own mean.
    // The three run side by side on the picture pool.
    auto acrossCovering = rj::dithers::runOnWorker(
        [whole, fine] { return coverOf(darkestOfRows(whole, fine), fine, 1); });
    auto downCovering = rj::dithers::runOnWorker([whole, fine] {
        cv::Mat laidDown;
        cv::transpose(darkestOfColumns(whole, fine), laidDown);
        return transposed(coverOf(laidDown, fine, 1));
    });
    auto averaging = rj::dithers::runOnWorker([whole, fine] {
        cv::Mat mean;
        cv::resize(whole, mean, cv::Size(whole.cols / fine, whole.rows / fine), 0, 0,
                   cv::INTER_AREA);
        return mean;
    });
    FirstFailure failure;
    std::optional<DotCover> across, down;
    cv::Mat mean;
    try {
        across = co_await std::move(acrossCovering);
    } catch (...) {
        failure.note();
    }
    try {
        down = co_await std::move(downCovering);
    } catch (...) {
        failure.note();
    }
    try {
        mean = co_await std::move(averaging);
    } catch (...) {
        failure.note();
    }
    if (failure.error) std::rethrow_exception(failure.error);
    across->mean = mean;
    down->mean = mean;
    auto reducing = rj::dithers::runOnWorker(
        [across = std::move(*across), down = std::move(*down)] { return dotsOf(across, &down); });
    // Awaited on a line of its own: g++ 12 destroys a temporary awaited inside a braced
    // initialiser twice.
    cv::Mat label = co_await std::move(reducing);
    CutLabel out{std::move(label), drawn};
    co_return out;
}

namespace {

// A whole page shown as drawn, `fine` `k` times finer both ways than its dots: the page at its
// dots first, then the pieces away from bare paper, asked for all at once and each counted to its
// dots as the engine draws the next. Each piece is drawn at the page's exact scale, so that it
// lines up with the others and with a whole drawing to a small fraction of a fine pixel.
QCoro::Task<cv::Mat> drawAsDrawnInPieces(rj::dithers::PdfUtils& pdf, int page, ImportMeasure m,
                                         BoxDrawing fine, int k,
                                         std::vector<model::ImageTransformOptions> edits) {
    const QSize dotsPage(fine.page.width() / k, fine.page.height() / k);
    const QRect box(fine.part.x() / k, fine.part.y() / k, fine.part.width() / k,
                    fine.part.height() / k);
    // Two dots more each way: ink just beyond the box may reach into it finer.
    const QRect around = box.adjusted(-2, -2, 2, 2) & QRect(QPoint(0, 0), dotsPage);
    auto atDots = drawInBands(pdf, page, dotsPage, around, false);
    const cv::Mat dots = co_await std::move(atDots);
    const QRect boxInDots = box.translated(-around.topLeft());
    auto planning = rj::dithers::runOnWorker(
        [dots, boxInDots, k] { return reprint::piecesAsDrawn(dots, boxInDots, k); });
    const std::vector<QRect> pieces = co_await std::move(planning);
    const auto fineOf = [&fine, k](const QRect& p) {
        return QRect(fine.part.topLeft() + p.topLeft() * k, p.size() * k);
    };
    std::vector<QCoro::Task<cv::Mat>> asked;
    for (const QRect& p : pieces)
        asked.push_back(pdf.getPdfPixelsAt(page, fine.page, fineOf(p), false, {}, true));
    FirstFailure failure;
    std::vector<QCoro::Task<cv::Mat>> counting;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        try {
            cv::Mat piece = co_await std::move(asked[i]);
            const QSize want = fineOf(pieces[i]).size();
            if (piece.cols != want.width() || piece.rows != want.height() || piece.channels() != 1)
                throw rj::dithers::DitherError("the engine drew the page at another size");
            if (!failure.error) {
                counting.push_back(rj::dithers::runOnWorker(
                    [piece = std::move(piece), k] { return asDrawnDots(piece, k); }));
            }
        } catch (...) {
            failure.note();
        }
    }
    auto awaiting = awaitEach(std::move(counting), failure);
    std::vector<cv::Mat> counted = co_await std::move(awaiting);
    if (failure.error) std::rethrow_exception(failure.error);
    auto laying = rj::dithers::runOnWorker(
        [pieces, counted = std::move(counted), size = box.size(), m, edits = std::move(edits)] {
            // Away from the pieces, bare paper.
            cv::Mat out(size.height(), size.width(), CV_8U, cv::Scalar(255));
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const QRect& p = pieces[i];
                counted[i].copyTo(out(cv::Rect(p.x(), p.y(), p.width(), p.height())));
            }
            return asPrepared(out, m, edits);
        });
    co_return co_await std::move(laying);
}

}  // namespace

QCoro::Task<cv::Mat> reprint::drawBoxInPieces(rj::dithers::PdfUtils& pdf, int page, ImportMeasure m,
                                              BoxDrawing across, std::optional<BoxDrawing> down,
                                              int finer,
                                              std::vector<model::ImageTransformOptions> edits) {
    if (!down) {
        auto asDrawn = drawAsDrawnInPieces(pdf, page, m, across, finer, std::move(edits));
        co_return co_await std::move(asDrawn);
    }
    // The rectangle at its dots first: it shows where the finer drawings decide anything.
    const int k = finer;
    const QSize dotsPage(across.page.width() / k, across.page.height());
    const QRect dotsPart(across.part.x() / k, across.part.y(), across.part.width() / k,
                         across.part.height());
    auto atDots = drawInBands(pdf, page, dotsPage, dotsPart, m.colour);
    const cv::Mat dots = co_await std::move(atDots);
    auto planning = rj::dithers::runOnWorker([dots, k] {
        cv::Mat laidDown;
        cv::transpose(dots, laidDown);
        return std::pair(piecesToDraw(dots, k), piecesToDraw(laidDown, k));
    });
    const auto plans = co_await std::move(planning);
    // Each finer drawing is asked for in the pieces that decide anything, all at once, and
    // covered as the engine draws the next.
    // The pieces finer across are covered before those finer down are asked for: a page of
    // edges everywhere is drawn whole in pieces, and one direction's pieces are held at a time.
    FirstFailure failure;
    std::vector<QCoro::Task<DotCover>> covering;
    auto acrossPieces = drawPieces(pdf, page, across, plans.first, k, false, m.colour, failure);
    std::vector<cv::Mat> acrossDrawn = co_await std::move(acrossPieces);
    if (!failure.error) {
        try {
            auto acrossCovering =
                coverOfPieces(dots, plans.first, std::move(acrossDrawn), k, false);
            covering.push_back(ready(co_await std::move(acrossCovering)));
        } catch (...) {
            failure.note();
        }
    }
    acrossDrawn.clear();
    auto downPieces =
        drawPieces(pdf, page, *down, failure.error ? std::vector<PiecePlan>() : plans.second, k,
                   true, m.colour, failure);
    std::vector<cv::Mat> downDrawn = co_await std::move(downPieces);
    if (!failure.error)
        covering.push_back(coverOfPieces(dots, plans.second, std::move(downDrawn), k, true));
    downDrawn.clear();
    auto preparing = preparedFromCovers(std::move(covering), failure, m, std::move(edits));
    co_return co_await std::move(preparing);
}

QCoro::Task<cv::Mat> reprint::drawBoxWhole(rj::dithers::PdfUtils& pdf, int page, ImportMeasure m,
                                           BoxDrawing across, std::optional<BoxDrawing> down,
                                           int finer,
                                           std::vector<model::ImageTransformOptions> edits) {
    // Both drawings are asked for at once and each is brought to its cover as it comes: the
    // engine draws the second while the first is covered, and the two covers run side by
    // side. Two fine drawings are held at most.
    const bool asDrawn = !down;
    const auto coverBox = [asDrawn, finer](cv::Mat fine, const BoxDrawing& d, int acrossBy) {
        if (fine.cols != d.part.width() || fine.rows != d.part.height())
            throw rj::dithers::DitherError("the engine drew the page at another size");
        return rj::dithers::runOnWorker([fine = std::move(fine), acrossBy, finer, asDrawn] {
            return coverOf(fine, acrossBy, asDrawn ? finer : finer / acrossBy, asDrawn);
        });
    };
    // In tiles of at most a band of pieces: the engine then holds a few MB at a time, not the
    // 16 megapixels of its bound, four bytes each while it draws.
    const QSize tile(kMaxPieceSide, 2 * kPieceRows);
    // Shown as drawn, each tile at the page's exact scale, as drawBoxInPieces draws it: the two
    // give the same dots.
    auto acrossDrawing =
        pdf.getPdfPixelsAt(page, across.page, across.part, m.colour, tile, asDrawn);
    std::optional<QCoro::Task<cv::Mat>> downDrawing;
    if (down) downDrawing.emplace(pdf.getPdfPixelsAt(page, down->page, down->part, m.colour, tile));
    FirstFailure failure;
    std::vector<QCoro::Task<DotCover>> covering;
    try {
        cv::Mat fine = co_await std::move(acrossDrawing);
        covering.push_back(coverBox(std::move(fine), across, finer));
    } catch (...) {
        failure.note();
    }
    if (downDrawing) {
        try {
            cv::Mat fine = co_await std::move(*downDrawing);
            if (!failure.error) covering.push_back(coverBox(std::move(fine), *down, 1));
        } catch (...) {
            failure.note();
        }
    }
    auto preparing = preparedFromCovers(std::move(covering), failure, m, std::move(edits));
    co_return co_await std::move(preparing);
}

QCoro::Task<cv::Mat> reprint::drawPageNear(rj::dithers::PdfUtils& pdf, int page, QSize draw) {
    auto drawing = pdf.getPdfPixelsAt(page, draw, QRect(), true);
    co_return co_await std::move(drawing);
}

namespace {

// What a road drew, prepared as the workbench prepared its import where the road did not, and
// dithered at the print's dots: the tail every road shares.
rj::dithers::ImageAfterDither ditherDrawn(cv::Mat mat, bool prepared,
                                          const DitherSettings& settings,
                                          const rj::dithers::DitherAlg& alg, const ImportMeasure& m,
                                          double scale) {
    if (!prepared)
        mat = model::preparePictureForPrint(std::move(mat), reprintRequest(settings, scale));
    if (mat.empty()) throw rj::dithers::DitherError("the drawn page is no picture");
    // The place on the label is the workbench's: only the dots are new. Drawn at the label's
    // dots, the page is dithered without a further resize.
    mat = ontoDots(mat, m.dots);
    return alg.ditherImageMat(mat, m.targetMm, settings.dotsPerMM);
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
    const reprint::Road road =
        reprint::chooseRoad(origin, bordered, settings.dotsPerMM, measure, draw);

    // The password that opened the file, once; refused, the page is not drawn.
    const std::shared_ptr<const QString> password = origin.password;
    rj::dithers::PdfUtils pdf(
        origin.file,
        [password](int attempt) -> QCoro::Task<std::optional<QString>> {
            if (attempt == 0 && password) co_return *password;
            co_return std::nullopt;
        },
        limits);
    cv::Mat drawing;
    QSize drawn = draw;
    std::exception_ptr failure;
    try {
        switch (road.kind) {
            case reprint::Road::cutLabel: {
                const QSize cut = measure.turned ? measure.dots.transposed() : measure.dots;
                auto cutting = reprint::drawCutLabel(pdf, origin, draw, cut);
                reprint::CutLabel label = co_await std::move(cutting);
                drawing = std::move(label.label);
                drawn = label.drawn;
                break;
            }
            case reprint::Road::boxInPieces: {
                auto drawingInPieces = reprint::drawBoxInPieces(
                    pdf, origin.page, measure, *road.across, road.down, road.finer, origin.edits);
                drawing = co_await std::move(drawingInPieces);
                break;
            }
            case reprint::Road::boxWhole: {
                auto drawingWhole = reprint::drawBoxWhole(pdf, origin.page, measure, *road.across,
                                                          road.down, road.finer, origin.edits);
                drawing = co_await std::move(drawingWhole);
                break;
            }
            case reprint::Road::pageNear: {
                auto drawingPage = reprint::drawPageNear(pdf, origin.page, draw);
                drawing = co_await std::move(drawingPage);
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = pdf.dispose();
    co_await std::move(closing);
    if (failure) std::rethrow_exception(failure);

    // What was drawn at the workbench's scale is prepared as the workbench prepared it; a page
    // drawn whole is cut first, as on the sheet.
    const bool whole = road.kind == reprint::Road::pageNear;
    const bool prepared = road.kind != reprint::Road::cutLabel && !whole;
    const double scale = double(whole ? drawing.cols : drawn.width()) / origin.pagePixels.width();
    const std::shared_ptr<const rj::dithers::DitherAlg> alg = settings.ditherAlg->clone();
    auto dithering = rj::dithers::runOnWorker([drawing = std::move(drawing), whole, prepared,
                                               origin, settings, alg, measure, scale]() mutable {
        cv::Mat mat = std::move(drawing);
        if (whole)
            mat = withEdits(origin.wholePage() ? mat : partOf(mat, origin.part), origin.edits);
        return ditherDrawn(std::move(mat), prepared, settings, *alg, measure, scale);
    });
    co_return co_await std::move(dithering);
}

}  // namespace qm::pages
