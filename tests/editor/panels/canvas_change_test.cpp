// The canvas information panel's background picture and what a canvas change does to the
// real tab: the zoom reset only for a new size or shape, the main window told every time.

#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "editor/panels/canvas_info_side.h"
#include "panels_test_support.h"
#include "support/await_task.h"
#include "widgets/forms/form_selectors.h"

namespace qm::panels::test {
namespace {

// Checks two ends of a canvas change: the side panel that picks and edits a background picture,
// and the real editor object that applies new canvas information to a tab. In the first test the
// file picker and the picture editor are replaced by callbacks, and the panel's result is caught
// in a third. The second test works on registered tab state, which it has to set up before the
// editor object is used and remove at the end.
class CanvasChange : public ::testing::Test {
protected:
    void SetUp() override { qm::test::widgetApp(); }
    RecordingEditor ed;
};

TEST_F(CanvasChange, BackgroundPictureGoesThroughTheEditorWithTheLabelsShape) {
    struct Case {
        model::CanvasShape shape;
        QSizeF size;
        std::optional<QByteArray> edited;
    };
    const Case cases[] = {
        {model::CanvasShape::circle, {50, 50}, QByteArray("cropped")},
        {model::CanvasShape::rectangle, {100, 50}, QByteArray("cropped")},
        {model::CanvasShape::rectangle, {100, 50}, std::nullopt},  // cancelled
    };
    for (const Case& c : cases) {
        ed.calls.clear();
        ed.info.shapeType = c.shape;
        ed.info.size = c.size;
        QList<std::pair<bool, double>> opened;
        std::optional<model::PatternCanvasInfoModel> sent;
        CanvasInfoSide side(
            ed.info, [&](const model::PatternCanvasInfoModel& i) { sent = i; },
            core::SupportedUnit::mm);
        // Stands in for the crop window: it notes the shape and ratio it was given, and returning
        // nullopt acts as cancelling.
        side.setPictureEditor([&, c](QByteArray picked, bool circle,
                                     double ratio) -> QCoro::Task<std::optional<QByteArray>> {
            EXPECT_EQ(picked, "raw");
            opened << std::pair(circle, ratio);
            co_return c.edited;
        });
        side.setPicker([] { return std::pair(QByteArray("raw"), QStringLiteral("bg.png")); });
        auto* selector = side.findChild<widgets::FormFileSelector*>("backgroundSelector");
        ASSERT_NE(selector, nullptr);
        QTest::mouseClick(selector, Qt::LeftButton);
        // The click starts a coroutine, so the event loop gets a moment to carry it through before
        // the results are read.
        QTest::qWait(5);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first().first, c.shape == model::CanvasShape::circle);
        // The ratio is width over height: 1 for the circle, 100 / 50 = 2 for the rectangle.
        EXPECT_DOUBLE_EQ(opened.first().second, c.size.width() / c.size.height());
        // A cancelled edit sends nothing at all, not information with an empty picture.
        EXPECT_EQ(sent.has_value(), c.edited.has_value());
        if (sent) {
            EXPECT_EQ(sent->bgImageDate, c.edited);
        }
    }
}

TEST_F(CanvasChange, OnlyANewSizeOrShapeResetsTheViewButTheWindowHearsEveryChange) {
    const QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(60, 40);
    editor::EditSaveTemplateState::initState({.patternModel = doc}, tabId);
    editor::CanvasStateShareDrawManager::getOrAdd(tabId, doc);
    int resets = 0;
    QList<QSizeF> told;
    DrawManagerPanelEditor real(
        tabId,
        {.resetInitState = [&] { ++resets; },
         .tabDataChanged = [&](const model::PatternModel& m) { told << m.canvasInfo.size; }});
    auto info = real.canvasInfo();
    info.bgImageDate = QByteArray("png");
    real.changeCanvasInfo(info);
    EXPECT_EQ(resets, 0);
    // Sending the same information again resets nothing, yet the window is still told.
    real.changeCanvasInfo(info);
    EXPECT_EQ(resets, 0);
    info.size = QSizeF(80, 40);
    real.changeCanvasInfo(info);
    EXPECT_EQ(resets, 1);
    info.shapeType = model::CanvasShape::circle;
    real.changeCanvasInfo(info);
    EXPECT_EQ(resets, 2);
    // Four changes give four entries; the last two are equal because the circle keeps the 80 x 40
    // size.
    EXPECT_EQ(told, (QList<QSizeF>{{60, 40}, {60, 40}, {80, 40}, {80, 40}}));
    EXPECT_EQ(editor::EditSaveTemplateState::state(tabId).canvasInfo, info);
    // No undo step for a canvas change.
    EXPECT_FALSE(editor::CanvasStateShareDrawManager::getOrAdd(tabId).canUndo());
    // The state is kept per tab id outside this test's objects, so it would outlive the test if it
    // were not removed here.
    editor::CanvasStateShareDrawManager::remove(tabId);
    editor::EditSaveTemplateState::deleteState(tabId);
    model::CanvasState::deleteState(tabId);
}

}  // namespace
}  // namespace qm::panels::test
