// The case tables of the element panels: line thickness limits on real tabs, the date
// offset, serial previews and fields, the filter slider, remembered label sizes, the page
// indicator, the error card and the palette.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/panels/canvas_info_side.h"
#include "editor/panels/canvas_page_indicator.h"
#include "editor/panels/date_info_side.h"
#include "editor/panels/pattern_item_info.h"
#include "editor/panels/pattern_items_side.h"
#include "editor/panels/picture_info_side.h"
#include "editor/panels/serial_number_info_side.h"
#include "editor/panels/shape_info_side.h"
#include "l10n/translate_keys.h"
#include "panels_test_support.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/loaders/default_error_tip_widget.h"
#include "widgets/shortcuts/editor_intents.h"

namespace qm::panels::test {
namespace {

// Checks the element panels through tables of inputs and expected results. Most tests build a
// panel from a sample element or label, find its fields by object name, act on them as a user
// would, and compare the shown text or the call that reached RecordingEditor, written as a short
// string. Pure helpers such as dateOffsetText and CanvasSizeMemory are called directly, and
// pictures are judged by reading pixels. Tests that type show and activate their window first,
// because focus decides when a field reports.
class PanelTables : public ::testing::Test {
protected:
    void SetUp() override { qm::test::widgetApp(); }
    // New for each test, so its calls list starts empty. As a fixture member it also outlives the
    // panels in the test body that hold its address.
    RecordingEditor ed;
};

// The thickness field's maximum comes from the tab's draw manager for the label size.
TEST_F(PanelTables, LineThicknessLimitsFollowTheLabel) {
    struct Case {
        QSizeF label;
        model::ShapeType shape;
        double angle;
        double stroke;
        const char* max;
    };
    // For a line the angle matters: on a 60 x 10 label the limit is 6.0 when it lies flat and 10.0
    // when it stands upright. Both 90 and 270 degrees are listed because either one makes it
    // upright. For rectangles the label decides, 10.0 on 100 x 30 but 4.0 on 12 x 12.
    const Case cases[] = {
        {{100, 30}, model::ShapeType::rectangle, 0, 0.4, "10.0"},
        {{12, 12}, model::ShapeType::rectangle, 0, 0.4, "4.0"},
        // The computed largest is 0: the present thickness is the maximum.
        {{4, 4}, model::ShapeType::rectangle, 0, 0.3, "0.3"},
        {{60, 10}, model::ShapeType::line, 0, 0.4, "6.0"},
        {{60, 10}, model::ShapeType::line, 90, 0.4, "10.0"},
        {{60, 10}, model::ShapeType::line, 270, 0.4, "10.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label.width() << "x" << c.label.height() << " "
                                        << c.angle << " " << c.max);
        // The tab's state is kept under this id, outside the test, so a new id for each case keeps
        // one label size from leaking into the next.
        const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        model::PatternModel doc;
        doc.canvasInfo.size = c.label;
        // The state and the draw manager are registered under the id before the editor and the
        // panel are built, since the panel asks for its limits while it is being constructed.
        editor::EditSaveTemplateState::initState({.patternModel = doc}, tabId);
        editor::CanvasStateShareDrawManager::getOrAdd(tabId, doc);
        DrawManagerPanelEditor real(tabId, {});
        // The element stays 3 x 3 in every case, so a different maximum comes from the label, the
        // shape, the angle or the thickness and not from the element's size.
        auto e = element(EditType::shape, QSizeF(3, 3));
        e.angle = c.angle;
        e.shapeItem->shapeType = c.shape;
        e.shapeItem->strokeWidth = c.stroke;
        ShapeInfoSide side(e, &real);
        auto* f = numberIn(&side, "lineThicknessField");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->config().min, "0.2");
        EXPECT_EQ(f->config().max, c.max);
        // Millimetres, and said so, also while the label is shown in inches.
        auto* title = side.findChild<widgets::FormItemContainer*>("lineThicknessField");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->titleLabel()->text(),
                  l10n::translate(QStringLiteral("Line Thickness")) + QStringLiteral(" (mm)"));
        // Lines keep no ratio switch.
        EXPECT_EQ(side.findChild<QWidget*>("equalRatioSwitch") == nullptr,
                  c.shape == model::ShapeType::line);
        // The corner row is a rounded rectangle's only.
        EXPECT_EQ(side.findChild<QWidget*>("roundedCornerField"), nullptr);
        // These entries are reached by id and are not owned by the test, so they are removed by
        // hand to keep later cases and tests free of them.
        editor::CanvasStateShareDrawManager::remove(tabId);
        editor::EditSaveTemplateState::deleteState(tabId);
        model::CanvasState::deleteState(tabId);
    }
}

