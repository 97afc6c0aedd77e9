// BMP pictures of every bit depth and layout, written here byte by byte: whole ones decode to
// the pixels OpenCV's own reader finds in them; ones whose data ends early are refused in
// words by every entry that decodes a picture, small and large, however much is missing. A
// run-length picture that skips pixels gives them its colour 0, never what the memory held.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtEndian>
#include <cstdlib>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/picture_entries.h"

using namespace rj::dithers;
using testing::HasSubstr;

namespace cut_bmp_test {

enum class Layout { mono, nibble, byte, rgb555, bitfields565, bgr, bgrx, bitfields32, rle8, rle4 };

struct LayoutInfo {
    const char* name;
    int bits;
    quint32 compression;
};

LayoutInfo infoOf(Layout l) {
    switch (l) {
        case Layout::mono:
            return {"1-bit", 1, 0};
        case Layout::nibble:
            return {"4-bit", 4, 0};
        case Layout::byte:
            return {"8-bit", 8, 0};
        case Layout::rgb555:
            return {"16-bit 555", 16, 0};
        case Layout::bitfields565:
            return {"16-bit bit fields 565", 16, 3};
        case Layout::bgr:
            return {"24-bit", 24, 0};
        case Layout::bgrx:
            return {"32-bit", 32, 0};
        case Layout::bitfields32:
            return {"32-bit bit fields", 32, 3};
        case Layout::rle8:
            return {"8-bit runs", 8, 1};
        case Layout::rle4:
            return {"4-bit runs", 4, 2};
    }
    return {};
}

const Layout kLayouts[] = {Layout::mono,         Layout::nibble, Layout::byte, Layout::rgb555,
                           Layout::bitfields565, Layout::bgr,    Layout::bgrx, Layout::bitfields32,
                           Layout::rle8,         Layout::rle4};

// A picture of ramps and noise, so a row out of place shows.
cv::Mat picture(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    cv::RNG rng(w * 31 + h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar((x * 7 + y) & 255), uchar((y * 5) & 255),
                                              uchar(rng.uniform(0, 256)));
        }
    }
    return m;
}

