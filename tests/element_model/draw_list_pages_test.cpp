/*
 * Checks the helpers that work on a whole DrawList: the lowest element, the split of pictures from
 * the rest, the clearing of dithered images and the serial values of a page. Lists are built from
 * ready-made elements, passed to one helper and compared with values worked out by hand or with
 * untouched copies. The serial tests give dynamicFromPage a measuring callback that counts or
 * flags its calls, which shows when a new size is asked for.
 */
#include "element_model/items/draw_list_pages.h"

#include <gtest/gtest.h>

#include "canvas_test_support.h"

using namespace qm;
using namespace qm::model;
using namespace qm::model::DrawAttributesList;
using qm::model::test::element;

namespace {

// The start number is passed as text because its leading zeros set the width of the value: "007"
// plus 5 is written "012".
DrawAttributeItem serialElement(const char* start, std::int64_t interval, const char* prefix) {
    auto e = element(EditType::serialNumber, QRectF(0, 0, 20, 5));
    e.serialNumberItem =
        KELSerialNumberItem{.prefixStr = prefix, .startNumber = start, .interval = interval};
    return e;
}

// Both content types get the serial payload, so only contentType tells a counting code from a
// fixed one.
DrawAttributeItem serialCode(CodeContentType content) {
    auto e = element(EditType::oneCode, QRectF(0, 10, 30, 10));
    e.codeItem->contentType = content;
    e.codeItem->serialNumberItem = KELSerialNumberItem{.startNumber = "10", .interval = 10};
    return e;
}

TEST(DrawListPagesTest, LowestElement) {
    EXPECT_EQ(itemMaxY({}), 0);
    EXPECT_FALSE(maxYItem({}));
    // Height 10 at y 5, turned a quarter: the bounds reach the centre plus half the width.
    const auto turned = element(EditType::text, QRectF(0, 5, 30, 10), 90);
    // The centre lies at 5 + 10 / 2 = 10 and half the width is 15, giving 25.
    EXPECT_DOUBLE_EQ(itemMaxY({turned}), 10 + 15);
    const auto a = element(EditType::text, QRectF(0, 0, 10, 20));
    const auto b = element(EditType::text, QRectF(5, 10, 10, 10));
    const auto c = element(EditType::text, QRectF(0, 0, 10, 5));
    EXPECT_EQ(maxYItem({a, b, c})->id, b.id);  // equal bottoms: the later one
}

TEST(DrawListPagesTest, PicturesSeparatedFromTheRest) {
    const auto pic = element(EditType::picture, QRectF(0, 0, 5, 5));
    auto bare = element(EditType::picture, QRectF(0, 0, 5, 5));
    // Without its payload the element goes with the rest, although its kind still says picture.
    bare.pictureItem.reset();
    const auto text = element(EditType::text, QRectF(0, 0, 5, 5));
    const auto parts = separatePictureOrNormal({text, pic, bare});
    EXPECT_EQ(parts[0], DrawList({pic}));
    EXPECT_EQ(parts[1], DrawList({text, bare}));
}

TEST(DrawListPagesTest, DisposalDropsDitheredImages) {
    auto pic = element(EditType::picture, QRectF(0, 0, 5, 5));
    pic.pictureItem->imageModel.afterDitherImageModel =
        rj::models::RjFileImage{QByteArray("x"), 1, 1, rj::models::RjFileImageType::png};
    const auto plain = element(EditType::picture, QRectF(0, 0, 5, 5));
    const auto text = element(EditType::text, QRectF(0, 0, 5, 5));
    DrawList list{text, pic, plain};
    putBeforeDisposal(list);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], text);
    EXPECT_FALSE(list[1].pictureItem->imageModel.afterDitherImageModel);
    EXPECT_EQ(list[1].id, pic.id);
    EXPECT_EQ(list[2], plain);
}

TEST(DrawListPagesTest, SerialValuesPerPage) {
    // The value is start plus page times interval: page 1 gives 7 + 5 = 12, padded to three
    // digits, and page 200 gives 1007, which outgrows the padding and is not cut.
    const auto serial = serialElement("007", 5, "A-");
    const struct {
        std::int64_t page;
        const char* text;
    } cases[] = {{0, "A-007"}, {1, "A-012"}, {200, "A-1007"}};
    for (const auto& c : cases) {
        DrawList list{serial};
        int calls = 0;
        dynamicFromPage(list, c.page,
                        [&](const KELTextItem& t, QSizeF origin, EditType kind, double,
                            TextCalculateSizeType type) {
                            ++calls;
                            EXPECT_EQ(t.content, c.text);
                            EXPECT_EQ(origin, serial.size);
                            EXPECT_EQ(kind, EditType::serialNumber);
                            EXPECT_EQ(type, TextCalculateSizeType::upDataAttribute);
                            // The width is the length of the text, so the size checked below can
                            // only come from measuring the new content.
                            return std::optional<QSizeF>(QSizeF(t.content.size(), 5));
                        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(list[0].textItem->content, c.text);
        EXPECT_EQ(list[0].serialNumberItem->page, c.page);
        EXPECT_EQ(list[0].size, QSizeF(QString(c.text).size(), 5));
    }
}

TEST(DrawListPagesTest, SerialBarcodesFollowWithoutMeasuring) {
    const auto code = serialCode(CodeContentType::serial);
    const auto fixed = serialCode(CodeContentType::fixed);
    DrawList list{fixed, code};
    int calls = 0;
    // Start 10 and interval 10 give 10 + 3 * 10 = 40 on page 3.
    dynamicFromPage(list, 3, [&](auto&&...) {
        ++calls;
        return std::optional<QSizeF>();
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(list[0], fixed);
    EXPECT_EQ(list[1].textItem->content, "40");
    EXPECT_EQ(list[1].codeItem->serialNumberItem->page, 3);
    EXPECT_EQ(list[1].size, code.size);
}

// The fixed code still carries a serial payload, which alone must not make the list dynamic.
TEST(DrawListPagesTest, NoSerialsNoChange) {
    const DrawList before{element(EditType::text, QRectF(0, 0, 5, 5)),
                          serialCode(CodeContentType::fixed)};
    DrawList list = before;
    EXPECT_FALSE(isHasDynamic(list));
    bool called = false;
    dynamicFromPage(list, 4, [&](auto&&...) {
        called = true;
        return std::optional<QSizeF>();
    });
    EXPECT_FALSE(called);
    EXPECT_EQ(list, before);
}

TEST(DrawListPagesTest, SharedIdsAreEachUpdated) {
    auto a = serialElement("1", 1, "");
    auto b = serialElement("100", 1, "");
    // With one id for two elements, an update that looked elements up by id would mix their
    // values. The empty callback below also shows that the text is updated when nothing can
    // measure it.
    b.id = a.id;
    DrawList list{a, b};
    dynamicFromPage(list, 1, {});
    EXPECT_EQ(list[0].textItem->content, "2");
    EXPECT_EQ(list[1].textItem->content, "101");
}

}  // namespace