// Covers two things that share the shape panel: the range of the corner radius, including an
// element too small for its stored radius, and the mapping between stored dash values and the
// style tiles.
TEST_F(PanelTables, RoundedCornerRowAndDashStyles) {
    auto e = element(EditType::shape, QSizeF(10, 6));
    e.shapeItem->shapeType = model::ShapeType::roundedRectangle;
    e.shapeItem->roundedCorner = 1;
    {
        ShapeInfoSide side(e, &ed);
        auto* corner = numberIn(&side, "roundedCornerField");
        ASSERT_NE(corner, nullptr);
        EXPECT_EQ(corner->config().max, "1.8");
        // The element has no dash set, so the solid style, number 0, is marked as current.
        EXPECT_TRUE(side.findChild<QWidget*>("dashStyle0")->property("current").toBool());
        // A click sends the pattern's values rather than the tile's number, so the expected call
        // holds the list 2,1,0.5,1.
        QTest::mouseClick(side.findChild<QWidget*>("dashStyle3"), Qt::LeftButton);
        EXPECT_EQ(ed.calls.last(), "shape dash=2,1,0.5,1");
    }
    // Too small for its corner, say while a size is typed: the row stays with the stored
    // radius, which the field still offers.
    e.size = QSizeF(2.5, 2.5);
    ShapeInfoSide small(e, &ed);
    auto* kept = numberIn(&small, "roundedCornerField");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text(), "1");
    // The maximum has been raised to the stored radius of 1. With a lower one the field would
    // refuse the value it is showing.
    EXPECT_EQ(kept->config().max, "1.0");

    // Here style is the index of the tile to mark, and nullopt means that no tile matches the
    // stored values.
    struct Dash {
        bool isDash;
        const char* values;
        std::optional<int> style;
    };
    // isDash is looked at first: when it is false the style is 0. A dashed line without values
    // counts as style 1, just as "1,1,1,1" does. "3,3" is a valid pattern that no tile offers, so
    // nothing is marked instead of a near match.
    const Dash dashes[] = {{false, "", 0},
                           {true, "", 1},
                           {true, "1,1,1,1", 1},
                           {true, "2,1,0.5,1,0.5,1", 4},
                           {true, "3,3", std::nullopt}};
    for (const Dash& d : dashes) {
        model::KELShapeItem s;
        s.isDash = d.isDash;
        s.dashValues = QString::fromLatin1(d.values);
        EXPECT_EQ(ShapeInfoSide::currentDashStyle(s), d.style) << d.values;
    }
}

