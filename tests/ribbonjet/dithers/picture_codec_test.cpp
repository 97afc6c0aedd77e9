// The picture codec against OpenCV's own codecs, which the print path used before: the same
// pixels from the same bytes, and bytes they read back as written.

#include "ribbonjet/dithers/codec/picture_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ribbonjet/dithers/codec/cv_image_utils.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/edge_filters.h"
#include "ribbonjet/dithers/filters/pattern_filters.h"
#include "ribbonjet/dithers/image_preparation.h"
#include "support/layout_pictures.h"
#include "support/svg_gzip.h"

using namespace rj::dithers;
using qm::test::pictures::jpegDeclaring;
using qm::test::pictures::pngDeclaring;
using qm::test::pictures::rle8Bmp;
using qm::test::pictures::tinyGif;
using testing::HasSubstr;

namespace {

QByteArray cvEncode(const cv::Mat& m, const char* ext) {
    std::vector<uchar> buf;
    cv::imencode(ext, m, buf);
    return QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
}

cv::Mat cvDecode(const QByteArray& b, int flags = cv::IMREAD_UNCHANGED) {
    return cv::imdecode(cv::Mat(1, int(b.size()), CV_8UC1, const_cast<char*>(b.data())), flags);
}

QByteArray qtEncode(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return out;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return cv::countNonZero(diff.reshape(1)) == 0;
}

std::string describe(const cv::Mat& m) {
    return std::to_string(m.cols) + "x" + std::to_string(m.rows) + " type " +
           std::to_string(m.type());
}

// A picture with everything a decoder can get wrong: smooth ramps, hard edges, noise, and an
// odd width so rows are not 4-byte aligned.
cv::Mat testPicture(int type) {
    const int rows = 37, cols = 53;
    cv::Mat m(rows, cols, type);
    cv::RNG rng(11);
    rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : 256);
    const double top = CV_MAT_DEPTH(type) == CV_16U ? 65535 : 255;
    cv::rectangle(m, cv::Rect(5, 5, 20, 12), cv::Scalar::all(top), -1);
    cv::rectangle(m, cv::Rect(30, 20, 15, 10), cv::Scalar::all(0), -1);
    return m;
}

// What the print path made of bytes before: OpenCV's decode, then grey with transparent
// pixels white.
cv::Mat oldGray(const QByteArray& bytes) {
    cv::Mat m = cvDecode(bytes);
    cv::Mat g;
    if (m.channels() == 4) {
        m = MatExt::ensure8UC4(m);
        MatExt::compositeAlphaOnWhite(m);
        cv::cvtColor(m, g, cv::COLOR_BGRA2GRAY);
        return g;
    }
    if (m.channels() == 1) return m;
    cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
    return g;
}

TEST(PictureCodecTest, DecodesAsOpenCvDid) {
    cv::Mat bgra = testPicture(CV_8UC4);
    bgra(cv::Rect(0, 0, 10, 37)).setTo(cv::Scalar(9, 9, 9, 0));  // transparent strip
    const cv::Mat grey = testPicture(CV_8UC1);
    const cv::Mat bgr = testPicture(CV_8UC3);
    QImage indexed(53, 37, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 200, 30), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(7, 8, 9)});
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 53; ++x) indexed.setPixel(x, y, uint((x * 7 + y * 3) % 4));
    QImage mono(53, 37, QImage::Format_Mono);
    mono.fill(0);
    for (int y = 0; y < 37; y += 2) mono.setPixel(y, y, 1);

    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"grey PNG", cvEncode(grey, ".png")},
        {"grey 16-bit PNG", cvEncode(testPicture(CV_16UC1), ".png")},
        {"colour PNG", cvEncode(bgr, ".png")},
        {"colour PNG with alpha", cvEncode(bgra, ".png")},
        {"colour 16-bit PNG with alpha", cvEncode(testPicture(CV_16UC4), ".png")},
        {"palette PNG", qtEncode(indexed, "png")},
        {"1-bit PNG", qtEncode(mono, "png")},
        {"grey JPEG", cvEncode(grey, ".jpg")},
        {"colour JPEG", cvEncode(bgr, ".jpg")},
        {"colour BMP", cvEncode(bgr, ".bmp")},
        {"grey BMP", cvEncode(grey, ".bmp")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat want = cvDecode(c.bytes);
        ASSERT_FALSE(want.empty());
        const cv::Mat got = PictureCodec::decode(c.bytes);
        EXPECT_TRUE(same(got, want)) << describe(got) << " against " << describe(want);
        const cv::Mat gray = CvImageUtils::decodeGray(c.bytes);
        EXPECT_TRUE(same(gray, oldGray(c.bytes))) << describe(gray);
    }
}

