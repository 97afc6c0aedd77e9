#include "ribbonjet/dithers/error_diffusion/error_diffusion.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "ribbonjet/dithers/config_reader.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/worker.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rj::dithers {

namespace {

// The share of every possible error for one weight: shifting right is a division rounding
// toward minus infinity, and truncating value + real share toward zero before clamping to
// 0 ... 255 gives the same byte as adding the floored share, so both modes become one table.
struct Tap {
    int dx;
    int dy;
    std::array<std::int16_t, 511> share;  // indexed by error + 255
};

int floorDiv(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::vector<Tap> makeTaps(const IErrorDiffusion& d) {
    std::vector<Tap> taps;
    for (int i = 0; i < d.matrixHeight(); ++i) {
        for (int j = 0; j < d.matrixWidth(); ++j) {
            const int w = d.matrix()[std::size_t(i)][std::size_t(j)];
            if (w == 0) continue;
            Tap t{j - d.startingOffset(), i, {}};
            for (int e = -255; e <= 255; ++e) {
                const int weighted = w * e;
                const int s =
                    d.userShifting() ? (weighted >> d.divisor()) : floorDiv(weighted, d.divisor());
                t.share[std::size_t(e + 255)] = std::int16_t(std::clamp(s, -1024, 1024));
            }
            taps.push_back(t);
        }
    }
    return taps;
}

inline int clampByte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// One weight's share of eight errors at once, equal to its table (clamped to +-1024, as
// the table is): usable when the weight times any error fits 16 bits and, when dividing, a
// multiply-high by a constant divides exactly; checked against the table for every error.
struct VectorShare {
    bool usable = false;
    bool shifting = false;
    std::int16_t weight = 0;
    int shift = 0;            // shifting: the right shift
    std::uint16_t magic = 0;  // dividing: floor(n / d) = mulhi(n, magic) >> post for n >= 0
    int post = 0;
    std::int16_t bias = 0;  // d - 1, so that floor(-n / d) = -floor((n + d - 1) / d)

    int at(int e) const {
        const int n = weight * e;
        if (shifting) return n >> shift;
        const int a = n < 0 ? -n + bias : n;
        const int q = int((std::uint32_t(a) * magic) >> 16) >> post;
        return n < 0 ? -q : q;
    }
    bool agrees(const std::array<std::int16_t, 511>& table) const {
        for (int e = -255; e <= 255; ++e) {
            if (std::clamp(at(e), -1024, 1024) != table[std::size_t(e + 255)]) return false;
        }
        return true;
    }
};

VectorShare vectorShare(const std::array<std::int16_t, 511>& table, int weight, int divisor,
                        bool shifting) {
    VectorShare v;
    if (weight < -128 || weight > 128) return v;  // weight x 255 must fit 16 bits
    v.weight = std::int16_t(weight);
    v.shifting = shifting;
    if (shifting) {
        v.shift = std::min(divisor, 15);  // a 16-bit value shifted 15 or more is its sign
        v.usable = v.agrees(table);
        return v;
    }
    if (divisor > 32767) return v;
    v.bias = std::int16_t(divisor - 1);
    for (int post = 0; post < 16; ++post) {
        const std::uint64_t m = ((std::uint64_t(1) << (16 + post)) + divisor - 1) / divisor;
        if (m > 0xFFFF) break;
        v.magic = std::uint16_t(m);
        v.post = post;
        if (v.agrees(table)) {
            v.usable = true;
            return v;
        }
    }
    return v;
}

// Error diffusion in two passes a row. Pass one walks the row's pixels in order, deciding
// each and passing its error to the pixels after it on the same row: only that is a serial
// chain. Pass two then works out the shares the row passes down, once for each weight, and
// adds them to the rows below. A pixel below receives its shares in the order the pixels
// above were visited, each addition clamped, exactly as when every pixel spreads its whole
// error at once; the rows below never feed the row above.
//
// Rows go in pairs where the kernel allows: the second row's chain follows the first's a
// block behind, once the first row's shares have reached the pixels it reads, and the two
// chains run interleaved in one loop, so each waits out the other's latency.
class TwoPassEngine {
public:
    TwoPassEngine(const IErrorDiffusion& d, int width, int threshold)
        : width_(width), threshold_(threshold), taps_(makeTaps(d)) {
        std::vector<int> weights;
        for (const auto& row : d.matrix()) {
            for (int w : row) {
                if (w != 0) weights.push_back(w);
            }
        }
        for (std::size_t i = 0; i < taps_.size(); ++i) {
            const Tap& t = taps_[i];
            if (t.dy == 0) {
                row0_.push_back(&t);
                row0Reach_ = std::max(row0Reach_, t.dx);
                continue;
            }
            pad_ = std::max(pad_, std::abs(t.dx));
            // Taps with the same weight share one table, and one row of shares.
            std::size_t k = 0;
            while (k < down_.size() && down_[k].table->share != t.share) ++k;
            if (k == down_.size()) {
                down_.push_back(
                    {&t, vectorShare(t.share, weights[i], d.divisor(), d.userShifting())});
            }
            if (std::size_t(t.dy) > lower_.size()) lower_.resize(std::size_t(t.dy));
            lower_[std::size_t(t.dy - 1)].push_back({t.dx, k});
        }
        // Pixels above are visited left to right: the share of the rightmost source (the
        // smallest dx) comes last.
        for (auto& row : lower_) {
            std::stable_sort(row.begin(), row.end(),
                             [](const Lower& a, const Lower& b) { return a.dx > b.dx; });
        }
        rowLength_ = std::size_t(width_ + 2 * pad_);
        for (Lane& lane : lanes_) {
            lane.errors.assign(rowLength_, 0);
            lane.shares.assign(down_.size() * rowLength_, 0);
        }
        // The row's own chain, for the usual one or two taps right of the pixel: the share
        // for every value a pixel can reach before it is clamped, with the clamp and the
        // decision folded in, so the chain is one load and one addition a pixel.
        carried_ = row0Reach_ <= 2;
        for (const Tap* t : row0_) {
            auto& table = t->dx == 1 ? next1_ : next2_;
            for (int v = kLow; v <= kHigh; ++v) {
                const int old = clampByte(v);
                table[std::size_t(v - kLow)] = t->share[std::size_t(old - decide(old) + 255)];
            }
        }
        if (!carried_) spill_.assign(std::size_t(width_ + row0Reach_), 0);
    }

    void run(std::uint8_t* data, int height, std::size_t stride) {
        auto rowAt = [&](int y) { return data + std::size_t(y) * stride; };
        int y = 0;
        while (y < height) {
            if (carried_ && !lower_.empty() && y + 1 < height) {
                pair(rowAt(y), rowAt(y + 1));
                // Below the pair: the first row's shares before the second's, row by row.
                for (int m = 1; m <= int(lower_.size()) && y + 1 + m < height; ++m) {
                    std::uint8_t* below = rowAt(y + 1 + m);
                    if (m < int(lower_.size()))
                        spread(below, lower_[std::size_t(m)], lanes_[0], 0, width_);
                    spread(below, lower_[std::size_t(m - 1)], lanes_[1], 0, width_);
                }
                y += 2;
                continue;
            }
            Lane& lane = lanes_[0];
            if (carried_) {
                Chain chain = start(rowAt(y), lane);
                runChain(chain, 0, width_);
            } else {
                chainGeneral(rowAt(y), lane);
            }
            if (y + 1 < height) {
                for (std::size_t k = 0; k < down_.size(); ++k) sharesFor(lane, k, 0, width_);
                for (std::size_t m = 0; m < lower_.size() && y + int(m) + 1 < height; ++m)
                    spread(rowAt(y + int(m) + 1), lower_[m], lane, 0, width_);
            }
            ++y;
        }
    }

private:
    // A pixel's value before clamping: at most one share (+-1024) away from a byte.
    static constexpr int kLow = -1024;
    static constexpr int kHigh = 255 + 1024;
    // The second row of a pair follows the first by about this many pixels.
    static constexpr int kBlock = 128;

    struct Down {
        const Tap* table;
        VectorShare vector;
    };
    struct Lower {
        int dx;
        std::size_t weight;  // which row of shares
    };
    // One row in flight: its errors and its shares, zero past both edges.
    struct Lane {
        std::vector<std::int16_t> errors;
        std::vector<std::int16_t> shares;  // a row per weight
    };
    // A row's chain: the row, its errors, the pixel not yet clamped and the next one before
    // this pixel's share.
    struct Chain {
        std::uint8_t* row;
        std::int16_t* err;
        int v;
        int nxt;
    };

    int decide(int old) const { return old >= threshold_ ? 255 : 0; }

    Chain start(std::uint8_t* row, Lane& lane) const {
        return {row, lane.errors.data() + pad_, row[0], width_ > 1 ? row[1] : 0};
    }

    // One pixel of pass one, the right neighbours' values carried in registers, so the chain
    // from one pixel to the next never waits for a store to reach memory.
    static inline void step(Chain& c, int x, int width, int threshold, const std::int16_t* n1,
                            const std::int16_t* n2) {
        const int incoming = x + 2 < width ? c.row[x + 2] : 0;  // nothing past the edge
        const int old = clampByte(c.v);
        const int now = old >= threshold ? 255 : 0;
        c.row[x] = std::uint8_t(now);
        c.err[x] = std::int16_t(old - now);
        const int following = c.nxt + n1[c.v];
        c.nxt = clampByte(incoming + n2[c.v]);
        c.v = following;
    }

    // Pixels [from, to) of one chain. What the loop reads is in locals: a byte store could
    // otherwise alias any member.
    void runChain(Chain& c, int from, int to) const {
        const std::int16_t* const n1 = next1_.data() - kLow;
        const std::int16_t* const n2 = next2_.data() - kLow;
        const int threshold = threshold_;
        const int width = width_;
        Chain local = c;
        for (int x = from; x < to; ++x) step(local, x, width, threshold, n1, n2);
        c = local;
    }

    // Two chains at once: a over [aFrom, aFrom + n), b over [bFrom, bFrom + n).
    void runChains(Chain& a, int aFrom, Chain& b, int bFrom, int n) const {
        const std::int16_t* const n1 = next1_.data() - kLow;
        const std::int16_t* const n2 = next2_.data() - kLow;
        const int threshold = threshold_;
        const int width = width_;
        Chain la = a, lb = b;
        for (int i = 0; i < n; ++i) {
            step(la, aFrom + i, width, threshold, n1, n2);
            step(lb, bFrom + i, width, threshold, n1, n2);
        }
        a = la;
        b = lb;
    }

    // A pair of rows: a, then b, whose pixels do not yet hold a's shares. b's chain reads
    // a pixel and the two after it, so it runs only where a's shares have all arrived.
    void pair(std::uint8_t* a, std::uint8_t* b) {
        Lane& la = lanes_[0];
        Lane& lb = lanes_[1];
        const std::vector<Lower>& toB = lower_[0];
        Chain ca = start(a, la);
        Chain cb{b, lb.errors.data() + pad_, 0, 0};
        int aDone = 0, bDone = 0, sharesDone = 0, spreadDone = 0;
        while (bDone < width_) {
            for (std::size_t k = 0; k < down_.size(); ++k) sharesFor(la, k, sharesDone, aDone);
            sharesDone = aDone;
            const int spreadTo = aDone == width_ ? width_ : std::max(spreadDone, aDone - pad_);
            spread(b, toB, la, spreadDone, spreadTo);
            spreadDone = spreadTo;
            const int bTo = spreadDone == width_ ? width_ : std::max(bDone, spreadDone - 2);
            if (bDone == 0 && bTo > 0) cb = start(b, lb);
            const int aTo = std::min(aDone + kBlock, width_);
            const int both = std::min(aTo - aDone, bTo - bDone);
            runChains(ca, aDone, cb, bDone, both);
            runChain(ca, aDone + both, aTo);
            runChain(cb, bDone + both, bTo);
            aDone = aTo;
            bDone = bTo;
        }
        for (std::size_t k = 0; k < down_.size(); ++k) sharesFor(lb, k, 0, width_);
    }

    // Pass one for any kernel: the row's own shares through a padded copy of the row.
    void chainGeneral(std::uint8_t* row, Lane& lane) {
        std::int16_t* const err = lane.errors.data() + pad_;
        std::copy(row, row + width_, spill_.begin());
        for (int x = 0; x < width_; ++x) {
            const int old = spill_[std::size_t(x)];
            const int now = decide(old);
            row[x] = std::uint8_t(now);
            err[x] = std::int16_t(old - now);
            const std::size_t e = std::size_t(old - now + 255);
            for (const Tap* t : row0_) {
                std::uint8_t& p = spill_[std::size_t(x + t->dx)];
                p = std::uint8_t(clampByte(p + t->share[e]));
            }
        }
    }

    std::int16_t* sharesOf(Lane& lane, std::size_t weight) const {
        return lane.shares.data() + weight * rowLength_ + std::size_t(pad_);
    }
    const std::int16_t* sharesOf(const Lane& lane, std::size_t weight) const {
        return lane.shares.data() + weight * rowLength_ + std::size_t(pad_);
    }

    // The shares of the row's pixels [from, to) for one weight.
    void sharesFor(Lane& lane, std::size_t k, int from, int to) const {
        const std::int16_t* err = lane.errors.data() + pad_;
        std::int16_t* out = sharesOf(lane, k);
        int x = from;
#if defined(__SSE2__)
        if (down_[k].vector.usable) x = sharesVector(err, out, down_[k].vector, from, to);
#endif
        const auto& table = down_[k].table->share;
        for (; x < to; ++x) out[x] = table[std::size_t(err[x] + 255)];
    }

    // Pass two into one row below, for its pixels [from, to): each takes the shares of the
    // pixels above in the order they were visited.
    void spread(std::uint8_t* below, const std::vector<Lower>& taps, const Lane& lane, int from,
                int to) const {
        int t = from;
#if defined(__SSE2__)
        t = spreadVector(below, taps, lane, from, to);
#endif
        for (; t < to; ++t) {
            int v = below[t];
            for (const Lower& l : taps) v = clampByte(v + sharesOf(lane, l.weight)[t - l.dx]);
            below[t] = std::uint8_t(v);
        }
    }

#if defined(__SSE2__)
    // Eight errors at a time; returns where the scalar loop goes on.
    static int sharesVector(const std::int16_t* err, std::int16_t* out, const VectorShare& s,
                            int from, int to) {
        const __m128i weight = _mm_set1_epi16(s.weight);
        const __m128i shift = _mm_cvtsi32_si128(s.shifting ? s.shift : s.post);
        const __m128i bias = _mm_set1_epi16(s.bias);
        const __m128i magic = _mm_set1_epi16(std::int16_t(s.magic));
        const __m128i low = _mm_set1_epi16(-1024);
        const __m128i high = _mm_set1_epi16(1024);
        int x = from;
        for (; x + 8 <= to; x += 8) {
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(err + x));
            const __m128i n = _mm_mullo_epi16(e, weight);
            __m128i q;
            if (s.shifting) {
                q = _mm_sra_epi16(n, shift);
            } else {
                const __m128i neg = _mm_srai_epi16(n, 15);
                __m128i a = _mm_sub_epi16(_mm_xor_si128(n, neg), neg);
                a = _mm_add_epi16(a, _mm_and_si128(neg, bias));
                q = _mm_srl_epi16(_mm_mulhi_epu16(a, magic), shift);
                q = _mm_sub_epi16(_mm_xor_si128(q, neg), neg);
            }
            q = _mm_min_epi16(_mm_max_epi16(q, low), high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), q);
        }
        return x;
    }