// Each style's preview is drawn as its pattern: the dashed ones with visible gaps along the
// line, the solid one without.
TEST_F(PanelTables, DashPreviewsShowTheirGaps) {
    auto e = element(EditType::shape, QSizeF(10, 6));
    ShapeInfoSide side(e, &ed);
    // Runs over the style table itself, so an added style is checked as well. The tile names carry
    // the index in that table.
    for (int i = 0; i < int(ShapeInfoSide::dashStyles().size()); ++i) {
        auto* preview = side.findChild<QWidget*>(QStringLiteral("dashStyle%1").arg(i));
        ASSERT_NE(preview, nullptr) << i;
        const QImage drawn = preview->grab().toImage();
        // The line is expected on the middle row. If it were drawn elsewhere this row would be all
        // background, and the solid style would fail its check for no gaps.
        const int y = drawn.height() / 2;
        // A gap is a pixel of the line's row left as light as the background.
        int gaps = 0;
        // qGray runs from 0 for black to 255 for white, so a value above 200 counts as background.
        // This relies on the previews being dark on light.
        for (int x = 0; x < drawn.width(); ++x)
            if (qGray(drawn.pixel(x, y)) > 200) ++gaps;
        if (i == 0)
            EXPECT_EQ(gaps, 0);
        else
            EXPECT_GT(gaps, 0) << ShapeInfoSide::dashStyles()[i].preview.toStdString();
    }
}

TEST_F(PanelTables, DateOffsetText) {
    // The text drops the seconds: 93784 s is 1 day, 2 hours, 3 minutes and 4 s, and the 4 is left
    // out. Days and hours appear when they are not zero, so 86460 s gives "+1d1min" without an
    // hour, but minutes stay even at zero, as in "+1h0min". Zero takes the plus sign, and so does
    // 59 s, which shows as "+0min".
    const std::pair<std::int64_t, const char*> cases[] = {
        {-93784, "-1d2h3min"}, {0, "+0min"},       {59, "+0min"},
        {3600, "+1h0min"},     {86460, "+1d1min"}, {-60, "-1min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(dateOffsetText(seconds), text) << seconds;
}

// The stored offset is one signed number of seconds, while the panel splits it into a sign and
// three fields. The 4 spare seconds in the sample show that editing one part does not lose what
// the fields cannot display.
TEST_F(PanelTables, OffsetFieldsKeepTheSecondsAndTheSign) {
    auto e = element(EditType::date);
    e.dateItem->timeOffset = -93784;
    ed.selection = {e};
    DateInfoSide side(e, TextInfoCallbacks::common(&ed), &ed);
    EXPECT_TRUE(side.findChild<QLabel*>("offsetText")->text().endsWith("-1d2h3min"));
    EXPECT_TRUE(side.findChild<QToolButton*>("offsetNegative")->isChecked());
    EXPECT_FALSE(side.findChild<QToolButton*>("offsetPositive")->isChecked());
    // The fields show the size of each part without its sign. The sign is carried by the two
    // buttons checked above.
    EXPECT_EQ(numberIn(&side, "offsetDay")->text(), "1");
    EXPECT_EQ(numberIn(&side, "offsetHour")->text(), "2");
    EXPECT_EQ(numberIn(&side, "offsetMinute")->text(), "3");

    side.show();
    // Focus events reach a field only in an active window, and the field reports when it is left,
    // so typing has to wait for the activation.
    QApplication::setActiveWindow(&side);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&side));
    typeAndLeave(numberIn(&side, "offsetHour"), "5");
    EXPECT_EQ(ed.calls.last(), "date offset=-104584");  // 1 d 5 h 3 min 4 s, negative
    QTest::mouseClick(side.findChild<QToolButton*>("offsetPositive"), Qt::LeftButton);
    // The result is 93784 and not 104584: the hour typed before was reported to the editor, but
    // the element held by the panel still has its first offset. The click changes the sign of
    // that.
    EXPECT_EQ(ed.calls.last(), "date offset=93784");
    // Setting the minutes to 59 leaves the 99 days and the 7 odd seconds alone: 8553607 becomes
    // 8557147, which is 59 * 60 more.
    EXPECT_EQ(
        DateTimeOffsetSelector::withPart(99 * 86400 + 7, DateTimeOffsetSelector::Part::minute, 59),
        99 * 86400 + 59 * 60 + 7);
}

