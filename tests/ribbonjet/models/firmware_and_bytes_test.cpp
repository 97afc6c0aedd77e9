/*
 * Checks firmware version comparison, firmware identity, byte searches, hex dumps and the
 * disconnect exception's texts. The tables run one call per row and name the failing input, so a
 * new edge case is a new row. Odd input is expected to give a plain result such as false, -1 or an
 * empty string, not an exception.
 */
#include <gtest/gtest.h>

#include "ribbonjet/models/firmware_base_info.h"
#include "ribbonjet/models/printer_disconnect_exception.h"
#include "ribbonjet/models/uint8_list_ext.h"

using namespace rj::models;

TEST(FirmwareBaseInfoTest, VersionComparison) {
    // Parts are compared left to right as numbers: "1.10.0" wins over "1.3.0" because 10 > 3, and
    // "2" counts as 2.0.0. "1.3.0-rc" still holds a dash once its letters are gone, so it can't be
    // read, and an unreadable target such as "x" gives false as well.
    const struct {
        std::optional<QString> firmware;
        const char* target;
        bool greater;
    } cases[] = {
        {"V1.3.1", "1.3.0", true},
        {"1.3", "1.3.0", false},    // padded with zeros: equal
        {"1.10.0", "1.3.0", true},  // numbers, not texts
        {"1.2.9", "1.3.0", false},
        {"2", "1.3.0", true},
        {"1.3.0a", "1.3.0", false},  // letters dropped: equal
        {"V1.4", "1.3.0", true},
        {"", "1.3.0", false},
        {"未知", "1.3.0", false},
        {std::nullopt, "1.3.0", false},
        // Not a version after the letters are gone: not greater, never a failure.
        {"1..3", "1.3.0", false},
        {"1.3.0-rc", "1.3.0", false},
        {"9.9.9", "x", false},
        {"99999999999999999999999.0", "1.3.0", false},
    };
    for (const auto& c : cases) {
        FirmwareBaseInfo info;
        info.firmwareVersion = c.firmware;
        EXPECT_EQ(info.isVersionGreaterThan(QString::fromUtf8(c.target)), c.greater)
            << c.firmware.value_or("<none>").toStdString();
    }
}

TEST(FirmwareBaseInfoTest, KnownValuesAndIdentity) {
    FirmwareBaseInfo a;
    EXPECT_FALSE(a.hasVersion());
    // This text means "unknown" and counts as having no type, though the field is set.
    a.printerType = QStringLiteral("未知");
    EXPECT_FALSE(a.hasPrinterType());
    a.printerType = QStringLiteral("KA21");
    EXPECT_TRUE(a.hasPrinterType());
    a.firmwareVersion = QStringLiteral("1.3.1");
    FirmwareBaseInfo b;
    b.firmwareVersion = QStringLiteral("1.3.1");
    EXPECT_EQ(a, b);  // the version alone decides
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.toString(), QStringLiteral("FirmwareBaseInfo{firmwareVersion: 1.3.1, SN: null}"));
}

TEST(ByteListTest, SubListsAndDumps) {
    // An empty needle gives -1, unlike QByteArray::indexOf, which would find it at 0. A needle cut
    // off by the end of the data, "\r" against "\r\n", is not found either.
    const struct {
        QByteArray bytes;
        QByteArray needle;
        qsizetype index;
    } cases[] = {
        {QByteArray("\x41\r\n", 3), QByteArray("\r\n"), 1},
        {QByteArray("\x41\r\n", 3), QByteArray(), -1},
        {QByteArray("\r"), QByteArray("\r\n"), -1},
        {QByteArray("abcabc"), QByteArray("ca"), 2},
        {QByteArray("OK", 2), QByteArray("OK"), 0},
        {QByteArray(), QByteArray("a"), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Uint8ListExt::indexOfSubList(c.bytes, c.needle), c.index)
            << c.bytes.toHex().data();
    }
    // Two lower-case digits a byte with single spaces between, so 4 bytes give 11 characters.
    EXPECT_EQ(Uint8ListExt::toHexString(QByteArray("\x1a\x02\x0a\xff", 4)),
              QStringLiteral("1a 02 0a ff"));
    EXPECT_EQ(Uint8ListExt::toHexString(QByteArray()), QString());

    const PrinterDisconnectException e;
    EXPECT_STREQ(e.what(), "Printer disconnect");
    EXPECT_EQ(e.toString(),
              QStringLiteral("PrinterDisconnectException{message: Printer disconnect}"));
}