    // Sixteen pixels at a time; returns where the scalar loop goes on.
    int spreadVector(std::uint8_t* below, const std::vector<Lower>& taps, const Lane& lane,
                     int from, int to) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i white = _mm_set1_epi16(255);
        int t = from;
        for (; t + 16 <= to; t += 16) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + t));
            __m128i lo = _mm_unpacklo_epi8(px, zero);
            __m128i hi = _mm_unpackhi_epi8(px, zero);
            for (const Lower& l : taps) {
                const std::int16_t* s = sharesOf(lane, l.weight) + t - l.dx;
                const __m128i slo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                const __m128i shi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
                // Shares lie within +-1024, so the 16-bit sums never wrap.
                lo = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(lo, slo), zero), white);
                hi = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(hi, shi), zero), white);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(below + t), _mm_packus_epi16(lo, hi));
        }
        return t;
    }
#endif

    int width_;
    int threshold_;
    const std::vector<Tap> taps_;
    std::vector<const Tap*> row0_;
    int row0Reach_ = 0;
    bool carried_ = true;
    std::array<std::int16_t, kHigh - kLow + 1> next1_{};
    std::array<std::int16_t, kHigh - kLow + 1> next2_{};
    std::vector<Down> down_;                 // one per distinct weight below
    std::vector<std::vector<Lower>> lower_;  // by row below, 1 first
    int pad_ = 2;
    std::size_t rowLength_ = 0;
    std::array<Lane, 2> lanes_;  // a row, or the two rows of a pair
    std::vector<std::uint8_t> spill_;
};

}  // namespace