TEST_F(PanelTables, SerialPreviews) {
    struct Case {
        const char* prefix;
        const char* start;
        std::int64_t interval;
        const char* suffix;
        const char* preview;
    };
    // The preview shows three numbers, each a step apart and padded to the width of the start
    // text. From "00001" by 5 come 00001, 00006 and 00011. "0098" reaches 0100 and keeps four
    // digits, while "98" grows to 100 because the width is a minimum and not a limit.
    const Case cases[] = {
        {"A-", "00001", 5, "#", "A-00001#,A-00006#,A-00011#"},
        {"", "0098", 1, "", "0098,0099,0100"},
        {"", "98", 1, "", "98,99,100"},
    };
    for (const Case& c : cases) {
        model::KELSerialNumberItem s{.prefixStr = c.prefix,
                                     .suffixStr = c.suffix,
                                     .startNumber = c.start,
                                     .interval = c.interval};
        auto e = element(EditType::serialNumber);
        e.serialNumberItem = s;
        // The selection is set before the info panel is built, because the panel picks the side to
        // show from what is selected at that time.
        ed.selection = {e};
        PatternItemInfo info(&ed);
        auto* text = info.current()->findChild<QLabel*>("serialPreviewText");
        ASSERT_NE(text, nullptr);
        // The colon in the label is the full-width character, and the comparison is exact, so an
        // ordinary colon here would fail.
        EXPECT_EQ(text->text(), QStringLiteral("Preview Example：") + c.preview);
    }
}

TEST_F(PanelTables, SerialFieldsReportTheirTexts) {
    auto e = element(EditType::serialNumber);
    ed.selection = {e};
    SerialNumberInfoSide side(e, TextInfoCallbacks::common(&ed), &ed);
    side.show();
    QApplication::setActiveWindow(&side);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&side));

    QTest::keyClicks(side.findChild<QLineEdit*>("serialPrefix"), "AB");
    // The prefix is reported at every key and not on leaving the field, so two letters give two
    // calls.
    EXPECT_EQ(ed.calls, (QStringList{"serial prefix=A", "serial prefix=AB"}));

    struct Case {
        const char* field;
        const char* typed;
        const char* last;
    };
    // The start number is kept as typed, so "007" keeps its zeros and "0" is allowed. The interval
    // is a number with limits: 0 is raised to 1, since a step of zero would repeat the same
    // number, and 123456789 is cut to 99999999.
    const Case cases[] = {
        {"serialStart", "007", "serial start=007"},
        {"serialStart", "0", "serial start=0"},
        {"serialInterval", "0", "serial interval=1"},
        {"serialInterval", "123456789", "serial interval=99999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared so that the last call is certain to come from the field typed into now and not
        // from the case before.
        ed.calls.clear();
        auto* f = side.findChild<widgets::FormNumberField*>(c.field);
        ASSERT_NE(f, nullptr);
        typeAndLeave(f, c.typed);
        // An assertion rather than an expectation, because last() on an empty list is not allowed.
        ASSERT_FALSE(ed.calls.isEmpty());
        EXPECT_EQ(ed.calls.last(), c.last);
    }
}

TEST_F(PanelTables, SliderDivisionsAndLabel) {
    struct Case {
        double min, max;
        std::optional<double> step;
        int divisions;
    };
    // The count is the range divided by the step: 98 / 1 = 98 and 1 / 0.005 = 200. Without a step
    // the step counts as 1, so 1 to 255 gives 254. A range that does not divide evenly is cut
    // down: 10 / 3 gives 3.
    const Case cases[] = {
        {1, 99, 1, 98}, {0, 1, 0.005, 200}, {1, 255, std::nullopt, 254}, {0, 10, 3, 3}};
    for (const Case& c : cases) {
        rj::dithers::DitherParams p;
        p.minValue = c.min;
        p.maxValue = c.max;
        p.step = c.step;
        EXPECT_EQ(FilterParamsSlider::divisions(p), c.divisions) << c.max;
    }
    // At most two decimals are shown and trailing zeros after the point are dropped, so 1.10
    // becomes "1.1" and 15.0 becomes "15". The 200 guards against stripping zeros that belong to
    // the whole number.
    const std::pair<double, const char*> labels[] = {
        {15.0, "15"}, {0.5, "0.5"}, {0.12345, "0.12"}, {200, "200"}, {1.10, "1.1"}};
    for (const auto& [v, text] : labels) EXPECT_EQ(FilterParamsSlider::valueText(v), text) << v;
}

