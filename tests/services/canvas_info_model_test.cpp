/*
 * Checks how a canvas size record is built, both from a whole template with a given name and from
 * a bare canvas description. The fake clock makes the timestamps predictable, while the random
 * local ids can only be checked by their UUID version and by differing between two conversions.
 */
#include "services/canvas_info_model.h"

#include <QUuid>

#include "foundation/async/clock.h"
#include "services_fixture.h"

using namespace qm;
using namespace qm::services;
using ServicesTest = qm::test::ServicesTest;

TEST_F(ServicesTest, LabelSizeFromATemplatesCanvas) {
    FakeClock clock;
    Clock::Override useClock(clock);
    // The clock counts microseconds but the record keeps millisecond text, so 1700000000123000
    // must come out as "1700000000123".
    clock.setNowMicros(1'700'000'000'123'000);  // 2023-11-14 22:13:20.123 UTC

    auto m = model::PatternModel::fromJson(
        Json::parse(R"({"canvasInfo": {"size": {"width": 40, "height": 30},
        "shapeType": 1, "bgImageDate": "AQID",
        "bgItem": {"id": 4, "title": "Kraft", "thumbnail": "t.png", "type": 0, "colorHex": "#FF0000"}}})"));
    const core::CanvasInfoData d = PatternModelExt::canvasInfoModel(m, QStringLiteral("Jam jar"));
    EXPECT_EQ(d.name, "Jam jar");
    EXPECT_EQ(d.width, 40.0);
    EXPECT_EQ(d.height, 30.0);
    EXPECT_EQ(d.shapeType, model::CanvasShape::circle);
    // "AQID" in the template is Base64 for the bytes 1, 2, 3.
    EXPECT_EQ(d.bgUint8List, QByteArray("\x01\x02\x03", 3));
    ASSERT_TRUE(d.bgItem);
    EXPECT_EQ(d.bgItem->id, 4);
    EXPECT_EQ(QUuid::fromString(d.localId).version(), QUuid::Random);
    EXPECT_TRUE(d.cloudId.isEmpty());
    EXPECT_EQ(d.useTimestamp, "1700000000123");
    EXPECT_EQ(d.lCreateTimestamp, "1700000000123");
    EXPECT_EQ(d.lUpdateTimestamp, "1700000000123");
    EXPECT_FALSE(d.cCreateTimestamp);
    EXPECT_FALSE(d.cUpdateTimestamp);
    EXPECT_EQ(d.deviceId, "dev-uuid-1");
    EXPECT_TRUE(d.nameInch.isEmpty());
    EXPECT_EQ(d.type, core::CanvasInfoEnterType::edit);
    EXPECT_EQ(d.useNum, 0);

    // Without a name: today's local date.
    const auto plain = PatternCanvasInfoModelExt::canvasInfoModel(m.canvasInfo);
    // The expected date goes through local time too, because 22:13 UTC is already the 15th at
    // UTC+2 and further east.
    EXPECT_EQ(plain.name,
              QDateTime::fromMSecsSinceEpoch(1'700'000'000'123).toLocalTime().toString("yyyyMMdd"));
    EXPECT_NE(plain.localId, d.localId);
}