void put16(QByteArray& b, qsizetype at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

int greyOf(const cv::Vec3b& p) {
    return (p[0] + p[1] + p[2]) / 3;
}

// The palette index of a pixel in a picture of `bits` with a grey palette of 2^bits steps.
int indexOf(const cv::Vec3b& p, int bits) {
    return greyOf(p) >> (8 - bits);
}

// The file: headers, palette (grey steps for 8 bits and fewer, with colour 0 as given), masks
// for bit fields, then rows bottom up, or the runs.
QByteArray bmpOf(const cv::Mat& m, Layout layout, int colourZero = 0) {
    const LayoutInfo info = infoOf(layout);
    const int w = m.cols, h = m.rows;
    QByteArray palette;
    if (info.bits <= 8) {
        const int n = 1 << info.bits;
        for (int i = 0; i < n; ++i) {
            const int v = i == 0 ? colourZero : i * 255 / (n - 1);
            palette += char(v);
            palette += char(v);
            palette += char(v);
            palette += char(0);
        }
    }
    QByteArray masks;
    if (layout == Layout::bitfields565) {
        masks.resize(12);
        put32(masks, 0, 0xF800);
        put32(masks, 4, 0x07E0);
        put32(masks, 8, 0x001F);
    } else if (layout == Layout::bitfields32) {
        masks.resize(12);
        put32(masks, 0, 0x00FF0000);
        put32(masks, 4, 0x0000FF00);
        put32(masks, 8, 0x000000FF);
    }
    QByteArray data;
    if (layout == Layout::rle8 || layout == Layout::rle4) {
        const bool four = layout == Layout::rle4;
        for (int y = h - 1; y >= 0; --y) {
            int x = 0;
            while (x < w) {
                const int index = indexOf(m.at<cv::Vec3b>(y, x), info.bits);
                int run = 1;
                while (x + run < w && run < 255 &&
                       indexOf(m.at<cv::Vec3b>(y, x + run), info.bits) == index)
                    ++run;
                data += char(run);
                data += char(four ? (index << 4 | index) : index);
                x += run;
            }
            data += QByteArray("\x00\x00", 2);  // end of line
        }
        data += QByteArray("\x00\x01", 2);  // end of picture
    } else {
        const int stride = (w * info.bits + 31) / 32 * 4;
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(stride, '\0');
            auto* r = reinterpret_cast<uchar*>(row.data());
            for (int x = 0; x < w; ++x) {
                const cv::Vec3b p = m.at<cv::Vec3b>(y, x);
                switch (layout) {
                    case Layout::mono:
                    case Layout::nibble:
                        r[x * info.bits / 8] |=
                            uchar(indexOf(p, info.bits) << (8 - info.bits - (x * info.bits) % 8));
                        break;
                    case Layout::byte:
                        r[x] = uchar(indexOf(p, 8));
                        break;
                    case Layout::rgb555: {
                        const int v = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3;
                        qToLittleEndian(quint16(v), r + 2 * x);
                        break;
                    }
                    case Layout::bitfields565: {
                        const int v = (p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3;
                        qToLittleEndian(quint16(v), r + 2 * x);
                        break;
                    }
                    case Layout::bgr:
                        std::memcpy(r + 3 * x, &p[0], 3);
                        break;
                    default:  // 32 bits
                        std::memcpy(r + 4 * x, &p[0], 3);
                        r[4 * x + 3] = 0;
                        break;
                }
            }
            data += row;
        }
    }
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    const quint32 offset = quint32(54 + masks.size() + palette.size());
    put32(header, 2, quint32(offset + data.size()));
    put32(header, 10, offset);
    put32(header, 14, 40);
    put32(header, 18, quint32(w));
    put32(header, 22, quint32(h));
    put16(header, 26, 1);
    put16(header, 28, quint16(info.bits));
    put32(header, 30, info.compression);
    put32(header, 34, quint32(data.size()));
    return header + masks + palette + data;
}

cv::Mat grey(const cv::Mat& m) {
    cv::Mat g;
    if (m.channels() == 1) return m;
    cv::cvtColor(m, g, m.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return g;
}

cv::Mat cvDecode(const QByteArray& b) {
    return cv::imdecode(cv::Mat(1, int(b.size()), CV_8UC1, const_cast<char*>(b.data())),
                        cv::IMREAD_UNCHANGED);
}

// Every entry that decodes a picture: as stored, for print, for showing, and the dither.
struct Size {
    int w, h;
};
const Size kSizes[] = {{10, 10}, {41, 40}, {701, 503}};

TEST(CutBmpTest, WholePicturesDecodeAsTheirPeerReadsThem) {
    for (const Size s : kSizes) {
        const cv::Mat m = picture(s.w, s.h);
        for (const Layout l : kLayouts) {
            SCOPED_TRACE(std::string(infoOf(l).name) + " " + std::to_string(s.w) + " x " +
                         std::to_string(s.h));
            const QByteArray bmp = bmpOf(m, l);
            const cv::Mat ours = grey(PictureCodec::decode(bmp));
            const cv::Mat peer = grey(cvDecode(bmp));
            ASSERT_FALSE(peer.empty()) << "the peer cannot read the picture";
            ASSERT_EQ(ours.size(), peer.size());
            cv::Mat diff;
            cv::absdiff(ours, peer, diff);
            double worst = 0;
            cv::minMaxLoc(diff, nullptr, &worst);
            // Five bits a channel widen to eight with their top bits repeated here, with
            // zeros in the peer: within 7 either way.
            EXPECT_LE(worst, infoOf(l).bits == 16 ? 7 : 0);
        }
    }
}

// The cuts of a picture: a byte, 12 bytes (a 10 x 10 32-bit picture's last three pixels), half
// of its pixel data, nine tenths, and all of it.
std::vector<std::pair<std::string, qsizetype>> cutsOf(const QByteArray& bmp, Layout l) {
    const qsizetype start = qFromLittleEndian<quint32>(bmp.constData() + 10);
    const qsizetype data = bmp.size() - start;
    std::vector<std::pair<std::string, qsizetype>> cuts = {
        {"half", data / 2}, {"nine tenths", data * 9 / 10}, {"all the pixels", data}};
    // Runs end in the last line's end and the picture's end, which adds nothing: a cut of 3
    // bytes is the first that leaves a line unfinished.
    if (l == Layout::rle8 || l == Layout::rle4) {
        cuts.push_back({"3 bytes", 3});
    } else {
        cuts.push_back({"1 byte", 1});
        cuts.push_back({"12 bytes", 12});
    }
    return cuts;
}

TEST(CutBmpTest, DataEndingEarlyIsRefusedInWordsEverywhere) {
    for (const Size s : kSizes) {
        const cv::Mat m = picture(s.w, s.h);
        for (const Layout l : kLayouts) {
            const QByteArray whole = bmpOf(m, l);
            for (const auto& [name, cut] : cutsOf(whole, l)) {
                SCOPED_TRACE(std::string(infoOf(l).name) + " " + std::to_string(s.w) + " x " +
                             std::to_string(s.h) + ", " + name + " missing");
                const QByteArray bytes = whole.left(whole.size() - cut);
                for (const auto& [entry, run] : rj::dithers::test::pictureEntries()) {
                    SCOPED_TRACE(entry);
                    try {
                        run(bytes);
                        ADD_FAILURE() << "a cut picture was decoded";
                    } catch (const PictureDecodeError& e) {
                        EXPECT_THAT(e.what(), HasSubstr("data ends early")) << e.what();
                    }
                }
            }
        }
    }
}

// The picture of the report: 10 x 10, 32 bits, bit fields, its data 12 bytes short. And the
// same cut picture decoded again and again, after the memory held a secret: never accepted.
TEST(CutBmpTest, TheShortBitFieldsPictureIsRefusedEveryTime) {
    const QByteArray whole = bmpOf(picture(10, 10), Layout::bitfields32);
    const QByteArray cut = whole.left(whole.size() - 12);
    for (int i = 0; i < 20; ++i) {
        {
            auto secret = std::make_unique<std::string>(4096, 'x');
            for (std::size_t k = 0; k + 12 < secret->size(); k += 13)
                secret->replace(k, 12, "token=SECRET");
        }
        try {
            PictureCodec::decode(cut);
            FAIL() << "decoded";
        } catch (const PictureDecodeError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the BMP picture's data ends early: it holds 388 of the 400 bytes of its "
                      "pixels");
        }
    }
}

// Runs that jump over pixels, end lines early and end the picture early: the skipped pixels
// are colour 0 of the picture, whatever the memory held before, each time alike.
TEST(CutBmpTest, PixelsRunsSkipAreColourZero) {
    for (const bool four : {false, true}) {
        SCOPED_TRACE(four ? "4-bit runs" : "8-bit runs");
        const int w = 64, h = 48;
        const int bits = four ? 4 : 8;
        // Row 0 (the bottom): 10 pixels of the brightest index, then end of line. From row 1:
        // a jump 5 right and 2 up the picture, 3 pixels on row 3, then the picture's end.
        const int top = (1 << bits) - 1;
        const char bright = char(four ? (top << 4 | top) : top);
        QByteArray runs;
        runs += char(10);
        runs += bright;
        runs += QByteArray("\x00\x00", 2);
        runs += QByteArray("\x00\x02\x05\x02", 4);
        runs += char(3);
        runs += bright;
        runs += QByteArray("\x00\x01", 2);
        QByteArray bmp = bmpOf(cv::Mat(h, w, CV_8UC3, cv::Scalar::all(0)),
                               four ? Layout::rle4 : Layout::rle8, 77);
        const qsizetype start = qFromLittleEndian<quint32>(bmp.constData() + 10);
        bmp = bmp.left(start) + runs;
        put32(bmp, 2, quint32(bmp.size()));
        put32(bmp, 34, quint32(runs.size()));
        cv::Mat first;
        for (int i = 0; i < 5; ++i) {
            {
                // The memory a decoding may get next, full of something else.
                std::vector<std::unique_ptr<std::vector<uchar>>> junk;
                for (int k = 0; k < 16; ++k)
                    junk.push_back(std::make_unique<std::vector<uchar>>(std::size_t(w * h), 0x5A));
            }
            const cv::Mat g = grey(PictureCodec::decode(bmp));
            ASSERT_EQ(g.size(), cv::Size(w, h));
            if (i == 0) first = g.clone();
            EXPECT_EQ(cv::countNonZero(g != first), 0) << "decodings differ";
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Rows come bottom up: the file's row 0 is the picture's last.
                    const bool drawn =
                        (y == h - 1 && x < 10) || (y == h - 1 - 3 && x >= 5 && x < 8);
                    ASSERT_EQ(int(g.at<uchar>(y, x)), drawn ? 255 : 77) << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace cut_bmp_test
