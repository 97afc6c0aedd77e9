/*
 * Checks the image file value type and the byte-level helpers around it: channel swapping, size
 * detection, and packing bits into bytes and back. Inputs are mostly short hex strings, so the
 * expected bytes can be worked out by hand. Bits run from the highest to the lowest in each byte,
 * in both directions.
 */
#include "ribbonjet/models/rj_file_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "ribbonjet/models/printer_image_util.h"
#include "ribbonjet/models/vtl_image_util.h"

using namespace rj::models;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

TEST(RjFileImageTest, ValueEqualityCopyAndText) {
    const RjFileImage a{hex("0102"), 3, 4, RjFileImageType::jpg};
    // Built from a separate buffer, which the next check confirms, so equality has to compare
    // contents rather than pointers.
    RjFileImage b{QByteArray("\x01\x02", 2), 3, 4, RjFileImageType::jpg};
    EXPECT_NE(a.fileBytes.constData(), b.fileBytes.constData());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.height = 5;
    EXPECT_NE(a, b);

    const RjFileImage c = a.copyWith();
    EXPECT_EQ(c, a);
    EXPECT_EQ(c.fileBytes.constData(), a.fileBytes.constData());  // shared, not copied
    EXPECT_EQ(a.size(), QSizeF(3, 4));
    // Prints the number of bytes, not the bytes themselves; the width, 3, appears under the label
    // oriImageModel.
    EXPECT_EQ(a.toString(), "RjFileImage:\nfileBytes:2\noriImageModel:3\nheight:4\ntype:jpg\n");
}

// jpg and jpeg stay two distinct types. Matching is by exact lower-case text, and unknown text
// throws instead of giving a default.
TEST(RjFileImageTest, TypeValues) {
    EXPECT_EQ(RjFileImageTypeExt::fromValue("jpeg"), RjFileImageType::jpeg);
    EXPECT_EQ(RjFileImageTypeExt::fromValue("jpg"), RjFileImageType::jpg);
    EXPECT_EQ(RjFileImageTypeExt::fromValue("png"), RjFileImageType::png);
    EXPECT_EQ(RjFileImageTypeExt::fromValue("bmp"), RjFileImageType::bmp);
    EXPECT_THROW(RjFileImageTypeExt::fromValue("PNG"), std::invalid_argument);
    EXPECT_THROW(RjFileImageTypeExt::fromValue(""), std::invalid_argument);
    EXPECT_EQ(RjFileImageTypeExt::toString(RjFileImageType::png), "RjFileImageType.png");
    EXPECT_EQ(RjFileImageTypeExt::value(RjFileImageType::jpeg), "jpeg");
}

TEST(PrinterImageUtilTest, BgraToRgba) {
    // Bytes 0 and 2 of each group of four change places: 01 02 03 04 becomes 03 02 01 04, with
    // alpha left in position.
    EXPECT_EQ(PrinterImageUtil::bgraToRgba(hex("0102030405060708")), hex("0302010407060508"));
    EXPECT_EQ(PrinterImageUtil::bgraToRgba({}), QByteArray());
    // A trailing partial pixel is left as it is.
    EXPECT_EQ(PrinterImageUtil::bgraToRgba(hex("01020304AABB")), hex("03020104AABB"));
}

TEST(PrinterImageUtilTest, ImageSize) {
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Encodes a real PNG in memory, so the size must come from the encoded data.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "PNG"));
    EXPECT_EQ(PrinterImageUtil::getImageSize(png), QSizeF(640, 480));
    // Unreadable and empty data both throw, so a caller never gets a made-up size.
    EXPECT_THROW(PrinterImageUtil::getImageSize("not an image"), std::runtime_error);
    EXPECT_THROW(PrinterImageUtil::getImageSize({}), std::runtime_error);
}

TEST(VtlImageUtilTest, BitsToBytes) {
    // The first eight bits, 10110001, make B1. The last two, 11, are filled with zeros on the
    // right to 11000000, which is C0.
    const std::vector<std::uint8_t> bits{1, 0, 1, 1, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(VtlImageUtil::getBytesFromBits(bits), hex("B1C0"));
    EXPECT_EQ(VtlImageUtil::getBytesFromBits({}), QByteArray());
}

TEST(VtlImageUtilTest, BytesToRowsKeepFillBits) {
    // Width 10: two bytes a row, sixteen values each.
    const auto rows = VtlImageUtil::getPerLineBits(hex("FFC0"
                                                       "0100"
                                                       "EEEE"),
                                                   10, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rows[1], (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Two rows of two bytes need 4 bytes and there are 3, so it throws rather than returning a
    // short row. A negative width throws as well, while zero rows need no data.
    EXPECT_THROW(VtlImageUtil::getPerLineBits(hex("FFC0FF"), 10, 2), std::out_of_range);
    EXPECT_THROW(VtlImageUtil::getPerLineBits(hex("FF"), -1, 1), std::out_of_range);
    EXPECT_TRUE(VtlImageUtil::getPerLineBits({}, 8, 0).empty());
}

}  // namespace
