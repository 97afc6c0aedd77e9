// Copies, resizes, alignment, new elements and their default sizes, property edits, serial
// values per page, and a read-only tab refusing every edit.

#include <QRegularExpression>
#include <cmath>
#include <functional>

#include "draw_manager_test_support.h"
#include "element_model/canvas/element_geometry.h"
#include "element_model/fonts/font_size_fit.h"
#include "element_model/items/text_limits.h"

namespace qm::editor::test {
namespace {

using model::CodeEncodingType;

// Drives a tab's draw manager through its commands and checks what they leave in the element list,
// the selection, the undo records and the toasts. A test loads boxes and gets their ids back,
// selects with tap, runs a command on dm and reads the element again with get, because an element
// read earlier is a copy that later commands do not change. Expected positions are worked out from
// rotated bounds wherever an element is turned. Tests that depend on the label's size or
// compatibility level open their own tab before anything else.
TEST_F(TabTest, CopyLandsTwentyScreenPixelsAwayWithAShortId) {
    const QStringList ids = load(
        {box(EditType::text, QRectF(3, 4, 10, 5)), box(EditType::shape, QRectF(20, 4, 10, 10))});
    // The copy's offset is 20 screen pixels divided by the scale: 20 / 2 = 10, so the origin (3,
    // 4) becomes (13, 14).
    cs().setCanvasScale(2);
    tap(ids[0]);
    dm->copy();
    const DrawList sel = dm->selectedList();
    ASSERT_EQ(sel.size(), 1);
    // The anchors make the whole id match: five lowercase hex digits between "[#" and "]", no more
    // and no fewer.
    EXPECT_TRUE(QRegularExpression("^\\[#[0-9a-f]{5}\\]$").match(sel[0].id).hasMatch())
        << sel[0].id.toStdString();
    EXPECT_EQ(sel[0].origin, QPointF(13, 14));
    EXPECT_EQ(sel[0].textItem, get(ids[0]).textItem);

    tap(ids[0]);
    tap(ids[1], true);
    dm->copy();
    // One copied element left one entry selected; copying two leaves four, so the selection's size
    // is not simply the number of copies.
    EXPECT_EQ(dm->selectedList().size(), 4);
}

// A copy that would take the label's texts past their total is left out and said so at
// once; the copies that fit are made, and the label still saves.
TEST_F(TabTest, CopiesPastTheTextsTogetherAreLeftOutAndSaidSo) {
    using model::kMaxTextLength;
    using model::kMaxTotalTextLength;
    DrawList items;
    // Three texts of the longest, a serial number of 1,000 characters and a shape: the
    // serial number's copy fits, a long text's does not, the shape's draws no text.
    for (int i = 0; i < 3; ++i) {
        auto t = box(EditType::text, QRectF(2, 2 + 8 * i, 20, 6));
        t.textItem->content = QString(kMaxTextLength, u'W');
        items << t;
    }
    auto serial = box(EditType::serialNumber, QRectF(30, 2, 20, 6));
    // 995 prefix letters and the five digits of 00001 make up the 1,000 characters.
    serial.serialNumberItem =
        model::KELSerialNumberItem{.prefixStr = QString(995, u'P'), .startNumber = "00001"};
    items << serial << box(EditType::shape, QRectF(30, 20, 10, 10));
    const QStringList ids = load(items);
    const auto total = [&] { return model::textLength(cs().showDrawList()); };
    ASSERT_EQ(total(), 3 * kMaxTextLength + 1000);

    tap(ids[0]);
    tap(ids[3], true);
    tap(ids[4], true);
    dm->copy();
    // Five elements and two copies make seven. The serial number's copy accounts for the 1,000
    // characters added to the total, and a single toast reports the text left out.
    EXPECT_EQ(cs().showDrawList().size(), 7);
    EXPECT_EQ(total(), 3 * kMaxTextLength + 2000);
    EXPECT_EQ(toasts, QStringList({QString::fromLatin1(kTemplateTextLengthLimitKey)}));

    // Copied from the element's own button: nothing is made.
    toasts.clear();
    tap(ids[1]);
    // The label now holds three of the longest texts and 2,000 characters more, so a fourth long
    // text is refused even when it is the one element passed in.
    dm->copy(get(ids[1]));
    EXPECT_EQ(cs().showDrawList().size(), 7);
    EXPECT_EQ(toasts, QStringList({QString::fromLatin1(kTemplateTextLengthLimitKey)}));
    EXPECT_LE(total(), kMaxTotalTextLength);

    // Within the total a copy says nothing.
    toasts.clear();
    dm->unCheckList();
    tap(ids[3]);
    // Copying follows the selection, so this makes sure that the serial number alone is copied:
    // 1,000 more characters, which still fit where a long text did not.
    ASSERT_EQ(selectedIds(), QStringList({ids[3]}));
    dm->copy();
    EXPECT_EQ(cs().showDrawList().size(), 8);
    EXPECT_TRUE(toasts.isEmpty());
}

// At 90 degrees a horizontal drag on screen runs along the element's own height, so a delta of (6,
// 0) turns 20 x 10 into 20 x 16. The bounds start at left 15, top 5, and are 10 wide; they must
// grow to 16 wide from that same corner, which means the unrotated origin has to move from (10,
// 10) to (13, 7).
TEST_F(TabTest, RotatedResizeSwapsTheDeltaAndPinsTheCorner) {
    const QStringList ids = load({box(EditType::shape, QRectF(10, 10, 20, 10), 90)});
    tap(ids[0]);
    const QRectF before = model::rotatedAabb(get(ids[0]));
    dm->zoomSize(true, {6, 0});
    const auto after = get(ids[0]);
    EXPECT_DOUBLE_EQ(after.size.width(), 20);
    EXPECT_DOUBLE_EQ(after.size.height(), 16);
    const QRectF r = model::rotatedAabb(after);
    EXPECT_NEAR(r.left(), before.left(), 1e-9);
    EXPECT_NEAR(r.top(), before.top(), 1e-9);
    EXPECT_NEAR(r.width(), 16, 1e-9);
}

// Resizing about a turned element's centre would shift its visible corner, so the origin has to
// make up for it. At 90 degrees the 12 x 4 box has bounds at (9, 3); for 20 x 9 the bounds become
// 9 x 20, the centre (13.5, 13) and the origin (3.5, 8.5). The angles 30 and 135 cover bounds that
// are not a plain swap of the sides.
TEST_F(TabTest, PinnedOriginForAnyAngle) {
    for (double angle : {0.0, 30.0, 90.0, 135.0, 270.0}) {
        SCOPED_TRACE(angle);
        auto e = box(EditType::shape, QRectF(5, 7, 12, 4), angle);
        const QRectF before = model::rotatedAabb(e);
        // Worked out while e still has its old size, since the corner to keep comes from the old
        // bounds; the new size is set afterwards.
        e.origin = CanvasStateShareDrawManager::pinnedOriginForSize(e, QSizeF(20, 9));
        e.size = QSizeF(20, 9);
        const QRectF after = model::rotatedAabb(e);
        EXPECT_NEAR(after.left(), before.left(), 1e-9);
        EXPECT_NEAR(after.top(), before.top(), 1e-9);
    }
}

TEST_F(TabTest, AlignmentUsesRotatedBounds) {
    // A square at 45 degrees: its lowest corner lands on the bottom safety margin.
    const QStringList ids = load({box(EditType::shape, QRectF(20, 5, 10, 10), 45),
                                  box(EditType::shape, QRectF(40, 5, 10, 10))});
    tap(ids[0]);
    dm->upDataAlignment(MenuActionType::alignmentBottom);
    const auto sq = get(ids[0]);
    // The centre lies half a diagonal above the lowest corner: 39.5 - 7.07 = 32.43. Aligning by
    // the unrotated box would put it at 34.5 and push the corner past the margin.
    EXPECT_NEAR(model::center(sq).y() + 5 * std::sqrt(2.0), 39.5, 1e-9);
    EXPECT_NEAR(model::center(sq).x(), 25, 1e-9);
    EXPECT_NEAR(model::rotatedAabb(sq).bottom(), 39.5, 1e-9);

    dm->upDataAlignment(MenuActionType::alignmentLeft);
    EXPECT_NEAR(model::rotatedAabb(get(ids[0])).left(), 0.5, 1e-9);

    // Two elements align within their own frame.
    tap(ids[1], true);
    // Read before the command, because pulling the second square to the left changes the box that
    // the selection spans.
    const double left = cs().getMultipleBoxRect().left();
    dm->upDataAlignment(MenuActionType::alignmentLeft);
    EXPECT_NEAR(model::rotatedAabb(get(ids[1])).left(), left, 1e-9);
    EXPECT_NEAR(model::rotatedAabb(get(ids[0])).left(), left, 1e-9);
}

TEST_F(TabTest, RotateAndLayers) {
    const QStringList ids = load(
        {box(EditType::shape, QRectF(1, 1, 5, 5), 315), box(EditType::shape, QRectF(10, 1, 5, 5))});
    tap(ids[0]);
    // A turn adds 90 degrees and wraps at 360: 315 + 90 = 405, which is stored as 45.
    dm->rotate();
    EXPECT_EQ(get(ids[0]).angle, 45);
    dm->upDataLayerIndex(ItemLayerMovePosition::moveToTop);
    EXPECT_EQ(cs().drawList().last().id, ids[0]);
    // Moving up an element that is already on top leaves it there.
    dm->upDataLayerIndex(ItemLayerMovePosition::moveUp);
    EXPECT_EQ(cs().drawList().last().id, ids[0]);
    dm->upDataLayerIndex(ItemLayerMovePosition::moveToBottom);
    EXPECT_EQ(cs().drawList().first().id, ids[0]);
    // The draw list also carries a multipleBox entry among the elements, so an index into it is
    // not simply an element's rank.
    EXPECT_EQ(cs().drawList()[1].editType, EditType::multipleBox);
}

TEST_F(TabTest, DefaultFontSizeFollowsLabelWidth) {
    // The size is 15 for 300 mm of width, rounded to a whole number and held between 2 and 15. For
    // example, 110 gives 5.5 and becomes 6, 10 gives 0.5 and is raised to 2, and 600 gives 30 and
    // is cut to 15.
    const struct {
        double width, fontSize;
    } cases[] = {{40, 2}, {100, 5}, {300, 15}, {10, 2}, {110, 6}, {600, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        open(QSizeF(c.width, 30));
        EXPECT_EQ(CanvasStateShareDrawManager::defaultFontSize(c.width / 300), c.fontSize);
        dm->putDrawText();
        const auto e = *dm->currentItem();
        EXPECT_EQ(e.textItem->textStyle.fontSize, c.fontSize);
        // "Double Click Edit" at the fake measure, plus 15 mm per 300 mm of label width.
        EXPECT_NEAR(e.size.width(), 17 * c.fontSize * 0.5 + c.width / 300 * 15, 1e-9);
        // A new text starts at the safety margin, half a millimetre in from the left and top
        // edges.
        EXPECT_EQ(e.origin, QPointF(0.5, 0.5));
    }
}

TEST_F(TabTest, NewCodeSizes) {
    // Without a symbology the kind decides: code128 for a bar code, QR for a two-dimensional one.
    // A flat code is half as high as it is wide, which holds for PDF417 although its kind is
    // twoCode.
    const struct {
        const char* name;
        QSizeF label;
        EditType kind;
        std::optional<CodeEncodingType> symbology;
        CodeEncodingType expected;
        bool flat;
    } cases[] = {
        {"bar code", {60, 40}, EditType::oneCode, {}, CodeEncodingType::code128, true},
        {"QR code", {60, 40}, EditType::twoCode, {}, CodeEncodingType::qrCode, false},
        {"PDF417",
         {60, 40},
         EditType::twoCode,
         CodeEncodingType::pdf417,
         CodeEncodingType::pdf417,
         true},
        {"small label", {12, 6}, EditType::twoCode, {}, CodeEncodingType::qrCode, false},
        {"tiny label", {4, 3}, EditType::oneCode, {}, CodeEncodingType::code128, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.label);
        const auto e = dm->initCodeItem(c.symbology, c.kind);
        EXPECT_EQ(e.codeItem->barCodeType, c.expected);
        // Half the smaller side of a third of the label, raised to three text lines but
        // never past half the safe area.
        double b = std::min(c.label.width(), c.label.height()) / 6;
        model::KELTextItem probe{.content = "123456"};
        probe.textStyle.fontSize = 1.0;
        const double a = 3 * model::KELTextItemDyCode::textRealHeight(probe);
        // The 1 taken off is the 0.5 margin on both sides. On the 12 x 6 label b starts at 6 / 6 =
        // 1 and can rise to at most (6 - 1) / 2 = 2.5; on the 4 x 3 label it starts at 0.5 and can
        // rise to 1.
        if (a > b) b = std::min(a, (std::min(c.label.width(), c.label.height()) - 1) / 2);
        EXPECT_NEAR(e.size.width(), 2 * b, 1e-9);
        EXPECT_NEAR(e.size.height(), c.flat ? b : 2 * b, 1e-9);
        EXPECT_EQ(e.scaleMode, c.kind == EditType::twoCode ? model::ScaleMode::equal
                                                           : model::ScaleMode::nonEqual);
        const double fs = *e.textItem->textStyle.fontSize;
        EXPECT_EQ(fs * 2, std::round(fs * 2));  // whole or half sizes only
        // Rounding to the nearest half moves the size by at most 0.25, which the tolerance of 0.3
        // allows for.
        EXPECT_NEAR(fs, model::DoubleTextFontSize::calculateFontSize(b / 3), 0.3);
    }
}

TEST_F(TabTest, Pdf417SwitchAndCodeContent) {
    auto qr = box(EditType::twoCode, QRectF(1, 1, 30, 30));
    qr.codeItem = model::KELCodeItem{};
    qr.textItem = model::KELTextItem{.content = "1"};
    const QStringList ids = load({qr});
    tap(ids[0]);
    // Longer content must not resize the code; the box stays 30 x 30.
    dm->upDateDrawText({.string = QStringLiteral("a much longer content")});
    EXPECT_EQ(get(ids[0]).size, QSizeF(30, 30));
    dm->upDataCode(CodeEncodingType::pdf417);
    EXPECT_EQ(get(ids[0]).size, QSizeF(30, 15));
    // An edit that names no symbology must not halve the height a second time, which would give
    // 7.5.
    dm->upDataCode(std::nullopt, model::PTextPosition::none);
    EXPECT_EQ(get(ids[0]).size, QSizeF(30, 15));
    // Going back to QR makes the box square again at the width it kept.
    dm->upDataCode(CodeEncodingType::qrCode);
    EXPECT_EQ(get(ids[0]).size, QSizeF(30, 30));
}

TEST_F(TabTest, BoldAndColour) {
    auto text = box(EditType::text, QRectF(1, 1, 10, 5));
    const QStringList ids = load({text, box(EditType::shape, QRectF(20, 1, 10, 10))});
    tap(ids[0]);
    // Bold is weight 700 and taking it off gives 400, not an unset weight. The edit also leaves
    // the text in the scaled size mode.
    dm->upDataFontStyle(true, FontStyleType::bold);
    EXPECT_EQ(get(ids[0]).textItem->textStyle.fontWeight, FontWeight::w700);
    EXPECT_EQ(get(ids[0]).textItem->sizeCalcMode, model::TextCalcMode::scaled);
    dm->upDataFontStyle(false, FontStyleType::bold);
    EXPECT_EQ(get(ids[0]).textItem->textStyle.fontWeight, FontWeight::w400);

    tap(ids[1], true);
    model::TextStyle red;
    // Emptied so that the style passed on brings no font features along with the colour.
    red.fontFeatures.clear();
    red.color = Color::fromRgba(255, 0, 0);
    dm->upDateDrawText({.textStyle = red});
    // The shape has no text style to colour, so it takes the colour on the element itself; the
    // text takes it in both places.
    EXPECT_EQ(get(ids[1]).color, *red.color);
    EXPECT_EQ(get(ids[0]).textItem->textStyle.color, red.color);
    EXPECT_EQ(get(ids[0]).color, *red.color);
}

TEST_F(TabTest, SerialValuesPerPage) {
    dm->putDrawSerialNumber();
    EXPECT_EQ(dm->currentItem()->textItem->content, "00001");
    dm->upDateDrawSerialNumber({}, {}, QStringLiteral("009"), 2);
    const auto serial = *dm->currentItem();
    EXPECT_EQ(serial.textItem->content, "009");
    // The value is the start plus page times step, with the page counted from 0: page 5 gives 9 +
    // 5 * 2 = 19. It is padded to the three digits of "009", and page 500 shows that a longer
    // number, 1009, is not cut.
    const struct {
        std::int64_t page;
        const char* text;
    } cases[] = {{0, "009"}, {1, "011"}, {5, "019"}, {500, "1009"}};
    for (const auto& c : cases) {
        const DrawList page = dm->dynamicToPage({serial}, c.page);
        EXPECT_EQ(page[0].textItem->content, c.text) << c.page;
        // Measured again in the element's own box.
        EXPECT_EQ(page[0].size,
                  fakeBox(*page[0].textItem, EditType::serialNumber, c.text, serial.size));
    }
}

TEST_F(TabTest, DateEditRewritesTheTextAndItsSize) {
    dm->putDrawDate();
    const auto before = *dm->currentItem();
    EXPECT_TRUE(before.dateItem->isRealTime);
    // Adding the date may leave records of its own, so the edit is measured as a difference from
    // here.
    const auto records = cs().recordList().size();
    const auto e = dm->upDateDrawDate(
        {.ymdDateTime = DateTime::fromQDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9))),
         .hmsDateTime = DateTime::fromQDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9))),
         .isRealTime = false,
         .ymdFormat = QStringLiteral("dd.MM.yyyy"),
         .hmsFormat = QStringLiteral("HH:mm")});
    ASSERT_TRUE(e);
    // Date and time are formatted apart and joined by one space; the nine seconds drop out because
    // HH:mm does not show them.
    EXPECT_EQ(e->textItem->content, "29.02.2024 13:05");
    // The box keeps its width; the height follows the text laid out in it.
    EXPECT_EQ(e->size, fakeBox(*e->textItem, EditType::date, "29.02.2024 13:05", before.size));
    EXPECT_EQ(e->size.width(), before.size.width());
    // One record for the element, none at the end.
    EXPECT_EQ(cs().recordList().size() - records, 1);

    // Not a date: nothing happens.
    const QStringList ids = load({box(EditType::text, QRectF(1, 1, 10, 5))});
    tap(ids[0]);
    EXPECT_FALSE(dm->upDateDrawDate({.isRealTime = true}));
    // The one record is the one that load leaves; the refused edit adds none.
    EXPECT_EQ(cs().recordList().size(), 1);
}

