// Pictures that ask their reader for far more than their size suggests: a JPEG of endless
// scans is refused while it decodes, an SVG drawing loads nothing from outside itself, and
// large 16-bit and palette PNGs print at 8 bits a channel within the picture limit. The time
// these bounds save is measured by the benchmarks and the fuzz seeds, not here.

#include "support/hostile_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSemaphore>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "ribbonjet/dithers/async_support.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/worker.h"

using namespace rj::dithers;
using qm::test::pictures::jpegWithEmptyScans;
using qm::test::pictures::streamedPng;
using rj::dithers::test_support::await;
using rj::dithers::test_support::ensureApp;
using testing::HasSubstr;

namespace {

QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
    return image;
}

// Qt's own JPEG reader, the independent peer, as 8-bit BGR.
cv::Mat qtRead(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgrx(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.bits()),
                       std::size_t(image.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(bgrx, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

int differing(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return -1;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    return cv::countNonZero(diff.reshape(1));
}

// Every entry that decodes a picture: as stored, for print, shown, shown in a box, dithered.
std::vector<std::pair<const char*, void (*)(const QByteArray&)>> everyEntry() {
    return {
        {"decode", [](const QByteArray& b) { PictureCodec::decode(b); }},
        {"print",
         [](const QByteArray& b) { PictureCodec::decode(b, PictureCodec::DecodeFor::print); }},
        {"shown", [](const QByteArray& b) { PictureCodec::decodeImage(b); }},
        {"box", [](const QByteArray& b) { PictureCodec::decodeImageWithin(b, QSize(16, 16)); }},
        {"dither",
         [](const QByteArray& b) { StandardDither().ditherImageBytes(b, QSizeF(10, 10), 8); }},
    };
}

// Whether a drawing shows the red of the outside picture the hostile drawings name.
bool hasRed(const QImage& drawn) {
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (c.alpha() > 0 && c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

// The bytes as Qt's renderer draws them when handed them as they are.
QImage rendered(const QByteArray& xml) {
    QImage out(20, 20, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QSvgRenderer renderer(xml);
    QPainter painter(&out);
    renderer.render(&painter);
    painter.end();
    return out;
}

// What every entry that draws an SVG picture makes of it: cleaned for the renderer, shown,
// decoded for print.
std::vector<QImage> drawnByEveryEntry(const QByteArray& svg) {
    std::vector<QImage> out{rendered(PictureCodec::svgXml(svg)), PictureCodec::decodeImage(svg)};
    const cv::Mat m = PictureCodec::decode(svg, PictureCodec::DecodeFor::print);
    out.push_back(
        QImage(m.data, m.cols, m.rows, qsizetype(m.step[0]), QImage::Format_ARGB32).copy());
    return out;
}

// A small red picture on disk, the local file a drawing must never show; empty when it could
// not be written.
QString redPictureIn(const QTemporaryDir& dir) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("red.png"));
    return red.save(file) ? file : QString();
}

}  // namespace

// Each scan walks every block of the picture, so scans are counted while the file decodes: up
// to the bound the picture reads as Qt's own reader reads it, past it every entry refuses it.
TEST(HostilePicturesTest, JpegScansAreBoundedWhileDecoding) {
    const QImage small = gradient(64, 48);
    const int own = 10;  // the scans of a progressive colour JPEG as Qt writes it
    const struct {
        int extra;
        bool refused;
    } cases[] = {
        {0, false},
        {PictureCodec::kMaxJpegScans - own, false},
        {PictureCodec::kMaxJpegScans - own + 1, true},
        {20000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        const QByteArray jpg = jpegWithEmptyScans(small, c.extra);
        EXPECT_EQ(PictureCodec::probe(jpg).size, QSize(64, 48));  // the header alone reads
        if (!c.refused) {
            const cv::Mat got = PictureCodec::decode(jpg);
            EXPECT_EQ(differing(got, qtRead(jpg)), 0);
            EXPECT_EQ(PictureCodec::decodeImageWithin(jpg, QSize(16, 16)).size(), QSize(16, 12));
            continue;
        }
        for (const auto& [name, entry] : everyEntry()) {
            try {
                entry(jpg);
                ADD_FAILURE() << name << " accepted";
            } catch (const PictureDecodeError& e) {
                EXPECT_THAT(e.what(), HasSubstr("more than 300 scans")) << name;
            }
        }
    }
}

// A scan of a large picture costs as much as many of a small one: the scans are weighed by
// the pixels, and a file past its share is refused from its scans counted in the file, before
// any is decoded.
TEST(HostilePicturesTest, JpegScansAreWeighedByThePicturesSize) {
    EXPECT_EQ(PictureCodec::maxJpegScans(QSize(64, 48)), PictureCodec::kMaxJpegScans);
    EXPECT_EQ(PictureCodec::maxJpegScans(QSize(2048, 2048)), PictureCodec::kMaxJpegScans);
    EXPECT_EQ(PictureCodec::maxJpegScans(QSize(8000, 8000)), 19);
    // Ten scans of its own and ten more, declaring 8000 x 8000 pixels.
    QByteArray jpg = jpegWithEmptyScans(gradient(64, 48), 10);
    const qsizetype sof = jpg.indexOf("\xFF\xC2");
    ASSERT_GT(sof, 0);
    for (const qsizetype at : {sof + 5, sof + 7}) {
        jpg[at] = char(8000 >> 8);
        jpg[at + 1] = char(8000 & 0xFF);
    }
    ASSERT_EQ(PictureCodec::probe(jpg).size, QSize(8000, 8000));
    for (const auto& [name, entry] : everyEntry()) {
        try {
            entry(jpg);
            ADD_FAILURE() << name << " accepted";
        } catch (const PictureDecodeError& e) {
            // Whole, as stored, its coefficients alone pass the limit before its scans count.
            const bool whole = std::string(name) == "decode" || std::string(name) == "shown";
            EXPECT_THAT(e.what(), HasSubstr(whole ? "too large"
                                                  : "more than 19 scans for its 8000 x 8000 "
                                                    "pixels"))
                << name;
        }
    }
}

// A long picture whose decoding with its scaling would pass the picture limit is read scaled
// into the box while it reads, never whole; as stored it is refused.
TEST(HostilePicturesTest, ALongPngShownInABoxIsReadWithinTheLimit) {
    const QByteArray png = streamedPng(60000, 1000, 8, 2, [](quint32, uchar* row) {
        for (int x = 0; x < 60000; ++x)
            row[3 * x] = 0x20, row[3 * x + 1] = 0x40, row[3 * x + 2] = 0x60;
    });
    EXPECT_THROW(PictureCodec::decodeImage(png), PictureDecodeError);
    const QImage shown = PictureCodec::decodeImageWithin(png, QSize(4096, 4096));
    EXPECT_EQ(shown.size(), QSize(4096, 68));
    EXPECT_EQ(shown.pixelColor(2000, 30), QColor(0x20, 0x40, 0x60));
}

// The fuzz seeds of these hostile inputs are refused or cleaned as the tests above show.
TEST(HostilePicturesTest, FuzzSeedsAreBounded) {
    auto seed = [](const char* path) {
        QFile f(QStringLiteral(QM_SOURCE_DIR "/tests/fuzz/corpus/") + QLatin1String(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return f.readAll();
    };
    const QByteArray bomb = seed("fuzz_pictures/scan-bomb.jpg");
    EXPECT_EQ(PictureCodec::probe(bomb).size, QSize(2048, 2048));
    for (const auto& [name, entry] : everyEntry()) {
        try {
            entry(bomb);
            ADD_FAILURE() << name << " accepted";
        } catch (const PictureDecodeError& e) {
            EXPECT_THAT(e.what(), HasSubstr("more than 300 scans")) << name;
        }
    }
    const QByteArray drawing = PictureCodec::svgXml(seed("fuzz_svg/outside-image.svg"));
    EXPECT_FALSE(drawing.contains("<image"));
    EXPECT_FALSE(drawing.contains("stylesheet"));
    EXPECT_TRUE(drawing.contains("<rect"));
}

// JPEG layouts read by libjpeg directly give the pixels Qt's reader gives, at every eighth.
TEST(HostilePicturesTest, JpegPixelsMatchQtsReader) {
    QImage grey = gradient(53, 37).convertToFormat(QImage::Format_Grayscale8);
    const struct {
        const char* name;
        QImage image;
        bool progressive;
    } cases[] = {
        {"colour", gradient(53, 37), false},
        {"colour progressive", gradient(53, 37), true},
        {"grey", grey, false},
        {"grey progressive", grey, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray jpg;
        QBuffer buffer(&jpg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(c.progressive);
        ASSERT_TRUE(writer.write(c.image));
        cv::Mat got = PictureCodec::decode(jpg);
        cv::Mat want = qtRead(jpg);
        if (got.channels() == 1) cv::cvtColor(got, got, cv::COLOR_GRAY2BGR);
        EXPECT_EQ(differing(got, want), 0);
        // Eighths: 53 x 37 at three eighths is 19 x 13 read, 19 x 13 kept.
        EXPECT_EQ(PictureCodec::decodeImageWithin(jpg, QSize(19, 19)).size(), QSize(19, 13));
    }
}

// Whatever form its address takes, an <image> of a file is not loaded: the drawing is drawn
// without it. The same drawings draw the file through Qt's renderer handed the bytes as they
// are, which is what the label, its preview, its print and its thumbnail did.
TEST(HostilePicturesTest, SvgDrawsNoPictureFromOutside) {
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = redPictureIn(dir);
    ASSERT_FALSE(file.isEmpty());
    QFile css(dir.filePath(QStringLiteral("red.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("rect { fill: red; }");
    css.close();
    const QByteArray path = file.toUtf8();
    QFile redFile(file);
    ASSERT_TRUE(redFile.open(QIODevice::ReadOnly));
    const QByteArray redPng = redFile.readAll();
    const QByteArray inlineRed = "data:image/png;base64," + redPng.toBase64();
    const QByteArray nestedSvg =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='20' height='20'><image width='20' height='20' xlink:href='" +
        path + "'/></svg>";
    const QByteArray head =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='20' height='20'>";
    auto image = [&](const QByteArray& attr) {
        return head + "<image x='0' y='0' width='20' height='20' " + attr + "/></svg>";
    };
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));  // where a relative address leads
    const struct {
        const char* name;
        QByteArray svg;
        bool drawnByTheRenderer;  // the fault: the raw bytes draw the file
    } cases[] = {
        {"absolute path", image("xlink:href='" + path + "'"), true},
        {"relative path", image("xlink:href='red.png'"), true},
        {"file address", image("xlink:href='file://" + path + "'"), false},
        {"inside a group and defs",
         head + "<defs><g id='p'><image width='20' height='20' xlink:href='" + path +
             "'/></g></defs><use xlink:href='#p'/></svg>",
         true},
        {"address from an entity",
         "<!DOCTYPE svg [<!ENTITY p '" + path + "'>]>" + image("xlink:href='&p;'"), true},
        {"address by character references",
         image("xlink:href='&#" + QByteArray::number(int(path[0])) + ";" + path.mid(1) + "'"),
         true},
        {"SVG 2 href", image("href='" + path + "'"), false},
        {"nested drawing in a data address",
         image("xlink:href='data:image/svg+xml;base64," + nestedSvg.toBase64() + "'"), false},
        {"style sheet",
         "<?xml-stylesheet type=\"text/css\" href=\"red.css\"?>" + head +
             "<rect width='20' height='20' fill='black'/></svg>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.drawnByTheRenderer) {
            EXPECT_TRUE(hasRed(rendered(c.svg)));
        }
        for (const QImage& drawn : drawnByEveryEntry(c.svg)) EXPECT_FALSE(hasRed(drawn));
    }
    // A picture held in the drawing itself is drawn, and the rest of the drawing is untouched.
    const QByteArray kept = head + "<rect width='10' height='20' fill='blue'/>" +
                            "<image x='10' width='10' height='20' xlink:href='" + inlineRed +
                            "'/><image x='0' width='10' height='20' xlink:href='" + path +
                            "'/></svg>";
    const QImage drawn = PictureCodec::decodeImage(kept);
    EXPECT_EQ(drawn.pixelColor(5, 10), QColor(Qt::blue));
    EXPECT_EQ(drawn.pixelColor(15, 10), QColor(Qt::red));
    ASSERT_TRUE(QDir::setCurrent(before));
}

// The cleaning is decided on the document as the renderer decodes it: a drawing in UTF-7,
// whose markup shows no word of itself in its bytes, or in UTF-16 of either order, draws
// nothing of the local picture it names, as the plain one does not. Qt's renderer handed the
// bytes as they are draws the picture from each of them.
TEST(HostilePicturesTest, SvgInAnyEncodingDrawsNoPictureFromOutside) {
    ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = redPictureIn(dir);
    ASSERT_FALSE(file.isEmpty());
    const QString head = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"20\">");
    const QString image = QStringLiteral(
                              "<image x=\"0\" y=\"0\" width=\"20\" height=\"20\" "
                              "xlink:href=\"%1\"/>")
                              .arg(file);
    auto declared = [](const char* encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>")
            .arg(QLatin1String(encoding));
    };
    // UTF-7 shifts every character of the element: base64 of its UTF-16 units, big-endian.
    QByteArray shifted;
    for (const QChar ch : image) shifted += char(ch.unicode() >> 8), shifted += char(ch.unicode());
    const QByteArray utf7 = declared("UTF-7").toLatin1() + head.toLatin1() + "+" +
                            shifted.toBase64(QByteArray::OmitTrailingEquals) + "-</svg>";
    auto utf16 = [&](QSysInfo::Endian order, bool mark) {
        const QString text = declared("UTF-16") + head + image + QStringLiteral("</svg>");
        QByteArray out;
        if (mark) out += order == QSysInfo::LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (const QChar ch : text) {
            const char high = char(ch.unicode() >> 8), low = char(ch.unicode());
            if (order == QSysInfo::LittleEndian)
                out += low, out += high;
            else
                out += high, out += low;
        }
        return out;
    };
    const struct {
        const char* name;
        QByteArray svg;
    } cases[] = {
        {"UTF-7", utf7},
        {"UTF-16 little-endian", utf16(QSysInfo::LittleEndian, true)},
        {"UTF-16 big-endian", utf16(QSysInfo::BigEndian, true)},
        {"UTF-16 without a byte order mark", utf16(QSysInfo::LittleEndian, false)},
        {"Latin-1", (declared("ISO-8859-1") + head + image + QStringLiteral("</svg>")).toLatin1()},
        {"plain", (head + image + QStringLiteral("</svg>")).toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hasRed(rendered(c.svg)));
        for (const QImage& drawn : drawnByEveryEntry(c.svg)) EXPECT_FALSE(hasRed(drawn));
    }
}

// A 16-bit picture of 5000 x 5000 prints as an 8-bit one of that size does: read at 8 bits a
// channel, never refused from its header. Larger ones, and palette ones, are scaled down
// while they read, aspect kept, as large photos are.
TEST(HostilePicturesTest, LargeDeepAndPalettePngsPrintWithinTheLimit) {
    // 16-bit colour with alpha: black left of column 2400, mid grey 0x8080 to 2600, white after.
    const QByteArray rgba16 = streamedPng(5000, 5000, 16, 6, [](quint32, uchar* s) {
        for (int x = 0; x < 5000; ++x) {
            const uchar v = x < 2400 ? 0x00 : x < 2600 ? 0x80 : 0xFF;
            for (int c = 0; c < 3; ++c) s[8 * x + 2 * c] = s[8 * x + 2 * c + 1] = v;
            s[8 * x + 6] = s[8 * x + 7] = 0xFF;
        }
    });
    EXPECT_EQ(PictureCodec::checkPreparationLimit(rgba16), QSize(5000, 5000));
    {
        const cv::Mat m = PictureCodec::decode(rgba16, PictureCodec::DecodeFor::print);
        ASSERT_EQ(m.size(), cv::Size(5000, 5000));
        ASSERT_EQ(m.type(), CV_8UC4);
        EXPECT_EQ(m.at<cv::Vec4b>(2500, 100), cv::Vec4b(0, 0, 0, 255));
        EXPECT_EQ(m.at<cv::Vec4b>(2500, 2500), cv::Vec4b(128, 128, 128, 255));
        EXPECT_EQ(m.at<cv::Vec4b>(4999, 4999), cv::Vec4b(255, 255, 255, 255));
    }
    const cv::Mat printed = StandardDither().ditherImageBytes(rgba16, QSizeF(50, 50), 8).mat();
    ASSERT_EQ(printed.size(), cv::Size(400, 400));
    EXPECT_EQ(cv::countNonZero(printed(cv::Rect(0, 0, 180, 400)) >= 128), 0);
    EXPECT_EQ(cv::countNonZero(printed(cv::Rect(220, 0, 180, 400)) >= 128), 180 * 400);
    // As stored it stays refused: 16 bits a channel of it are beyond the limit.
    EXPECT_THROW(PictureCodec::decode(rgba16), PictureDecodeError);
    // Shown in a box it is read straight into the box.
    EXPECT_EQ(PictureCodec::decodeImageWithin(rgba16, QSize(500, 300)).size(), QSize(300, 300));

    // A palette picture of 8000 x 6000, red left half and blue right: scaled for print.
    const QByteArray palette = streamedPng(
        8000, 6000, 8, 3,
        [](quint32, uchar* s) {
            std::memset(s, 0, 4000);
            std::memset(s + 4000, 1, 4000);
        },
        QByteArray("\xFF\x00\x00\x00\x00\xFF", 6));
    const QSize size = PictureCodec::checkPreparationLimit(palette);
    EXPECT_TRUE(PictureCodec::fitsPreparationLimit(size));
    EXPECT_GT(double(size.width()) * size.height(), 0.95 * 26.8e6);
    EXPECT_NEAR(double(size.width()) / size.height(), 4.0 / 3.0, 0.002);
    const cv::Mat m = PictureCodec::decode(palette, PictureCodec::DecodeFor::print);
    ASSERT_EQ(m.size(), cv::Size(size.width(), size.height()));
    EXPECT_EQ(m.at<cv::Vec3b>(size.height() / 2, 10), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(m.at<cv::Vec3b>(size.height() / 2, size.width() - 10), cv::Vec3b(255, 0, 0));
}

// Small 16-bit, palette and 1-bit pictures read at 8 bits for print as OpenCV's reader, the
// independent peer, reads them scaled to 8 bits.
TEST(HostilePicturesTest, EightBitReadingMatchesThePeer) {
    cv::Mat rgba16(37, 53, CV_16UC4);
    cv::RNG(5).fill(rgba16, cv::RNG::UNIFORM, 0, 65536);
    cv::Mat grey16(37, 53, CV_16UC1);
    cv::RNG(6).fill(grey16, cv::RNG::UNIFORM, 0, 65536);
    auto encode = [](const cv::Mat& m) {
        std::vector<uchar> buf;
        cv::imencode(".png", m, buf);
        return QByteArray(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
    };
    QImage indexed(53, 37, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 200, 30), qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 53; ++x) indexed.setPixel(x, y, uint((x + y) % 3));
    QByteArray palette;
    {
        QBuffer b(&palette);
        b.open(QIODevice::WriteOnly);
        indexed.save(&b, "png");
    }
    for (const auto& [name, bytes] :
         {std::pair{"16-bit colour", encode(rgba16)}, std::pair{"16-bit grey", encode(grey16)},
          std::pair{"palette", palette}}) {
        SCOPED_TRACE(name);
        cv::Mat want =
            cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())),
                         cv::IMREAD_UNCHANGED);
        if (want.depth() == CV_16U) want.convertTo(want, CV_8U, 1.0 / 257);
        const cv::Mat got = PictureCodec::decode(bytes, PictureCodec::DecodeFor::print);
        ASSERT_EQ(got.size(), want.size());
        cv::Mat diff;
        cv::absdiff(got, want, diff);
        double most = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &most);
        EXPECT_LE(most, 1);  // libpng rounds 16 bits to 8 in its own way
    }
}

// Picture work has a pool of its own: with every one of its threads held, the shared pool
// (template reads) still runs. A cancel set before the work starts drops it, and the decoders
// look at the cancel of the work they run in.
TEST(HostilePicturesTest, PictureWorkRunsApartAndCancels) {
    ensureApp();
    QThreadPool& pool = picturePool();
    EXPECT_LE(pool.maxThreadCount(), kPictureThreads);
    const int threads = pool.maxThreadCount();
    QSemaphore started, gate;
    std::vector<QCoro::Task<int>> held;
    for (int i = 0; i < threads; ++i) {
        held.push_back(runOnWorker([&] {
            started.release();
            gate.acquire();
            return 1;
        }));
    }
    started.acquire(threads);
    auto read = QtConcurrent::run([] { return 42; });
    read.waitForFinished();
    EXPECT_EQ(read.result(), 42);
    gate.release(threads);
    for (auto& t : held) EXPECT_EQ(await(std::move(t)), 1);

    const PictureCancel cancel;
    cancel.cancel();
    bool ran = false;
    auto dropped = [&] {
        const PictureCancel::Scope scope(cancel);
        return runOnWorker([&] {
            ran = true;
            return 0;
        });
    }();
    EXPECT_THROW(await(std::move(dropped)), PictureWorkCancelled);
    EXPECT_FALSE(ran);

    const PictureCancel::Scope scope(cancel);
    const QByteArray jpg = jpegWithEmptyScans(gradient(64, 48), 0);
    const QByteArray png =
        streamedPng(64, 64, 16, 0, [](quint32, uchar* s) { std::memset(s, 7, 128); });
    EXPECT_THROW(PictureCodec::decode(jpg), PictureWorkCancelled);
    EXPECT_THROW(PictureCodec::decode(png, PictureCodec::DecodeFor::print), PictureWorkCancelled);
}