TEST_F(PanelTables, PictureStyleAndThresholdSlider) {
    // Builds a picture element that differs only in its dither algorithm. Passing nullptr gives a
    // picture that has none.
    const auto withAlg = [](std::shared_ptr<const rj::dithers::DitherAlg> alg) {
        auto e = element(EditType::picture);
        e.pictureItem = model::KELPictureItem{};
        e.pictureItem->imageModel.ditherAlg = std::move(alg);
        return e;
    };
    {
        // The adaptive algorithm belongs to the first style tab and has no parameter to set, so no
        // slider may appear.
        PictureInfoSide side(withAlg(std::make_shared<rj::dithers::AdaptiveIntegralDither>()), &ed);
        EXPECT_TRUE(side.findChild<QToolButton*>("styleTab0")->isChecked());
        EXPECT_EQ(side.findChild<FilterParamsSlider*>(), nullptr);
    }
    {
        // Without an algorithm no tab may look chosen, since a checked one would claim a style
        // that the picture does not have.
        PictureInfoSide side(withAlg(nullptr), &ed);
        EXPECT_EQ(side.findChild<FilterParamsSlider*>(), nullptr);
        for (const char* n : {"styleTab0", "styleTab1", "styleTab2"})
            EXPECT_FALSE(side.findChild<QToolButton*>(n)->isChecked());
    }
    PictureInfoSide side(withAlg(std::make_shared<rj::dithers::StandardDither>(200)), &ed);
    EXPECT_TRUE(side.findChild<QToolButton*>("styleTab1")->isChecked());
    auto* slider = side.findChild<FilterParamsSlider*>();
    ASSERT_NE(slider, nullptr);
    // The slider works in whole steps and not in values: the range 1 to 255 has 254 steps, so
    // positions run from 0 to 254.
    EXPECT_EQ(slider->slider()->maximum(), 254);
    // A drag reports once, at its end.
    slider->slider()->setSliderDown(true);
    // Two moves while the slider is held, so that a report per move would be seen. Nothing may
    // reach the editor until the release.
    slider->slider()->setSliderPosition(99);
    slider->slider()->setSliderPosition(149);
    EXPECT_TRUE(ed.calls.isEmpty());
    slider->slider()->setSliderDown(false);
    ASSERT_EQ(ed.calls.size(), 1);
    EXPECT_TRUE(ed.calls.first().startsWith("dither StandardDither"))
        << ed.calls.first().toStdString();
    // Position 149 counts from the minimum of 1, so the reported value is 150. The position passed
    // on the way, 99, would have been 100 and is not reported.
    EXPECT_TRUE(ed.calls.first().endsWith("=150")) << ed.calls.first().toStdString();

    QTest::mouseClick(side.findChild<QToolButton*>("styleTab2"), Qt::LeftButton);
    EXPECT_TRUE(ed.calls.last().startsWith("dither AtkinsonDither"));
}