TEST(PictureCodecTest, GifAndSvgAreRead) {
    QImage gif(20, 10, QImage::Format_Indexed8);
    gif.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    gif.fill(0);
    for (int x = 10; x < 20; ++x)
        for (int y = 0; y < 10; ++y) gif.setPixel(x, y, 1);
    const QByteArray gifBytes = qtEncode(gif, "gif");
    if (QImageReader::supportedImageFormats().contains("gif") && !gifBytes.isEmpty()) {
        const cv::Mat m = PictureCodec::decode(gifBytes);
        ASSERT_EQ(m.type(), CV_8UC3);
        EXPECT_EQ(m.at<cv::Vec3b>(5, 2), cv::Vec3b(0, 0, 255));
        EXPECT_EQ(m.at<cv::Vec3b>(5, 15), cv::Vec3b(255, 0, 0));
    }

    const QByteArray svg =
        "<?xml version='1.0'?>\n<!-- a drawing -->\n<svg xmlns='http://www.w3.org/2000/svg' "
        "width='40' height='20'><rect x='0' y='0' width='20' height='20' fill='#000'/></svg>";
    const auto header = PictureCodec::probe(svg);
    EXPECT_EQ(header.format, "svg");
    EXPECT_EQ(header.size, QSize(40, 20));
    const cv::Mat drawn = PictureCodec::decode(svg);
    ASSERT_EQ(drawn.type(), CV_8UC4);
    EXPECT_EQ(drawn.at<cv::Vec4b>(10, 5), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(drawn.at<cv::Vec4b>(10, 35)[3], 0);  // nothing drawn: transparent
    const cv::Mat gray = CvImageUtils::decodeGray(svg);
    EXPECT_EQ(gray.at<uchar>(10, 5), 0);
    EXPECT_EQ(gray.at<uchar>(10, 35), 255);  // transparent made white
}

// Bytes of a kind the program does not take are refused by name, before any decoder sees
// them.
TEST(PictureCodecTest, UnacceptedFormatsAreRefusedClearly) {
    struct Case {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {QByteArray("II*\0\x08\0\0\0", 8), "TIFF is not an accepted picture format"},
        {QByteArray("MM\0*\0\0\0\x08", 8), "TIFF is not an accepted picture format"},
        {QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0",
                    16),
         "HEIF or AVIF is not an accepted"},
        {"%PDF-1.7\n%\xE2\xE3\n", "PDF is not an accepted picture format"},
        {"P5\n2 2\n255\n\0\0\0\0",
         "not an accepted picture format (PNG, JPEG, BMP, GIF, WebP or SVG)"},
        {"<html><body>no</body></html>", "not an accepted picture format"},
        {"not an image", "not an accepted picture format"},
        {"", "the picture is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.left(12).toStdString());
        for (auto* step : {+[](const QByteArray& b) { PictureCodec::probe(b); },
                           +[](const QByteArray& b) { PictureCodec::decode(b); },
                           +[](const QByteArray& b) { CvImageUtils::decodeGray(b); }}) {
            try {
                step(c.bytes);
                ADD_FAILURE() << "accepted";
            } catch (const PictureDecodeError& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.message));
            }
        }
        EXPECT_TRUE(CvImageUtils::decodeImage(c.bytes).empty());
    }
    // A damaged picture of an accepted kind names its format.
    const QByteArray png = cvEncode(testPicture(CV_8UC1), ".png");
    try {
        PictureCodec::decode(png.left(60));
        ADD_FAILURE() << "a truncated PNG decoded";
    } catch (const PictureDecodeError& e) {
        EXPECT_THAT(e.what(), HasSubstr("the PNG picture's data ends early"));
    }
    if (!QImageReader::supportedImageFormats().contains("webp")) {
        try {
            PictureCodec::decode(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16));
            ADD_FAILURE();
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr("WebP pictures cannot be opened on this computer"));
        }
    }
}

