/*
 * Exercises the canvas size, size category and font services against a fake cloud, plus the JSON
 * conversion of a size. Each network test first sets an answer for a method and path, then awaits
 * the call and inspects the value or the NetworkException. Malformed data surfaces as code -1,
 * except for size categories, which fall back to built-in defaults instead of failing.
 */
#include "services/canvas_info_service.h"

#include "services/content_services.h"
#include "services_fixture.h"

using namespace qm;
using namespace qm::services;
using qm::test::awaitTask;
using ServicesTest = qm::test::ServicesTest;

TEST(CanvasInfoServer, ReadsDefaultsAndWritesBase64) {
    // Only width and height are given, so the checks below pin the default of each absent key:
    // shape rectangle, type edit, count 0, empty texts and no useTimestamp.
    const auto s = CanvasInfoServerExt::fromServerJson(json::parse(R"({"width":40,"height":30})"));
    EXPECT_EQ(s.width, 40.0);
    EXPECT_EQ(s.height, 30.0);
    EXPECT_EQ(s.shapeType, model::CanvasShape::rectangle);
    EXPECT_EQ(s.type, core::CanvasInfoEnterType::edit);
    EXPECT_EQ(s.useNum, 0);
    EXPECT_TRUE(s.localId.isEmpty() && s.cloudId.isEmpty() && s.name.isEmpty() &&
                s.nameInch.isEmpty());
    EXPECT_EQ(s.deviceId, QString());
    EXPECT_FALSE(s.useTimestamp);

    core::CanvasInfoData withBytes = s;
    withBytes.bgUint8List = QByteArray("\x01\x02\x03", 3);
    const Json j = CanvasInfoServerExt::toServerJson(withBytes);
    EXPECT_EQ(j.at("bgUint8List"), "AQID");
    // Without bytes the key is still written, with null as its value, so the set of keys does not
    // depend on the content.
    EXPECT_EQ(CanvasInfoServerExt::toServerJson(s).at("bgUint8List"), Json());
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
    // Comparing the joined keys pins their order as well as their presence; adding or moving a
    // field in the writer changes this text.
    EXPECT_EQ(
        keys.join(','),
        "localId,cloudId,useTimestamp,cUpdateTimestamp,cCreateTimestamp,lUpdateTimestamp,"
        "lCreateTimestamp,deviceId,width,height,name,shapeType,nameInch,type,useNum,bgUint8List");
    EXPECT_EQ(CanvasInfoServerExt::fromServerJson(j).bgUint8List, withBytes.bgUint8List);
    // A fractional count is cut, not rounded (3.9 gives 3), and the unknown shape 7 and type 9 are
    // tolerated rather than thrown.
    EXPECT_EQ(
        CanvasInfoServerExt::fromServerJson(json::parse(R"({"useNum":3.9,"shapeType":7,"type":9})"))
            .useNum,
        3);
    // Wrong JSON types are refused, not converted. A shapeType of 1.0 fails for being a float
    // although it is whole, 1e300 is outside any integer range, and 18446744073709551615 is
    // 2^64-1, too big for a signed 64-bit integer.
    for (const char* bad :
         {R"({"name":5})", R"({"width":"40"})", R"({"shapeType":1.0})", R"({"useNum":1e300})",
          R"({"localId":[]})", R"({"shapeType":18446744073709551615})"}) {
        EXPECT_THROW(CanvasInfoServerExt::fromServerJson(json::parse(bad)), JsonTypeError) << bad;
    }
}

TEST_F(ServicesTest, SizeUpdateNeedsAnIntegerCloudId) {
    core::CanvasInfoData size;
    size.cloudId = "abc";
    EXPECT_EQ(awaitTask(CanvasInfoService(net).updateUserCanvas(size))
                  .errorAs<core::NetworkException>()
                  ->code(),
              -1);
    // The id is converted before anything is sent, so a bad one costs no request.
    EXPECT_TRUE(cloud.requests.empty());
}

