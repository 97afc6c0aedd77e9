/*
 * Pins down the enum values and name lookups that other code depends on. The first test casts
 * enumerators to int and compares them with literal positions. The second sends names through two
 * name tables and back, then tries fixed texts on four lookups. The third covers lookups by
 * numeric code and the order of the connector states. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "ribbonjet/enums/connect_type.h"
#include "ribbonjet/enums/connector_state.h"
#include "ribbonjet/enums/device_isa.h"
#include "ribbonjet/enums/printer_head_direction.h"
#include "ribbonjet/enums/printer_response_content_type.h"
#include "ribbonjet/enums/printer_state.h"
#include "ribbonjet/enums/printer_timer_version.h"
#include "ribbonjet/enums/timer_type.h"
#include "ribbonjet/enums/value_replace_util.h"

using namespace rj::enums;

// Command tables are indexed by these positions, so each listed kind must keep its place.
TEST(PrinterResponseContentTypeTest, UsedKindsKeepTheirPositions) {
    using T = PrinterResponseContentType;
    // The numbers are written out by hand and not derived from the enum, so an enumerator inserted
    // or removed in the middle shows up as a mismatch. The gaps, such as 7 and 12 to 16, are
    // positions this table does not check.
    const std::pair<T, int> cases[] = {
        {T::printerStatus, 0},
        {T::printerStatusReport, 1},
        {T::printProgress, 2},
        {T::printTaskLength, 3},
        {T::printedLength, 4},
        {T::firmwareVersion, 5},
        {T::sn, 6},
        {T::setDensity, 8},
        {T::setPaperType, 9},
        {T::setPrintPageId, 10},
        {T::printerType, 11},
        {T::hardwareVersion, 17},
        {T::getAutoShutdownTime, 18},
        {T::setAutoShutdownTime, 19},
        {T::getDensity, 20},
        {T::getSpeed, 21},
        {T::getPaperType, 22},
        {T::startPaperLocate, 23},
        {T::firstTaskPaperWithdraw, 24},
        {T::endTaskFormfeed, 25},
        {T::startPrint, 26},
        {T::endPrint, 27},
        {T::setCanvasWidth, 28},
        {T::setPrintWidth, 29},
        {T::setXReference, 30},
        {T::setCompressRate, 31},
        {T::getSSIDList, 34},
        {T::RFIDReport, 43},
        {T::getWifiStatus, 44},
        {T::deleteWifi, 46},
        {T::printVerticalLineSample, 47},
        {T::setVerticalLineParameter, 48},
        {T::inkHeadClean, 49},
    };
    // An insertion shifts the kinds behind it too, so the lowest index printed shows where the
    // shift begins.
    for (const auto& [kind, index] : cases) EXPECT_EQ(static_cast<int>(kind), index) << index;
    EXPECT_EQ(static_cast<int>(PrinterState::colorMismatch), 13);
}

// The round trip also needs names to be unique within a table: two entries with the same name
// would read back as one value, and the other entry would fail.
TEST(EnumNamesTest, NamesReadBackAndUnlistedNamesAreUnknown) {
    for (const auto& e : kConnectTypeNames) {
        EXPECT_EQ(ConnectTypeExt::fromName(ConnectTypeExt::name(e.value)), e.value) << e.name;
    }
    for (const auto& e : kDeviceIsaNames) {
        EXPECT_EQ(DeviceISAExt::fromName(DeviceISAExt::name(e.value)), e.value) << e.name;
    }
    // Each text goes through four lookups, so a row says where a name belongs and also that the
    // other lookups refuse it. "ble" is a connect type while "BLE" is unknown, so case matters;
    // "tspl" and the empty text belong to none of the four.
    const struct {
        const char* text;
        ConnectType connect;
        DeviceISA isa;
        ValueReplaceUtil replace;
        PrinterTimerVersion timer;
    } cases[] = {
        {"ble", ConnectType::ble, DeviceISA::unknown, ValueReplaceUtil::unknown,
         PrinterTimerVersion::unknown},
        {"BLE", ConnectType::unknown, DeviceISA::unknown, ValueReplaceUtil::unknown,
         PrinterTimerVersion::unknown},
        {"TESSEL_A4", ConnectType::unknown, DeviceISA::TESSEL_A4, ValueReplaceUtil::unknown,
         PrinterTimerVersion::unknown},
        {"tspl", ConnectType::unknown, DeviceISA::unknown, ValueReplaceUtil::unknown,
         PrinterTimerVersion::unknown},
        {"standard", ConnectType::unknown, DeviceISA::unknown, ValueReplaceUtil::standard,
         PrinterTimerVersion::unknown},
        {"v1", ConnectType::unknown, DeviceISA::unknown, ValueReplaceUtil::unknown,
         PrinterTimerVersion::v1},
        {"", ConnectType::unknown, DeviceISA::unknown, ValueReplaceUtil::unknown,
         PrinterTimerVersion::unknown},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(ConnectTypeExt::fromName(t), c.connect) << c.text;
        EXPECT_EQ(DeviceISAExt::fromName(t), c.isa) << c.text;
        EXPECT_EQ(ValueReplaceUtilExt::fromName(t), c.replace) << c.text;
        EXPECT_EQ(PrinterTimerVersionExt::fromName(t), c.timer) << c.text;
    }
}

// A code without an enumerator gives an empty result, not a cast to a value outside the enum: 0
// and 1 are timer types, 2 is not.
TEST(EnumValuesTest, CodesAreLookedUpByValueNotPosition) {
    EXPECT_EQ(TimerTypeExt::fromValue(0), TimerType::clock);
    EXPECT_EQ(TimerTypeExt::fromValue(1), TimerType::countdown);
    EXPECT_FALSE(TimerTypeExt::fromValue(2).has_value());
    EXPECT_EQ(PrinterHeadDirectionExt::fromValue(1), PrinterHeadDirection::reverse);
    EXPECT_FALSE(PrinterHeadDirectionExt::fromValue(2).has_value());
    // Code that compares adapter states relies on this order.
    EXPECT_LT(ConnectorState::unauthorized, ConnectorState::off);
    EXPECT_LT(ConnectorState::off, ConnectorState::on);
    EXPECT_LT(ConnectorState::on, ConnectorState::disable);
}