// PNG's chunk checksum (CRC-32, reflected, polynomial 0xEDB88320).
quint32 crc32(const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void putBe32(QByteArray& b, qsizetype at, quint32 v) {
    qToBigEndian(v, b.data() + at);
}

// A PNG whose header declares the given size, with valid checksums and one small IDAT.
QByteArray hostilePng(quint32 w, quint32 h) {
    QByteArray png = cvEncode(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)), ".png");
    // IHDR's data starts at 16: width, height; its CRC covers type and data (17 bytes).
    putBe32(png, 16, w);
    putBe32(png, 20, h);
    putBe32(png, 29, crc32(png.mid(12, 17)));
    return png;
}

// A baseline JPEG whose frame header declares the given size.
QByteArray hostileJpeg(quint16 w, quint16 h) {
    QByteArray jpg = cvEncode(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)), ".jpg");
    const qsizetype sof = jpg.indexOf("\xFF\xC0");
    qToBigEndian(h, jpg.data() + sof + 5);
    qToBigEndian(w, jpg.data() + sof + 7);
    return jpg;
}

QByteArray hostileBmp(qint32 w, qint32 h) {
    QByteArray bmp = cvEncode(cv::Mat(2, 2, CV_8UC3, cv::Scalar(0)), ".bmp");
    qToLittleEndian(w, bmp.data() + 18);
    qToLittleEndian(h, bmp.data() + 22);
    return bmp;
}

QByteArray hostileGif(quint16 w, quint16 h) {
    QImage one(2, 2, QImage::Format_Indexed8);
    one.setColorTable({qRgb(0, 0, 0)});
    one.fill(0);
    QByteArray gif = qtEncode(one, "gif");
    if (gif.isEmpty()) return gif;
    qToLittleEndian(w, gif.data() + 6);  // the logical screen
    qToLittleEndian(h, gif.data() + 8);
    return gif;
}

// A header that declares a picture far beyond the limit is refused from the header alone,
// with the declared size in the refusal: no decoder is asked for pixels.
TEST(PictureCodecTest, HostileHeadersAreRefusedBeforeAllocation) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* size;
    } cases[] = {
        {"PNG", hostilePng(100000, 100000), "100000 x 100000"},
        {"PNG, wide", hostilePng(900000, 100), "900000 x 100"},
        {"JPEG", hostileJpeg(65000, 65000), "65000 x 65000"},
        {"BMP", hostileBmp(16000, 16000), "16000 x 16000"},
        {"BMP beyond the reader's own bound", hostileBmp(100000, 100000), nullptr},
        {"GIF", hostileGif(65535, 65535), "65535 x 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.isEmpty()) continue;  // no GIF writer here
        for (auto* step : {+[](const QByteArray& b) { PictureCodec::probe(b); },
                           +[](const QByteArray& b) { PictureCodec::decode(b); },
                           +[](const QByteArray& b) {
                               StandardDither().ditherImageBytes(b, QSizeF(10, 10), 8);
                           }}) {
            try {
                step(c.bytes);
                ADD_FAILURE() << "accepted";
            } catch (const PictureDecodeError& e) {
                if (c.size) {
                    EXPECT_THAT(e.what(), HasSubstr(std::string("too large: ") + c.size));
                }
            }
        }
    }
    // Just within the limit (256 MB at 4 bytes a pixel) the header passes.
    EXPECT_EQ(PictureCodec::probe(hostilePng(8192, 8192)).size, QSize(8192, 8192));
    EXPECT_THROW(PictureCodec::probe(hostilePng(8192, 8193)), PictureDecodeError);
}