TEST_F(ServicesTest, SizeListsAreRead) {
    cloud.answerJson(
        "GET", "/printer/canvasInfo/list",
        R"({"code":200,"data":[{"cloudId":"9","width":40,"height":30,"shapeType":0,"type":2,"useNum":4}]})");
    const auto list = awaitTask(CanvasInfoService(net).getCanvasInfoList(
        core::CanvasInfoEnterType::pdf, model::CanvasShape::none));
    ASSERT_TRUE(list.value && list.value->data);
    ASSERT_EQ(list.value->data->size(), 1u);
    EXPECT_EQ(list.value->data->front().cloudId, "9");
    EXPECT_EQ(list.value->data->front().shapeType, model::CanvasShape::none);
    EXPECT_EQ(list.value->data->front().type, core::CanvasInfoEnterType::pdf);

    // An object where the list is expected is an error, not an empty list.
    cloud.answerJson("GET", "/printer/canvasInfo/list", R"({"code":200,"data":{"records":[]}})");
    EXPECT_EQ(awaitTask(CanvasInfoService(net).getCanvasInfoList(core::CanvasInfoEnterType::pdf,
                                                                 model::CanvasShape::none))
                  .errorAs<core::NetworkException>()
                  ->code(),
              -1);
}

TEST_F(ServicesTest, SizeCategoriesNeverFail) {
    CanvasInfoService sizes(net);
    const auto defaults = CanvasInfoService::defaultTypes();
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[0].typeValue, model::CanvasShape::none);

    // An empty list is replaced by the three defaults, while the server's code 0 is passed through
    // and counts as success.
    cloud.answerJson("GET", "/printer/canvasInfo/getAllType", R"({"code":0,"data":[]})");
    auto empty = awaitTask(sizes.getTypeList());
    EXPECT_TRUE(empty.value->success);
    EXPECT_EQ(empty.value->code, 0);
    EXPECT_EQ(*empty.value->data, defaults);

    // Even an HTTP 500 is turned into an ordinary reply with code 200 and the defaults, so callers
    // need no error branch.
    cloud.answerJson("GET", "/printer/canvasInfo/getAllType", R"({})", 500);
    auto failed = awaitTask(sizes.getTypeList());
    EXPECT_EQ(failed.value->code, 200);
    EXPECT_EQ(*failed.value->data, defaults);

    cloud.answerJson("GET", "/printer/canvasInfo/getAllType",
                     R"({"code":200,"data":[{"typeName":"Big","typeValue":9}]})");
    auto given = awaitTask(sizes.getTypeList());
    ASSERT_EQ(given.value->data->size(), 1u);
    // A non-empty answer replaces the defaults entirely, and its unknown shape 9 is read as
    // rectangle.
    EXPECT_EQ(given.value->data->front().typeValue, model::CanvasShape::rectangle);
}

TEST_F(ServicesTest, FontCatalogueIsRead) {
    cloud.answerJson(
        "GET", "/printer/font/getFontInfo",
        R"({"code":200,"data":[{"id":3,"name":"Serif","typeId":2,"fontPath":"http://f/serif.ttf"}]})");
    auto list = awaitTask(FontService(net).getFontList(2));
    ASSERT_TRUE(list.value && list.value->data);
    ASSERT_EQ(list.value->data->size(), 1u);
    EXPECT_EQ(list.value->data->front().name, "Serif");

    // No entry for an address: no data, still a success.
    auto none = awaitTask(PatternInfoService(net).getFontInfoByUrl("http://f/a.ttf"));
    // This call comes before an answer is set for getFontInfoByUrl; placed after it, the empty
    // case would no longer be covered.
    ASSERT_TRUE(none.value);
    EXPECT_TRUE(none.value->success);
    EXPECT_FALSE(none.value->data);

    cloud.answerJson("GET", "/printer/font/getFontInfoByUrl",
                     R"({"code":200,"data":{"id":5,"name":"Mono","typeId":1}})");
    auto one = awaitTask(PatternInfoService(net).getFontInfoByUrl("http://f/mono.ttf"));
    ASSERT_TRUE(one.value && one.value->data);
    EXPECT_EQ(one.value->data->id, 5);

    // One entry without its id fails the whole list instead of being skipped.
    cloud.answerJson("GET", "/printer/font/getFontInfo",
                     R"({"code":200,"data":[{"name":"no id"}]})");
    EXPECT_EQ(awaitTask(FontService(net).getFontList(2)).errorAs<core::NetworkException>()->code(),
              -1);
}