TEST_F(PanelTables, CircleAndRectangleSizesAreRemembered) {
    // Set before the panel is built, because the panel starts from the editor's label size and
    // remembers it as the rectangle to return to.
    ed.info.size = QSizeF(100, 150);
    PatternItemInfo info(&ed);
    info.show();
    QApplication::setActiveWindow(&info);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info));
    // Finds the button again through current() on each click, since a changed label may replace
    // the side that is shown and leave an older pointer dangling.
    const auto click = [&](const char* name) {
        auto* b = info.current()->findChild<widgets::AppRadioButton*>(name);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        // Lets the event loop turn once, so work queued by the click is done before the next step
        // looks at the panel.
        QTest::qWait(1);
    };
    click("shapeCircle");
    EXPECT_EQ(ed.calls.last(), "canvas 100x100 circle");
    typeAndLeave(numberIn(info.current(), "diameterField"), "50");
    EXPECT_EQ(ed.calls.last(), "canvas 50x50 circle");
    click("shapeRectangle");
    // The circle was made 50 wide in between, yet the rectangle comes back as 100 x 150. Each
    // shape keeps its own last size, and the next click returns to the 50 circle in the same way.
    EXPECT_EQ(ed.calls.last(), "canvas 100x150 rectangle");
    click("shapeCircle");
    EXPECT_EQ(ed.calls.last(), "canvas 50x50 circle");
    // Choosing the shape that is on changes nothing.
    const int n = int(ed.calls.size());
    click("shapeCircle");
    EXPECT_EQ(ed.calls.size(), n);

    // The pure record of the same rules.
    model::PatternCanvasInfoModel rect;
    rect.size = QSizeF(100, 150);
    CanvasSizeMemory m(rect);
    // The width changes to 120 while the height of 150 stays. Going through a circle, which has
    // one measure only, must bring back both.
    const auto wider = m.withWidth(rect, 120);
    EXPECT_EQ(m.toRectangle(m.toCircle(wider)).size, QSizeF(120, 150));
    model::PatternCanvasInfoModel circle;
    circle.shapeType = model::CanvasShape::circle;
    circle.size = QSizeF(40, 40);
    // Started from a circle, the memory holds no rectangle yet, so the rectangle takes the
    // circle's 40 x 40.
    CanvasSizeMemory c(circle);
    EXPECT_EQ(c.toRectangle(circle).size, QSizeF(40, 40));
}

// The model stays in millimetres and only the fields change unit, so a value is divided by 25.4 to
// be shown and multiplied by it when typed.
TEST_F(PanelTables, InchFieldsConvertBothWays) {
    ed.info.size = QSizeF(100, 60);
    CanvasInfoSide side(
        ed.info, [&](const model::PatternCanvasInfoModel& i) { ed.changeCanvasInfo(i); },
        core::SupportedUnit::inch);
    side.show();
    QApplication::setActiveWindow(&side);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&side));
    auto* w = numberIn(&side, "widthField");
    // 100 / 25.4 is 3.937, shown with two decimals as 3.94.
    EXPECT_EQ(w->text(), "3.94");
    typeAndLeave(w, "2");
    // 2 x 25.4 gives 50.8. The untouched height goes out as exactly 60; taken back from its
    // rounded display of 2.36 inches it would have become 59.94.
    EXPECT_EQ(ed.calls.last(), "canvas 50.8x60 rectangle");
}