// 8000 x 8000 decodes within the limit (256 MB at 4 bytes a pixel), but its preparation took
// over twice that: every entry that prepares or dithers a picture refuses it from its header.
TEST(PictureCodecTest, PreparationStaysWithinTheLimit) {
    const QByteArray big = hostilePng(8000, 8000);
    EXPECT_EQ(PictureCodec::probe(big).size, QSize(8000, 8000));
    const std::string refusal = "too large to prepare for print: 8000 x 8000";
    for (auto* step :
         {+[](const QByteArray& b) { PictureCodec::checkPreparationLimit(b); },
          +[](const QByteArray& b) { StandardDither().ditherImageBytes(b, QSizeF(100, 150), 8); },
          +[](const QByteArray& b) {  // works at the picture's own size
              SketchFilter().ditherImageBytes(b, QSizeF(100, 150), 8);
          },
          +[](const QByteArray& b) { TattooFilter().ditherImageBytes(b, QSizeF(100, 150), 8); }}) {
        try {
            step(big);
            ADD_FAILURE() << "accepted";
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr(refusal));
        }
    }
    // Turning picture bytes gives them back unchanged when they cannot be prepared.
    EXPECT_EQ(Uint8listImageExt::rotateImageData({big, 30}), big);
    // 10 bytes a pixel: 5181 x 5181 is the largest square that passes.
    EXPECT_TRUE(PictureCodec::fitsPreparationLimit(QSize(5181, 5181)));
    EXPECT_FALSE(PictureCodec::fitsPreparationLimit(QSize(5182, 5182)));
    EXPECT_FALSE(PictureCodec::fitsPreparationLimit(QSize(0, 10)));
}

// The limit counts what a decoding really holds for the picture's depth and layout, not 4 bytes
// a pixel: 16-bit, palette, run-length, YCbCr and GIF pictures of 8000 x 8000, a few hundred
// bytes each, took 390 MB to 1 GB decoded as stored. Each is refused from its header.
TEST(PictureCodecTest, DecodingCountsWhatTheLayoutReallyHolds) {
    const QImage rgba16 = qm::test::pictures::rgba16Picture();
    const QImage palette = qm::test::pictures::palettePicture();
    const QImage colour = qm::test::pictures::colourPicture();
    const auto cases = qm::test::pictures::layoutsOf8000();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 4096);
        // The header alone is within the 4 bytes a pixel of the size check.
        EXPECT_EQ(PictureCodec::probe(c.bytes).size, QSize(8000, 8000));
        try {
            PictureCodec::decode(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr("too large: 8000 x 8000"));
        }
        // The same count where a picture is decoded to be shown.
        try {
            PictureCodec::decodeImage(c.bytes);
            ADD_FAILURE() << "decoded to be shown";
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr("too large: 8000 x 8000"));
        }
    }
    // For print a 16-bit RGBA picture of 5000 x 5000 is read at 8 bits a channel, so it passes
    // as an 8-bit one of that size does (hostile_pictures_test prints one).
    EXPECT_TRUE(PictureCodec::fitsPreparationLimit(QSize(5000, 5000)));
    EXPECT_EQ(PictureCodec::checkPreparationLimit(pngDeclaring(rgba16, 5000, 5000)),
              QSize(5000, 5000));
    // Small pictures of every layout still decode, at their size and in their depth.
    EXPECT_EQ(PictureCodec::decode(pngDeclaring(rgba16, 2, 2)).type(), CV_16UC4);
    EXPECT_EQ(PictureCodec::decode(qtEncode(palette, "png")).size(), cv::Size(2, 2));
    EXPECT_EQ(PictureCodec::decode(rle8Bmp(64, 64)).size(), cv::Size(64, 64));
    EXPECT_EQ(PictureCodec::decode(tinyGif(64, 64)).size(), cv::Size(64, 64));
    EXPECT_EQ(PictureCodec::decode(qtEncode(colour, "jpeg")).type(), CV_8UC3);
    EXPECT_EQ(PictureCodec::decodeImage(pngDeclaring(rgba16, 2, 2)).size(), QSize(2, 2));
    EXPECT_EQ(PictureCodec::decodeImage(rle8Bmp(64, 64)).size(), QSize(64, 64));
    EXPECT_EQ(PictureCodec::decodeImage(tinyGif(64, 64)).size(), QSize(64, 64));
}

