#include "ribbonjet/dithers/binary_util.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "async_support.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/image_after_dither.h"
#include "support/outside_tool.h"

using namespace rj::dithers;
using rj::dithers::test_support::await;

namespace {

QByteArray binaryUtilHex(const char* h) {
    return QByteArray::fromHex(h);
}

QByteArray binaryUtilPack(const cv::Mat& m) {
    return BinaryUtil::binaryPotsBytesWithMat(m);
}

TEST(BinaryUtilTest, RowWidthsAndBitOrder) {
    struct Case {
        int width;
        int value;
        const char* row;
    } cases[] = {
        {8, 0, "FF"},   {9, 0, "FF80"}, {1, 0, "80"},      {10, 0, "FFC0"},
        {1, 127, "80"}, {1, 128, "00"}, {16, 255, "0000"}, {17, 1, "FFFF80"},
    };
    for (const auto& c : cases) {
        const cv::Mat m(1, c.width, CV_8UC1, cv::Scalar(c.value));
        EXPECT_EQ(binaryUtilPack(m), binaryUtilHex(c.row)) << c.width << " " << c.value;
    }
    cv::Mat tenByTwo(2, 10, CV_8UC1, cv::Scalar(255));
    tenByTwo.row(0).setTo(0);
    EXPECT_EQ(binaryUtilPack(tenByTwo), binaryUtilHex("FFC00000"));
    // Byte k holds pixels 8k ... 8k + 7, the leftmost in the top bit.
    cv::Mat oneDot(1, 12, CV_8UC1, cv::Scalar(255));
    oneDot.at<uchar>(0, 9) = 0;
    EXPECT_EQ(binaryUtilPack(oneDot), binaryUtilHex("0040"));
    // A view into a larger matrix packs only its own pixels.
    cv::Mat big(4, 20, CV_8UC1, cv::Scalar(255));
    big(cv::Rect(2, 1, 3, 2)).setTo(0);
    EXPECT_EQ(binaryUtilPack(big(cv::Rect(2, 1, 9, 2))), binaryUtilHex("E000E000"));
    EXPECT_EQ(binaryUtilPack(cv::Mat(0, 5, CV_8UC1)), QByteArray());
}

TEST(BinaryUtilTest, OnlyOneChannelResultsPack) {
    ImageAfterDither colour(cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 0)));
    EXPECT_FALSE(colour.isGrayScale());
    try {
        colour.potsBytesSync();
        ADD_FAILURE();
    } catch (const DitherError& e) {
        EXPECT_STREQ(e.what(), "Only one channel image can get pots bytes");
    }
    EXPECT_THROW(await(colour.potsBytes()), DitherError);
    EXPECT_THROW(binaryUtilPack(cv::Mat(2, 2, CV_16UC1)), DitherError);
    ImageAfterDither grey(cv::Mat(1, 9, CV_8UC1, cv::Scalar(0)));
    EXPECT_EQ(await(grey.potsBytes()), binaryUtilHex("FF80"));
    EXPECT_EQ(await(BinaryUtil::binaryPotsBytesWithMatAsync(grey.mat())), binaryUtilHex("FF80"));
}

TEST(BinaryUtilTest, LeftJustifiedCrop) {
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(8, 2, binaryUtilHex("FFFF0FF0"), 16),
              binaryUtilHex("FF0F"));
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(16, 2, binaryUtilHex("FFFF0FF0"), 16),
              binaryUtilHex("FFFF0FF0"));
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(20, 2, binaryUtilHex("FFFF0FF0"), 16),
              binaryUtilHex("FFFF0FF0"));
    // Fill bits of the source rows are unpacked with them; a non-multiple of 8 joins rows.
    EXPECT_EQ(BinaryUtil::cropPotsBytesLeftJustify(4, 2,
                                                   binaryUtilHex("FFC0"
                                                                 "0FC0"),
                                                   10),
              binaryUtilHex("F0"));
    EXPECT_THROW(BinaryUtil::cropPotsBytesLeftJustify(8, 3, binaryUtilHex("FFFF0FF0"), 16),
                 std::out_of_range);
}

TEST(BinaryUtilTest, StandardThresholdConvention) {
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) ramp.at<uchar>(0, i) = uchar(i);
    const cv::Mat out = BinaryUtil::binary(ramp, 100);
    EXPECT_EQ(out.at<uchar>(0, 100), 0);
    EXPECT_EQ(out.at<uchar>(0, 101), 255);
    EXPECT_EQ(await(BinaryUtil::binaryAsync(ramp, 100)).at<uchar>(0, 100), 0);
}

// netpbm's own thresholding gives the printer's rows: a PBM's raw rows are the same packed
// 1-bit rows (1 = black, leftmost pixel in the top bit, rows padded to whole bytes).
class NetpbmPeerTest : public ::testing::Test {
protected:
    static QByteArray pgm(const cv::Mat& m) {
        QByteArray b = QByteArray("P5\n") + QByteArray::number(m.cols) + " " +
                       QByteArray::number(m.rows) + "\n255\n";
        for (int y = 0; y < m.rows; ++y) b.append(reinterpret_cast<const char*>(m.ptr(y)), m.cols);
        return b;
    }

    // The raster of a raw PBM written by a netpbm program.
    static QByteArray run(const QString& program, const QStringList& args, const QByteArray& in) {
        QProcess p;
        qm::test::useToolLocale(p);
        p.start(program, args);
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << program.toStdString() << " is missing: install the netpbm package";
            return {};
        }
        p.write(in);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        const QByteArray out = p.readAllStandardOutput();
        // Header: "P4", width, height, each followed by one whitespace character.
        int fields = 0;
        qsizetype i = 0;
        while (i < out.size() && fields < 3) {
            while (i < out.size() && QChar(out[i]).isSpace()) ++i;
            while (i < out.size() && !QChar(out[i]).isSpace()) ++i;
            ++fields;
        }
        EXPECT_TRUE(out.startsWith("P4")) << out.left(20).toStdString();
        return out.mid(i + 1);
    }
};

TEST_F(NetpbmPeerTest, ThresholdedRowsEqualPbmRows) {
    cv::RNG rng(11);
    for (auto [w, h] :
         std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {8, 2}, {13, 5}, {64, 9}, {101, 37}}) {
        cv::Mat m(h, w, CV_8UC1);
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
        for (int t : {0, 1, 64, 127, 128, 200, 254}) {
            // StandardDither at t, then packing: a dot where the value is at most t. netpbm
            // makes black below its fraction, so the fraction sits half a step above t.
            const QByteArray ours = StandardDither(t).filter(m).potsBytesSync();
            const QString fraction = QString::number((t + 0.5) / 255.0, 'f', 6);
            // pamthreshold writes a PAM; pamtopnm turns it into the PBM.
            const QByteArray theirs =
                run(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("pamthreshold -simple -threshold=%1 | pamtopnm").arg(fraction)},
                    pgm(m));
            ASSERT_EQ(ours.toHex(), theirs.toHex()) << w << "x" << h << " t=" << t;
        }
        // Packing alone is the threshold at 128: a dot below 128.
        const QByteArray alone = BinaryUtil::binaryPotsBytesWithMat(m);
        const QByteArray viaPgmtopbm = run(QStringLiteral("pgmtopbm"),
                                           {QStringLiteral("-threshold"), QStringLiteral("-value"),
                                            QString::number(127.5 / 255.0, 'f', 6)},
                                           pgm(m));
        EXPECT_EQ(alone.toHex(), viaPgmtopbm.toHex()) << w << "x" << h;
    }
}

}  // namespace