IErrorDiffusion IErrorDiffusion::fromDitherConfig(std::vector<std::vector<int>> matrix, int divisor,
                                                  bool userShifting) {
    if (matrix.empty()) throw DitherError("matrix must not be empty");
    IErrorDiffusion d;
    d.matrixHeight_ = int(matrix.size());
    d.matrixWidth_ = int(matrix[0].size());
    d.divisor_ = divisor;
    d.userShifting_ = userShifting;
    const auto& row0 = matrix[0];
    const auto first = std::find_if(row0.begin(), row0.end(), [](int w) { return w != 0; });
    if (first == row0.end()) throw DitherError("the first kernel row must hold a non-zero weight");
    d.startingOffset_ = int(first - row0.begin()) - 1;
    d.matrix_ = std::move(matrix);
    d.validate();
    return d;
}

void IErrorDiffusion::checkKernel(const std::vector<std::vector<int>>& matrix_, int matrixHeight_,
                                  int matrixWidth_, int startingOffset_, int divisor_,
                                  bool userShifting_) {
    using cfg::intInRange;
    intInRange(matrixHeight_, "matrixHeight", 1, kMaxRows);
    intInRange(matrixWidth_, "matrixWidth", 1, kMaxColumns);
    if (int(matrix_.size()) != matrixHeight_) {
        throw DitherError("\"matrixHeight\" is " + std::to_string(matrixHeight_) +
                          " but the matrix has " + std::to_string(matrix_.size()) + " rows");
    }
    for (const auto& row : matrix_) {
        if (int(row.size()) != matrixWidth_) {
            throw DitherError("every matrix row must hold \"matrixWidth\" (" +
                              std::to_string(matrixWidth_) + ") weights");
        }
        for (int w : row) intInRange(w, "matrix", -kMaxWeight, kMaxWeight);
    }
    // -1 puts the pixel just left of the kernel: row 0 then starts at the next pixel.
    intInRange(startingOffset_, "startingOffset", -1, matrixWidth_ - 1);
    // Weights at or left of the pixel on its own row would reach pixels already decided.
    for (int j = 0; j <= startingOffset_; ++j) {
        if (matrix_[0][std::size_t(j)] != 0) {
            throw DitherError("the first matrix row must be 0 up to the pixel's own column");
        }
    }
    if (userShifting_) {
        intInRange(divisor_, "divisor", 0, kMaxShift);
    } else {
        intInRange(divisor_, "divisor", 1, kMaxDivisor);
    }
}