// Pictures kept smaller than they are come scaled into their box, aspect kept; the layouts
// beyond the limit are refused as for the whole picture.
TEST(PictureCodecTest, PicturesForABoxComeScaledIntoIt) {
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(qRgb(10, 200, 30));
    const QByteArray png = qtEncode(wide, "png");
    const struct {
        QSize box;
        QSize expected;
    } cases[] = {
        {QSize(100, 100), QSize(100, 25)},
        {QSize(1000, 20), QSize(80, 20)},
        {QSize(1000, 1000), QSize(400, 100)},  // never enlarged
        {QSize(), QSize(400, 100)},            // no box: whole
    };
    for (const auto& c : cases) {
        const QImage image = PictureCodec::decodeImageWithin(png, c.box);
        EXPECT_EQ(image.size(), c.expected) << c.box.width() << " x " << c.box.height();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(10, 200, 30));
    }
    // A photo beyond the limit as stored is read at the eighth of it that covers the box, as
    // its decoder scales while it reads; the other layouts are refused.
    for (const auto& c : qm::test::pictures::layoutsOf8000()) {
        if (std::string(c.name) == "YCbCr JPEG") {
            EXPECT_EQ(PictureCodec::decodeImageWithin(c.bytes, QSize(3000, 3000)).size(),
                      QSize(3000, 3000));
            EXPECT_EQ(PictureCodec::decodeImageWithin(c.bytes, QSize(100, 50)).size(),
                      QSize(50, 50));
            continue;
        }
        EXPECT_THROW(PictureCodec::decodeImageWithin(c.bytes, QSize(100, 100)), PictureDecodeError)
            << c.name;
    }
    const QByteArray photo = jpegDeclaring(qm::test::pictures::colourPicture(), 8000, 6000);
    EXPECT_THROW(PictureCodec::decodeImage(photo), PictureDecodeError);
    EXPECT_EQ(PictureCodec::decodeImageWithin(photo, QSize(3000, 3000)).size(), QSize(3000, 2250));
}