TEST_F(TabTest, SpreadsheetTextGoesBelowEverything) {
    const QStringList ids = load({box(EditType::shape, QRectF(1, 1, 10, 10), 45)});
    const auto e = *dm->putExcelBindingText(QStringLiteral("col"));
    EXPECT_NEAR(e.size.width(), 54, 1e-9);
    EXPECT_NEAR(e.origin.x(), 3, 1e-9);
    // The square's centre is (6, 6) and its half diagonal 7.07, so the text starts at 13.07 and
    // not at the unrotated bottom, 11.
    EXPECT_NEAR(e.origin.y(), model::rotatedAabb(get(ids[0])).bottom(), 1e-9);
    EXPECT_EQ(selectedIds(), QStringList{e.id});
}

TEST_F(TabTest, ReadOnlyTabRefusesEveryEdit) {
    using DM = CanvasStateShareDrawManager;
    const struct {
        const char* name;
        std::function<void(DM&)> op;
    } ops[] = {
        {"move",
         [](DM& d) {
             d.move({5, 5});
         }},
        {"resize",
         [](DM& d) {
             d.zoomSize(true, {5, 5});
         }},
        {"rotate", [](DM& d) { d.rotate(); }},
        {"lock", [](DM& d) { d.changeLock(true); }},
        {"layer", [](DM& d) { d.upDataLayerIndex(ItemLayerMovePosition::moveToBottom); }},
        {"align", [](DM& d) { d.upDataAlignment(MenuActionType::alignmentRight); }},
        {"fields", [](DM& d) { d.updatePositionOrSize(9, 9, 9, 9); }},
        {"copy", [](DM& d) { d.copy(); }},
        {"remove", [](DM& d) { d.remove(std::nullopt); }},
        {"clear", [](DM& d) { d.clearDraw(); }},
        {"new text", [](DM& d) { d.putDrawText(); }},
        {"new code", [](DM& d) { d.putDrawBarCode(EditType::twoCode); }},
        {"new serial", [](DM& d) { d.putDrawSerialNumber(); }},
        {"spreadsheet text", [](DM& d) { d.putExcelBindingText("x"); }},
        {"text", [](DM& d) { d.upDateDrawText({.string = QStringLiteral("y")}); }},
        {"bold", [](DM& d) { d.upDataFontStyle(true, FontStyleType::bold); }},
        {"basic", [](DM& d) { d.upDataBasic({.changes = {.angle = 30}}); }},
        {"undo", [](DM& d) { d.undo(); }},
        {"redo", [](DM& d) { d.restore(); }},
        {"new shape", [](DM& d) { d.putDrawShape(model::ShapeType::circle); }},
        {"material",
         [](DM& d) {
             EXPECT_EQ(
                 qm::test::awaitTask(d.putMaterial({.name = "m", .width = 2, .height = 1})).value,
                 false);
         }},
        {"palette", [](DM& d) { run(d.bottomBarAction(EditType::text)); }},
        {"font choice", [](DM& d) { run(d.upDataFontName(true, {}, std::nullopt)); }},
    };
    for (auto level : {compat::TemplateCompatLevel::danger, compat::TemplateCompatLevel::blocked}) {
        for (const auto& o : ops) {
            SCOPED_TRACE(o.name);
            // Opened anew for each operation, so that nothing one of them did can hide or cause a
            // change in the next.
            open(QSizeF(60, 40), EnterEditType::localMinePattern, level);
            ASSERT_TRUE(dm->isReadOnly());
            const QStringList ids = load({box(EditType::text, QRectF(1, 1, 10, 5))});
            tap(ids[0]);  // viewing and selecting stay possible
            // Many of the operations act on the selection; with nothing selected the list could
            // stay the same for that reason and not because the tab refuses.
            ASSERT_EQ(selectedIds(), QStringList{ids[0]});
            const DrawList before = cs().drawList();
            o.op(*dm);
            EXPECT_EQ(cs().drawList(), before);
            EXPECT_EQ(cs().recordList().size(), 1);
        }
    }
    // The warning level still lets the tab be edited; read-only begins with the two levels above.
    open(QSizeF(60, 40), EnterEditType::localMinePattern, compat::TemplateCompatLevel::warning);
    EXPECT_FALSE(dm->isReadOnly());
}

}  // namespace
}  // namespace qm::editor::test
