// The number field's edge table: what the filter keeps, what typing reports, how the end of
// an edit settles the value (clamp, default, rounding), stepping by exact decimals, leading
// and trailing zeros, and the ordered range pair with its settle time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include "foundation/async/clock.h"
#include "support/await_task.h"
#include "widget_test_support.h"
#include "widgets/buttons/app_button.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_focus.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_number_range_field.h"
#include "widgets/style/ui_tokens.h"

using namespace qm::widgets;

namespace {
const bool kAppForNumberFieldTest = (qm::test::widgetApp(), true);

// A field in a window of its own that can hold the keyboard focus.
struct Harness {
    // Declared before the window: a field closed with the focus still reports once more.
    std::vector<double> reports;
    std::vector<QString> zeroReports;
    QWidget window;
    FormNumberField* field;

    explicit Harness(FormNumberFieldConfig c) {
        c.onChanged = [this](double v) { reports.push_back(v); };
        c.onChangedWithLeadingZero = [this](const QString& t) { zeroReports.push_back(t); };
        field = new FormNumberField(std::move(c), &window);
        window.resize(200, 40);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QLineEdit* edit() const { return field->field()->lineEdit(); }
    void focus() {
        edit()->setFocus();
        QApplication::processEvents();
    }
    void blur() {
        edit()->clearFocus();
        QApplication::processEvents();
    }
    // Typing from an empty text, one key at a time through the filter.
    void type(const QString& keys) {
        focus();
        edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_Backspace);
        reports.clear();
        zeroReports.clear();
        QTest::keyClicks(edit(), keys);
    }
    QString text() const { return field->text(); }
};

FormNumberFieldConfig cfg(int decimals, const char* min, const char* max, double step = 1) {
    return {.decimals = decimals,
            .max = QString::fromLatin1(max),
            .min = QString::fromLatin1(min),
            .step = step};
}
}  // namespace

TEST(FormNumberField, TypingAndTheEndOfAnEdit) {
    const struct {
        int decimals;
        const char* min;
        const char* max;
        const char* keys;
        const char* typed;                // the text while typing (what the filter kept)
        std::vector<double> whileTyping;  // the last report while typing, if any
        const char* settled;              // the text once focus leaves
        double reported;                  // the value the end of the edit reports
    } cases[] = {
        {0, "1", "999", "1000", "1000", {100}, "999", 999},
        {0, "1", "999", "5.", "5", {5}, "5", 5},
        {1, "-10", "10", "5.55", "5.55", {5.55}, "5.6", 5.6},
        {1, "-10", "10", "-5.55", "-5.55", {-5.55}, "-5.6", -5.6},
        {1, "0", "10", "1.234", "1.234", {1.234}, "1.2", 1.2},
        {0, "0", "10", "-3", "3", {3}, "3", 3},
        {0, "-15", "10", "-", "-", {}, "-15", -15},
        {1, "0", "10", "1.2.3", "1.23", {1.23}, "1.2", 1.2},
        {0, "1", "999", "", "", {}, "1", 1},
        {0, "1", "999", "0", "0", {}, "1", 1},
    };
    // Without keyboard tracking nothing is reported until the edit ends, and then the same.
    for (const bool tracking : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.keys << " @" << c.decimals << " [" << c.min << ", "
                                            << c.max << "] tracking " << tracking);
            FormNumberFieldConfig config = cfg(c.decimals, c.min, c.max);
            config.keyboardTracking = tracking;
            Harness h(std::move(config));
            h.type(QString::fromLatin1(c.keys));
            EXPECT_EQ(h.text(), QString::fromLatin1(c.typed));
            if (!tracking) {
                EXPECT_TRUE(h.reports.empty());
            } else if (c.whileTyping.empty()) {
                EXPECT_TRUE(h.reports.empty());
            } else {
                ASSERT_FALSE(h.reports.empty());
                EXPECT_DOUBLE_EQ(h.reports.back(), c.whileTyping[0]);
            }
            h.reports.clear();
            h.blur();
            if (!tracking && !*c.keys) {
                // No key changed the empty text: there was no edit to end.
                EXPECT_EQ(h.text(), QString());
                EXPECT_TRUE(h.reports.empty());
                continue;
            }
            EXPECT_EQ(h.text(), QString::fromLatin1(c.settled));
            ASSERT_EQ(h.reports.size(), 1u);  // the end of an edit always reports once
            EXPECT_DOUBLE_EQ(h.reports[0], c.reported);
        }
}