// Decodings on several threads share one room: pictures counted at 199 MB each never run
// more than two at a time, and every one of them ends.
TEST(PictureCodecTest, LargeDecodingsShareOneRoom) {
    // Palette pictures of 4700 x 4700 are counted at 9 bytes a pixel: 199 MB each.
    QImage big(4700, 4700, QImage::Format_Indexed8);
    big.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    big.fill(1);
    const QByteArray bytes = qtEncode(big, "png");
    big = QImage();
    ASSERT_LT(bytes.size(), 256 * 1024);
    std::vector<std::thread> threads;
    std::atomic<int> decoded{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            if (PictureCodec::decodeImage(bytes).size() == QSize(4700, 4700)) ++decoded;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(decoded.load(), 6);
    EXPECT_LE(PictureCodec::decodingBytesPeak(), PictureCodec::kConcurrentDecodingBytes);
}

// A phone's 48 to 50 megapixel photo is beyond what preparing it at its own size may take, but
// the JPEG decoder scales while it reads: it is decoded at the largest eighth that fits, aspect
// kept, by every entry that prepares or dithers it, never refused.
TEST(PictureCodecTest, LargeJpegIsDecodedScaledDownForPrint) {
    // 6400 x 4200, the left half black and the right half white.
    QImage photo(6400, 4200, QImage::Format_Grayscale8);
    photo.fill(255);
    for (int y = 0; y < photo.height(); ++y) std::memset(photo.scanLine(y), 0, 3200);
    const QByteArray jpg = qtEncode(photo, "jpeg");
    photo = QImage();
    EXPECT_FALSE(PictureCodec::fitsPreparationLimit(QSize(6400, 4200)));
    EXPECT_EQ(PictureCodec::probe(jpg).size, QSize(6400, 4200));
    EXPECT_EQ(PictureCodec::checkPreparationLimit(jpg), QSize(5600, 3675));  // seven eighths
    {
        const cv::Mat gray = PictureCodec::decode(jpg, PictureCodec::DecodeFor::print);
        ASSERT_EQ(gray.size(), cv::Size(5600, 3675));
        EXPECT_LT(gray.at<uchar>(1800, 100), 16);
        EXPECT_GT(gray.at<uchar>(1800, 5500), 240);
    }
    EXPECT_EQ(CvImageUtils::decodeGrayForPrint(jpg).size(), cv::Size(5600, 3675));

    // Dithered for a 64 x 42 mm label at 8 dots a millimetre: the left half printed.
    for (const DitherAlg* alg :
         std::initializer_list<const DitherAlg*>{new StandardDither(), new SketchFilter()}) {
        const std::unique_ptr<const DitherAlg> owned(alg);
        const cv::Mat out = alg->ditherImageBytes(jpg, QSizeF(64, 42), 8).mat();
        ASSERT_EQ(out.size(), cv::Size(512, 336)) << alg->key().toStdString();
    }
    const cv::Mat out = StandardDither().ditherImageBytes(jpg, QSizeF(64, 42), 8).mat();
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(0, 0, 246, 336)) >= 128), 0);
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(266, 0, 246, 336)) >= 128), 246 * 336);

    // Turned a quarter: the aspect turns with it.
    const cv::Mat turned = PictureCodec::decode(Uint8listImageExt::rotateImageData({jpg, 90}));
    EXPECT_EQ(turned.size(), cv::Size(3675, 5600));

    // An eighth that is no whole number of pixels: the decoder's one more is shrunk away.
    QImage small(16, 16, QImage::Format_Grayscale8);
    small.fill(128);
    const QByteArray odd = jpegDeclaring(small, 6401, 4203);
    EXPECT_EQ(PictureCodec::checkPreparationLimit(odd), QSize(5600, 3677));
    EXPECT_EQ(PictureCodec::decode(odd, PictureCodec::DecodeFor::print).size(),
              cv::Size(5600, 3677));
}

// A drawing is drawn at any size: one beyond the limit is drawn smaller for print, aspect kept.
TEST(PictureCodecTest, LargeSvgIsDrawnSmallerForPrint) {
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='6000' height='5000'>"
        "<rect width='3000' height='5000' fill='black'/></svg>";
    const QSize size = PictureCodec::checkPreparationLimit(svg);
    EXPECT_TRUE(PictureCodec::fitsPreparationLimit(size));
    EXPECT_GT(double(size.width()) * size.height(), 26.8e6);  // just within the limit
    EXPECT_NEAR(double(size.width()) / size.height(), 1.2, 0.001);
    const cv::Mat m = PictureCodec::decode(svg, PictureCodec::DecodeFor::print);
    ASSERT_EQ(m.size(), cv::Size(size.width(), size.height()));
    EXPECT_EQ(m.at<cv::Vec4b>(100, 100)[3], 255);               // the black left half
    EXPECT_EQ(m.at<cv::Vec4b>(100, size.width() - 100)[3], 0);  // transparent right half
}

