// When a tab's document counts as unchanged: before its baseline, after live dates ticked,
// and after an element moved back to exactly where it was.

#include <QDateTime>

#include "draw_manager_test_support.h"

namespace qm::editor::test {
namespace {

TEST_F(TabTest, UnchangedMeansNoEditWorthSaving) {
    auto date = box(EditType::date, QRectF(1, 1, 20, 5));
    date.dateItem = model::KELDateItem{
        .ymdDateTime = DateTime::fromQDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
        .hmsDateTime = DateTime::fromQDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
        .isRealTime = true};
    date.textItem = model::KELTextItem{.content = "2026/01/02 03:04:05"};
    const auto shape = box(EditType::shape, QRectF(30, 5, 10, 10));
    const QStringList ids = load({date, shape});
    auto& st = EditSaveTemplateState::state(tabId);
    EXPECT_TRUE(st.isEffectivelyUnchangedComparedTo(dm->patternModel()));  // no baseline yet

    st.prePatternModel = dm->patternModel();
    // the live date shows another time: still unchanged
    auto ticked = get(ids[0]);
    ticked.dateItem->hmsDateTime =
        DateTime::fromQDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 6)));
    ticked.textItem->content = "2026/01/02 03:04:06";
    cs().upDateDrawItem(false, get(ids[0]),
                        {.textItem = ticked.textItem, .dateItem = ticked.dateItem});
    EXPECT_FALSE(st.prePatternModel->isNoChange(dm->patternModel()));  // it did change
    EXPECT_TRUE(st.isEffectivelyUnchangedComparedTo(dm->patternModel()));

    tap(ids[1]);
    dm->move({10, 0});
    EXPECT_FALSE(st.isEffectivelyUnchangedComparedTo(dm->patternModel()));
    dm->move({-10, 0});
    EXPECT_TRUE(st.isEffectivelyUnchangedComparedTo(dm->patternModel()));
}

}  // namespace
}  // namespace qm::editor::test