TEST_F(PanelTables, PageIndicatorEnablesByPosition) {
    struct Case {
        int index, count;
        bool back, forward;
        const char* text;
    };
    // The index counts from 0 and the text from 1, so index 11 of 12 is the last page. A single
    // page is first and last at once and enables nothing.
    const Case cases[] = {{0, 12, false, true, "1 / 12"},
                          {2, 12, true, true, "3 / 12"},
                          {11, 12, true, false, "12 / 12"},
                          {0, 1, false, false, "1 / 1"}};
    for (const Case& c : cases) {
        QList<int> asked;
        CanvasPageIndicator ind(c.index, c.count, [&](int i) { asked << i; });
        EXPECT_EQ(ind.firstButton()->isEnabled(), c.back) << c.text;
        EXPECT_EQ(ind.previousButton()->isEnabled(), c.back) << c.text;
        EXPECT_EQ(ind.nextButton()->isEnabled(), c.forward) << c.text;
        EXPECT_EQ(ind.lastButton()->isEnabled(), c.forward) << c.text;
        EXPECT_EQ(ind.pageNumber()->text(), c.text);
        // All four buttons are clicked, the disabled ones too. Qt drops a click on a disabled
        // button, so the list holds requests from enabled ones only.
        for (auto* b :
             {ind.firstButton(), ind.previousButton(), ind.nextButton(), ind.lastButton()})
            QTest::mouseClick(b, Qt::LeftButton);
        // For index 2 of 12 the requests are 0, 1, 3 and 11. The 3 after the 1 shows that the
        // indicator does not move by itself when clicked: it asks, and goes on counting from the
        // page it was given.
        QList<int> expected;
        if (c.back) expected << 0 << c.index - 1;
        if (c.forward) expected << c.index + 1 << c.count - 1;
        EXPECT_EQ(asked, expected) << c.text;
        // Enabled pictures in the accent green, disabled ones grey.
        for (auto* b :
             {ind.firstButton(), ind.previousButton(), ind.nextButton(), ind.lastButton()}) {
            // An 18 pixel icon at a ratio of 2 gives more pixels to search, and so more that are
            // fully covered.
            const QImage pic = b->icon().pixmap(QSize(18, 18), 2.0).toImage();
            ASSERT_FALSE(pic.isNull()) << c.text;
            // Invalid until a colour is found, which is also what ends the outer loop. Only fully
            // opaque pixels count, as smoothed edges would not carry the plain ink colour.
            QColor ink;
            for (int y = 0; y < pic.height() && !ink.isValid(); ++y)
                for (int x = 0; x < pic.width(); ++x)
                    if (qAlpha(pic.pixel(x, y)) == 255) {
                        ink = QColor(pic.pixel(x, y));
                        break;
                    }
            ASSERT_TRUE(ink.isValid()) << c.text;
            if (b->isEnabled()) {
                // Margins rather than exact colours: green must exceed red by more than 80 for the
                // accent, and the two must lie within 10 of each other for grey.
                EXPECT_GT(ink.green(), ink.red() + 80) << c.text;
            } else {
                EXPECT_LT(std::abs(ink.green() - ink.red()), 10) << c.text;
            }
        }
    }
    // Right to left the pictures are mirrored.
    QWidget rtl;
    // A child widget takes its direction from its parent, so this is set before the indicator is
    // built and makes its pictures.
    rtl.setLayoutDirection(Qt::RightToLeft);
    CanvasPageIndicator left(1, 3, {});
    CanvasPageIndicator right(1, 3, {}, &rtl);
    const QImage a = left.nextButton()->icon().pixmap(QSize(18, 18), 1.0).toImage();
    const QImage b = right.nextButton()->icon().pixmap(QSize(18, 18), 1.0).toImage();
    // QImage also compares the pixel format, so both sides are brought to the same one. Otherwise
    // equal pictures could count as different.
    EXPECT_EQ(a.mirrored(true, false).convertToFormat(b.format()), b);
    // Without this check a symmetric picture, or one that was never mirrored but looks the same
    // both ways, would pass the line above.
    EXPECT_NE(a.convertToFormat(b.format()), b);
}