// Without keyboard tracking a field the focus only passes through reports nothing, a step
// reports at once, and what was typed goes once, when Enter ends the edit.
TEST(FormNumberField, WithoutKeyboardTrackingOnlyAnEndedEditReports) {
    FormNumberFieldConfig config = cfg(0, "1", "999");
    config.initNumber = 7;
    config.keyboardTracking = false;
    Harness h(std::move(config));
    h.focus();
    h.blur();
    EXPECT_TRUE(h.reports.empty());
    qm::test::tap(h.field->plusButton());
    EXPECT_EQ(h.reports, std::vector<double>{8});
    h.type(QStringLiteral("120"));
    EXPECT_TRUE(h.reports.empty());
    QTest::keyClick(h.edit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(h.reports, std::vector<double>{120});
    EXPECT_EQ(h.text(), QStringLiteral("120"));
}

// A key the filter refuses is never lost in silence: the border turns red for a moment and
// the text stays; a kept key shows nothing of the kind.
TEST(FormNumberField, ARefusedKeyShowsOnTheBorder) {
    Harness h(cfg(0, "1", "999"));
    h.type(QStringLiteral("12"));
    EXPECT_FALSE(h.field->field()->showsRefusal());
    QTest::keyClick(h.edit(), Qt::Key_T);
    EXPECT_EQ(h.text(), QStringLiteral("12"));
    EXPECT_TRUE(h.field->field()->showsRefusal());
    EXPECT_EQ(h.field->field()->borderColor(), Ui::color(Ui::kDestructive));
    EXPECT_TRUE(qm::test::pumpUntil([&] { return !h.field->field()->showsRefusal(); }));
    EXPECT_EQ(h.field->field()->borderColor(), Ui::color(Ui::kAccent));
}

TEST(FormNumberField, DefaultOnParseFailureWinsOverMin) {
    auto c = cfg(0, "-15", "15");
    c.defaultOnParseFailure = QStringLiteral("0");
    Harness h(c);
    h.type(QString());
    h.blur();
    EXPECT_EQ(h.text(), QStringLiteral("0"));
    EXPECT_EQ(h.reports, std::vector<double>{0});
    EXPECT_THROW(FormNumberField(cfg(0, "abc", "1")), BadNumberFieldBound);
}

TEST(FormNumberField, PastedExponentIsANumeralClampedAtTheEnd) {
    Harness h(cfg(0, "1", "999"));
    h.type(QString());
    QApplication::clipboard()->setText(QStringLiteral("1e3"));
    h.edit()->paste();
    EXPECT_EQ(h.text(), QStringLiteral("1e3"));
    EXPECT_TRUE(h.reports.empty());
    h.blur();
    EXPECT_EQ(h.text(), QStringLiteral("999"));
}

TEST(FormNumberField, StepsAreExactAndKeepTrailingZerosWhileFocused) {
    for (bool removeZeros : {true, false}) {
        SCOPED_TRACE(removeZeros);
        auto c = cfg(2, "0", "10", 0.1);
        c.initNumber = 1.5;
        c.removeTrailingZeros = removeZeros;
        Harness h(c);
        EXPECT_EQ(h.text(), removeZeros ? QStringLiteral("1.5") : QStringLiteral("1.50"));
        h.focus();
        qm::test::tap(h.field->plusButton());
        EXPECT_EQ(h.text(), QStringLiteral("1.60"));
        EXPECT_DOUBLE_EQ(h.reports.back(), 1.6);
        h.blur();
        EXPECT_EQ(h.text(), removeZeros ? QStringLiteral("1.6") : QStringLiteral("1.60"));
    }
    Harness h(cfg(1, "0", "1", 0.1));
    h.type(QStringLiteral("0.2"));
    qm::test::tap(h.field->plusButton());
    EXPECT_EQ(h.text(), QStringLiteral("0.3"));
    EXPECT_EQ(h.field->currentValue(), qm::Decimal::parse("0.3"));
}

TEST(FormNumberField, StepButtonsFollowTheBounds) {
    Harness h(cfg(0, "0", "3"));
    const auto enabled = [&] {
        return std::pair(h.field->plusButton()->config().enabled,
                         h.field->minusButton()->config().enabled);
    };
    h.type(QString());
    EXPECT_EQ(enabled(), std::pair(false, false));
    QTest::keyClicks(h.edit(), QStringLiteral("3"));
    EXPECT_EQ(enabled(), std::pair(false, true));
    qm::test::tap(h.field->minusButton());
    qm::test::tap(h.field->minusButton());
    qm::test::tap(h.field->minusButton());
    EXPECT_EQ(h.text(), QStringLiteral("0"));
    EXPECT_EQ(enabled(), std::pair(true, false));
    h.edit()->setText(QStringLiteral("abc"));
    EXPECT_EQ(enabled(), std::pair(false, false));
}

TEST(FormNumberField, LeadingZerosWhenAsked) {
    auto c = cfg(0, "0", "9999");
    c.supportLeadingZero = true;
    {
        Harness h(c);
        h.type(QStringLiteral("007"));
        EXPECT_EQ(h.zeroReports.back(), QStringLiteral("007"));
        qm::test::tap(h.field->plusButton());
        EXPECT_EQ(h.text(), QStringLiteral("008"));
        EXPECT_EQ(h.zeroReports.back(), QStringLiteral("008"));
        h.type(QStringLiteral("0099"));
        qm::test::tap(h.field->plusButton());
        EXPECT_EQ(h.text(), QStringLiteral("0100"));
        h.type(QStringLiteral("00"));
        h.blur();
        EXPECT_EQ(h.text(), QStringLiteral("0"));
    }
    auto fraction = c;
    fraction.decimals = 1;
    Harness f(fraction);
    f.type(QStringLiteral("0.5"));
    f.blur();
    EXPECT_EQ(f.text(), QStringLiteral("0.5"));
    c.initNumberStr = QStringLiteral("0012");
    Harness s(c);
    EXPECT_EQ(s.text(), QStringLiteral("0012"));
}

TEST(FormNumberField, FocusIsListedInTheFormRegistry) {
    Harness h(cfg(0, "0", "9"));
    h.blur();  // an activated window hands its first field the focus
    EXPECT_FALSE(FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
    h.focus();
    EXPECT_TRUE(FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
    h.blur();
    EXPECT_FALSE(FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
}

TEST(FormNumberRangeField, EndsStayOrderedAndReportAfterAPause) {
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    QWidget window;
    std::vector<OptionalRange> reports;
    auto* range =
        new FormNumberRangeField({.initialValues = {4, 5},
                                  .startRange = {1, 999},
                                  .endRange = {1, 999},
                                  .onChanged = [&](OptionalRange r) { reports.push_back(r); }},
                                 &window);
    window.resize(300, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    QLineEdit* start = range->startField()->field()->lineEdit();
    QLineEdit* end = range->endField()->field()->lineEdit();
    EXPECT_EQ(start->text(), QStringLiteral("4"));
    EXPECT_EQ(end->text(), QStringLiteral("5"));

    // 7 is above the start's maximum (the end): nothing is reported until the edit ends.
    start->setFocus();
    QApplication::processEvents();
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("7"));
    clock.advanceMs(1000);
    EXPECT_TRUE(reports.empty());
    start->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(start->text(), QStringLiteral("5"));
    EXPECT_EQ(range->values(), (OptionalRange{5, 5}));
    clock.advanceMs(300);
    ASSERT_EQ(reports.size(), 1u);

    // Three quick changes: one report, 300 ms after the last.
    reports.clear();
    end->setFocus();
    QApplication::processEvents();
    end->selectAll();
    QTest::keyClicks(end, QStringLiteral("9"));
    clock.advanceMs(100);
    QTest::keyClicks(end, QStringLiteral("0"));
    clock.advanceMs(100);
    QTest::keyClicks(end, QStringLiteral("0"));
    clock.advanceMs(299);
    EXPECT_TRUE(reports.empty());
    clock.advanceMs(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (OptionalRange{5, 900}));
    end->clearFocus();
    QApplication::processEvents();
}

TEST(FormNumberRangeField, EndBelowTheStartSettlesAtTheStart) {
    QWidget window;
    auto* range = new FormNumberRangeField(
        {.initialValues = {4, 5}, .startRange = {1, 999}, .endRange = {1, 999}}, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    QLineEdit* end = range->endField()->field()->lineEdit();
    end->setFocus();
    QApplication::processEvents();
    end->selectAll();
    QTest::keyClicks(end, QStringLiteral("2"));
    EXPECT_EQ(range->values(), (OptionalRange{4, 5}));  // below its minimum: nothing yet
    end->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(end->text(), QStringLiteral("4"));
    EXPECT_EQ(range->values(), (OptionalRange{4, 4}));
}