// A JPEG in several scans makes its decoder hold every coefficient of the whole picture, 2 bytes
// each, whatever size it is read at: that counts too, so the eighth chosen is smaller, or none
// fits and the picture is refused as any other picture beyond the limit.
TEST(PictureCodecTest, JpegInSeveralScansCountsWhatItsDecoderHolds) {
    QImage colour(16, 16, QImage::Format_RGB32);
    colour.fill(qRgb(40, 120, 40));
    // One interleaved scan: five eighths of 8000 x 8000 fit (six would take 10 x 36 MB).
    EXPECT_EQ(PictureCodec::checkPreparationLimit(jpegDeclaring(colour, 8000, 8000, false, true)),
              QSize(5000, 5000));
    // Progressive, chroma halved both ways: 1.5 coefficients a pixel, 192 MB, with a quarter
    // of the picture decoded beside them (4000 x 4000 at 4 bytes).
    EXPECT_EQ(PictureCodec::checkPreparationLimit(jpegDeclaring(colour, 8000, 8000, true)),
              QSize(4000, 4000));
    // Progressive, every component full size: 384 MB of coefficients alone.
    const QByteArray hostile = jpegDeclaring(colour, 8000, 8000, true, true);
    const std::string refusal = "too large to prepare for print: 8000 x 8000";
    for (auto* step :
         {+[](const QByteArray& b) { PictureCodec::checkPreparationLimit(b); },
          +[](const QByteArray& b) { PictureCodec::decode(b, PictureCodec::DecodeFor::print); },
          +[](const QByteArray& b) { StandardDither().ditherImageBytes(b, QSizeF(100, 150), 8); },
          +[](const QByteArray& b) { SketchFilter().ditherImageBytes(b, QSizeF(100, 150), 8); }}) {
        try {
            step(hostile);
            ADD_FAILURE() << "accepted";
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr(refusal));
        }
    }
    EXPECT_EQ(Uint8listImageExt::rotateImageData({hostile, 90}), hostile);
}

// Filters that work at the picture's own size get a picture their work fits the limit with;
// what they print still fills the paper.
TEST(PictureCodecTest, OwnSizeFiltersWorkOnABoundedPicture) {
    const cv::Mat small(100, 80, CV_8UC3, cv::Scalar(40, 80, 120));
    EXPECT_EQ(CvImageUtils::shrinkForWork(small, 128).data, small.data);
    const cv::Mat photo(3000, 4000, CV_8UC3, cv::Scalar(40, 80, 120));
    const cv::Mat shrunk = CvImageUtils::shrinkForWork(photo, SketchFilter::kWorkingBytesPerPixel);
    const double limit = double(PictureCodec::kAllocationLimitMb) * 1024 * 1024;
    EXPECT_LE(double(shrunk.total()) * (SketchFilter::kWorkingBytesPerPixel + 3) +
                  double(photo.total() * photo.elemSize()),
              limit);
    EXPECT_NEAR(double(shrunk.cols) / shrunk.rows, 4.0 / 3.0, 0.01);
    EXPECT_EQ(shrunk.type(), photo.type());
    for (const DitherAlg* alg :
         std::initializer_list<const DitherAlg*>{new SketchFilter(), new TattooFilter()}) {
        const std::unique_ptr<const DitherAlg> owned(alg);
        const cv::Mat out = alg->ditherImageMat(photo, QSizeF(100, 150), 8).mat();
        EXPECT_EQ(out.size(), cv::Size(800, 1200)) << alg->key().toStdString();
    }
}

