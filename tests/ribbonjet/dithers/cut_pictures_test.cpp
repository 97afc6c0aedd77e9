// Pictures of every kind whose data ends early, cut to half, seven tenths and nine tenths of
// their bytes: each is refused in the same words by every entry that decodes a picture, never
// decoded with its missing part filled in. Whole pictures, and a JPEG or GIF that only lacks
// its end marker, decode as before.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/picture_entries.h"

using namespace rj::dithers;
using testing::HasSubstr;

namespace cut_pictures_test {

constexpr int kWidth = 320, kHeight = 240;

// Grey levels with detail everywhere, so every part of a compressed picture holds data.
QImage picture() {
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = uchar(((x * 255 / kWidth) + (seed >> 24) / 4) & 0xFF);
        }
    }
    return image;
}

QByteArray written(const QImage& image, const char* format, bool progressive = false) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return out;
}

// A GIF of the grey levels, its codes written plainly: a clear code every 250 pixels keeps
// them 9 bits wide.
QByteArray gifOf(const QImage& grey) {
    QByteArray out = "GIF89a";
    const auto le16 = [&](int v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    le16(grey.width());
    le16(grey.height());
    out += char(0xF7);  // a table of 256 colours
    out += char(0);
    out += char(0);
    for (int i = 0; i < 256; ++i) out += QByteArray(3, char(i));
    out += char(0x2C);
    le16(0);
    le16(0);
    le16(grey.width());
    le16(grey.height());
    out += char(0);
    out += char(8);
    std::vector<int> codes{256};
    int run = 0;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            if (run == 250) {
                codes.push_back(256);
                run = 0;
            }
            codes.push_back(grey.constScanLine(y)[x]);
            ++run;
        }
    }
    codes.push_back(257);
    QByteArray data;
    std::uint32_t bits = 0;
    int held = 0;
    for (const int code : codes) {
        bits |= std::uint32_t(code) << held;
        held += 9;
        for (; held >= 8; held -= 8, bits >>= 8) data += char(bits & 0xFF);
    }
    if (held > 0) data += char(bits & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        out += char(n);
        out += data.mid(at, n);
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

struct Kind {
    const char* name;
    QByteArray bytes;
};

std::vector<Kind> kinds() {
    const QImage grey = picture();
    std::vector<Kind> all = {
        {"JPEG", written(grey, "jpeg")},
        {"JPEG", written(grey, "jpeg", true)},  // progressive: every scan read before a row
        {"PNG", written(grey, "png")},
        {"GIF", gifOf(grey)},
        {"BMP", written(grey, "bmp")},
    };
    if (QImageReader::supportedImageFormats().contains("webp"))
        all.push_back({"WebP", written(grey, "webp")});
    return all;
}

// The decoded picture as grey, for comparing.
cv::Mat greyOf(const cv::Mat& m) {
    cv::Mat g;
    if (m.channels() == 1) return m;
    cv::cvtColor(m, g, m.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return g;
}

TEST(CutPicturesTest, EveryKindWhoseDataEndsEarlyIsRefusedInTheSameWords) {
    for (const Kind& kind : kinds()) {
        ASSERT_GT(kind.bytes.size(), 1000) << kind.name;
        for (const int tenths : {5, 7, 9}) {
            const QByteArray cut = kind.bytes.left(kind.bytes.size() * tenths / 10);
            for (const auto& [entry, run] : rj::dithers::test::pictureEntries()) {
                SCOPED_TRACE(std::string(kind.name) + " cut to " + std::to_string(tenths) +
                             " tenths, " + entry);
                try {
                    run(cut);
                    ADD_FAILURE() << "a cut picture was decoded";
                } catch (const PictureDecodeError& e) {
                    EXPECT_THAT(e.what(), HasSubstr("the " + std::string(kind.name) +
                                                    " picture's data ends early: "));
                }
            }
        }
    }
}

// Whole, each decodes to the picture written; a JPEG without its end marker and a GIF without
// its trailer hold every pixel and decode alike.
TEST(CutPicturesTest, WholePicturesAndMissingEndMarkersDecode) {
    const QImage grey = picture();
    const cv::Mat written(kHeight, kWidth, CV_8UC1, const_cast<uchar*>(grey.constBits()),
                          std::size_t(grey.bytesPerLine()));
    std::vector<Kind> all = kinds();
    all.push_back({"JPEG without its end marker", all[0].bytes});
    all.back().bytes.chop(2);
    all.push_back({"progressive JPEG without its end marker", all[1].bytes});
    all.back().bytes.chop(2);
    all.push_back({"GIF without its trailer", all[3].bytes});
    all.back().bytes.chop(1);
    for (const Kind& kind : all) {
        SCOPED_TRACE(kind.name);
        cv::Mat decoded;
        ASSERT_NO_THROW(decoded = greyOf(PictureCodec::decode(kind.bytes)));
        ASSERT_EQ(decoded.cols, kWidth);
        ASSERT_EQ(decoded.rows, kHeight);
        cv::Mat diff;
        cv::absdiff(decoded, written, diff);
        // JPEG is lossy; the others give every level back.
        const bool lossy = std::string(kind.name).find("JPEG") != std::string::npos ||
                           std::string(kind.name) == "WebP";
        EXPECT_LE(cv::mean(diff)[0], lossy ? 12.0 : 0.0);
        for (const auto& [entry, run] : rj::dithers::test::pictureEntries())
            EXPECT_NO_THROW(run(kind.bytes)) << entry;
    }
}

// A BMP too large, or holding another kind's data, says so, not that it declares no size.
TEST(CutPicturesTest, BmpHeadersSayWhatIsWrong) {
    const QByteArray small = written(picture(), "bmp");
    // The header's width (at 18), height (22) or compression (30) set to another value.
    const auto with = [&](std::vector<std::pair<int, std::uint32_t>> fields) {
        QByteArray b = small;
        for (const auto& [at, value] : fields)
            for (int i = 0; i < 4; ++i) b[at + i] = char((value >> (8 * i)) & 0xFF);
        return b;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        const char* words;
    } cases[] = {
        {"40000 x 40000", with({{18, 40000}, {22, 40000}}),
         "the picture is too large: 40000 x 40000 pixels"},
        {"320 x 2000000000", with({{22, 2'000'000'000u}}),
         "the picture is too large: 320 x 2000000000 pixels"},
        {"JPEG data", with({{30, 4}}), "the BMP picture holds JPEG data"},
        {"PNG data", with({{30, 5}}), "the BMP picture holds PNG data"},
    };
    for (const auto& c : cases) {
        for (const auto& [entry, run] : rj::dithers::test::pictureEntries()) {
            SCOPED_TRACE(std::string(c.what) + ", " + entry);
            try {
                run(c.bytes);
                ADD_FAILURE() << "decoded";
            } catch (const PictureDecodeError& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.words));
            }
        }
        try {
            PictureCodec::probe(c.bytes);
            ADD_FAILURE() << c.what << ": probed";
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.words)) << c.what;
        }
    }
}

}  // namespace cut_pictures_test