std::vector<std::vector<int>> IErrorDiffusion::readMatrix(const qm::Json& j) {
    std::vector<std::vector<int>> matrix;
    for (const auto& row : cfg::requireIntRows(j, "matrix")) {
        if (matrix.size() >= std::size_t(kMaxRows) || row.size() > std::size_t(kMaxColumns)) {
            throw DitherError("the kernel is larger than " + std::to_string(kMaxRows) + " x " +
                              std::to_string(kMaxColumns));
        }
        std::vector<int> r;
        for (auto w : row) r.push_back(cfg::intInRange(w, "matrix", -kMaxWeight, kMaxWeight));
        matrix.push_back(std::move(r));
    }
    return matrix;
}

IErrorDiffusion IErrorDiffusion::fromJson(const qm::Json& j) {
    using cfg::intInRange;
    IErrorDiffusion d;
    d.matrix_ = readMatrix(j);
    d.divisor_ = intInRange(cfg::requireInt(j, "divisor"), "divisor", 0, kMaxDivisor);
    d.matrixHeight_ = intInRange(cfg::requireInt(j, "matrixHeight"), "matrixHeight", 1, kMaxRows);
    d.matrixWidth_ = intInRange(cfg::requireInt(j, "matrixWidth"), "matrixWidth", 1, kMaxColumns);
    d.startingOffset_ =
        intInRange(cfg::requireInt(j, "startingOffset"), "startingOffset", -1, kMaxColumns);
    d.userShifting_ = cfg::requireBool(j, "userShifting");
    if (d.matrix_.empty()) throw DitherError("matrix must not be empty");
    d.validate();
    return d;
}