TEST_F(PanelTables, ErrorTipMessages) {
    core::ApiResponse<core::NoData> noMsg;
    core::ApiResponse<core::NoData> withMsg;
    withMsg.msg = QStringLiteral("Quota exceeded");
    using widgets::DefaultErrorTipWidget;
    // The text depends on the kind of error. A response gives its msg, or "Unknown error" when
    // that is empty. An exception gives its details first and its message when there are none. A
    // plain text is matched without regard to case against known messages, so "SERVER not FOUND"
    // is shown as "Server Not Found", and an unknown one passes through as it is.
    const std::pair<DefaultErrorTipWidget::Error, QString> cases[] = {
        {noMsg, "Unknown error"},
        {withMsg, "Quota exceeded"},
        {core::NetworkException(-1, "message", QStringLiteral("details")), "details"},
        {core::NetworkException(-1, "message"), "message"},
        {QStringLiteral("SERVER not FOUND"), "Server Not Found"},
        {QStringLiteral("disk full"), "disk full"},
        // The only text of its own is never translated.
        {QStringLiteral("Unknown error"), "Unknown error"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(DefaultErrorTipWidget::message(error), text);
    int retries = 0;
    DefaultErrorTipWidget tip(
        noMsg, [&] { ++retries; }, {}, false);
    QTest::mouseClick(tip.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
}

TEST_F(PanelTables, PaletteShowsNineButtonsAndIssuesTheAddCommand) {
    QWidget host;
    QList<std::pair<EditType, QWidget*>> asked;
    // The handler sits on the host and not on the palette, so a press has to find its way up from
    // the child to reach it.
    widgets::ActionTable::of(&host).on<widgets::LabelAddItemIntent>(
        [&](const widgets::LabelAddItemIntent& i) { asked << std::pair(i.editType, i.anchor); });
    auto* palette = new PatternItemsSide(&host);
    const auto buttons = palette->buttons();
    const EditType order[] = {EditType::text,         EditType::twoCode, EditType::oneCode,
                              EditType::date,         EditType::decal,   EditType::picture,
                              EditType::serialNumber, EditType::border,  EditType::shape};
    ASSERT_EQ(buttons.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(buttons[i]->model().editType, order[i]);
        // Both sides are true or false together: the shape button must have a corner mark and the
        // other eight must not.
        EXPECT_EQ(buttons[i]->model().cornerMark.has_value(), order[i] == EditType::shape);
        buttons[i]->press();
        // Checked for each press, so a button that sends nothing or sends twice is caught at once,
        // and last() below has an entry to read.
        ASSERT_EQ(asked.size(), i + 1);
        EXPECT_EQ(asked.last().first, order[i]);
        // The command carries the pressed button itself as its anchor, not the palette or the
        // host.
        EXPECT_EQ(asked.last().second, buttons[i]);
    }
    // The model knows a triangle type, but it is not to be among the shapes offered to the user.
    for (const auto& s : ShapeTypePresentation::offered())
        EXPECT_NE(s.type, model::ShapeType::triangle);
    EXPECT_EQ(ShapeTypePresentation::offered().size(), 5u);
}

// The shape picker's rows, icon and title, start at the start side: the left edge left to
// right, the right edge in a mirrored window.
TEST_F(PanelTables, ShapePickerRowsStartOnTheStartSide) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget host;
        // Set on the host before the picker is created, so that the picker inherits the direction
        // from the start.
        host.setLayoutDirection(direction);
        auto* picker = new ShapeAttachWidget({}, 400, &host);
        picker->resize(300, 400);
        host.resize(300, 400);
        host.show();
        // The rows get their final geometry while events are handled. Grabbed earlier they could
        // have the wrong width.
        QApplication::processEvents();
        const auto rows = picker->findChildren<QPushButton*>(QStringLiteral("shapeEntry"));
        ASSERT_EQ(rows.size(), 5);
        for (QPushButton* row : rows) {
            SCOPED_TRACE(row->text().toStdString());
            const QImage image = row->grab().toImage();
            // The leftmost and rightmost columns with a dark pixel. The scan goes column by column
            // from the left, so first is set once and last moves on with each column that has ink.
            int first = -1, last = -1;
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) < 160) {
                        if (first < 0) first = x;
                        last = x;
                        break;
                    }
            // Still -1 when the row drew nothing dark. Without this check an empty row would pass
            // the left-hand test, as -1 is less than 24.
            ASSERT_GE(first, 0);
            // Only the start side is checked, since the other end depends on the length of the
            // title. In a row 280 pixels wide, ink must begin before 24 left to right, or reach
            // past 256 in the mirrored window.
            if (direction == Qt::LeftToRight) {
                EXPECT_LT(first, 24);
            } else {
                EXPECT_GT(last, image.width() - 24);
            }
        }
    }
}

}  // namespace
}  // namespace qm::panels::test