// A compressed drawing is inflated here, never beyond the bound; the renderer's own inflation
// took gigabytes for a 2 MB file.
TEST(PictureCodecTest, CompressedSvgInflatesWithinItsBound) {
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
        "<rect width='20' height='20' fill='black'/></svg>";
    const QByteArray svgz = qm::test::gzipped(svg);
    ASSERT_FALSE(svgz.isEmpty());
    EXPECT_EQ(PictureCodec::svgXml(svgz), svg);
    EXPECT_EQ(PictureCodec::svgXml(svg), svg);  // plain text as it is
    EXPECT_EQ(PictureCodec::svgIntrinsicSize(svgz), QSizeF(40, 20));
    const QImage drawn = PictureCodec::renderSvg(svgz, QSizeF(40, 20));
    EXPECT_EQ(qAlpha(drawn.pixel(5, 5)), 255);
    EXPECT_EQ(qAlpha(drawn.pixel(35, 5)), 0);

    // Just within the bound it inflates; 64 MB of drawing in 64 KB does not.
    const QByteArray within = qm::test::svgBomb(7);
    EXPECT_EQ(PictureCodec::svgIntrinsicSize(within), QSizeF(40, 20));
    const QByteArray bomb = qm::test::svgBomb(64);
    EXPECT_LT(bomb.size(), 100 * 1024);
    for (auto* step : {+[](const QByteArray& b) { PictureCodec::svgXml(b); },
                       +[](const QByteArray& b) { PictureCodec::svgIntrinsicSize(b); },
                       +[](const QByteArray& b) { PictureCodec::renderSvg(b, QSizeF(40, 20)); }}) {
        try {
            step(bomb);
            ADD_FAILURE() << "accepted";
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr("more than 8 MB"));
        }
    }
    // Cut short, or not gzip after its magic.
    EXPECT_THROW(PictureCodec::svgXml(svgz.left(svgz.size() - 12)), PictureDecodeError);
    EXPECT_THROW(PictureCodec::svgXml(QByteArray("\x1F\x8B not gzip", 14)), PictureDecodeError);
    // A drawing that declares a vast size is refused before the renderer parses it.
    EXPECT_THROW(PictureCodec::svgIntrinsicSize(
                     "<svg xmlns='http://www.w3.org/2000/svg' width='20000' height='20000'/>"),
                 PictureDecodeError);
}

// Matrices written as PNG read back the same through the peer, every layout the print path
// hands over; previews make white transparent.
TEST(PictureCodecTest, EncodedPicturesReadBackThroughThePeer) {
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC1, CV_16UC3, CV_16UC4}) {
        SCOPED_TRACE(type);
        const cv::Mat m = testPicture(type);
        const QByteArray png = PictureCodec::encodePng(m);
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        EXPECT_TRUE(same(cvDecode(png), m)) << describe(cvDecode(png));
        EXPECT_TRUE(same(PictureCodec::decode(png), m));
    }
    EXPECT_THROW(PictureCodec::encodePng(cv::Mat(2, 2, CV_8UC2)), DitherError);
    EXPECT_THROW(PictureCodec::encodePng(cv::Mat(2, 2, CV_32FC1)), DitherError);

    const cv::Mat grey = testPicture(CV_8UC1);
    const cv::Mat preview = cvDecode(PictureCodec::encodeGrayTransparentPng(grey));
    ASSERT_EQ(preview.type(), CV_8UC4);
    for (int y = 0; y < grey.rows; ++y) {
        for (int x = 0; x < grey.cols; ++x) {
            const uchar g = grey.at<uchar>(y, x);
            ASSERT_EQ(preview.at<cv::Vec4b>(y, x), cv::Vec4b(g, g, g, g == 255 ? 0 : 255))
                << x << "," << y;
        }
    }
    const cv::Mat jpeg = cvDecode(PictureCodec::encodeJpeg(testPicture(CV_8UC3)));
    EXPECT_EQ(jpeg.type(), CV_8UC3);
    EXPECT_EQ(jpeg.size(), cv::Size(53, 37));
}

}  // namespace