qm::Json IErrorDiffusion::toJson() const {
    qm::Json j = qm::Json::object();
    qm::Json rows = qm::Json::array();
    for (const auto& row : matrix_) rows.push_back(row);
    j["matrix"] = std::move(rows);
    j["divisor"] = divisor_;
    j["matrixHeight"] = matrixHeight_;
    j["matrixWidth"] = matrixWidth_;
    j["startingOffset"] = startingOffset_;
    j["userShifting"] = userShifting_;
    return j;
}

void IErrorDiffusion::diffuseInPlace(std::uint8_t* data, int width, int height, std::size_t stride,
                                     int threshold) const {
    if (width <= 0 || height <= 0) return;
    TwoPassEngine(*this, width, threshold).run(data, height, stride);
}

QByteArray IErrorDiffusion::diffuseImage(const QByteArray& bytes, int width, int height,
                                         int threshold) const {
    if (width < 0 || height < 0 || bytes.size() < qsizetype(width) * qsizetype(height)) {
        throw DitherError("the pixel buffer holds fewer than width x height bytes");
    }
    QByteArray out = bytes.left(qsizetype(width) * height);
    out.detach();
    diffuseInPlace(reinterpret_cast<std::uint8_t*>(out.data()), width, height, std::size_t(width),
                   threshold);
    return out;
}

QCoro::Task<QByteArray> IErrorDiffusion::diffuseImageAsync(QByteArray bytes, int width, int height,
                                                           int threshold) const {
    auto work = [engine = *this, bytes, width, height, threshold] {
        return engine.diffuseImage(bytes, width, height, threshold);
    };
    auto task = runOnWorker(std::move(work));
    co_return co_await std::move(task);
}

}  // namespace rj::dithers
