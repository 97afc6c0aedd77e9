#pragma once
// Shared pieces of the canvas state tests: element builders, a gate that holds coroutines
// until opened, and a tab state removed at the end of each test.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUuid>
#include <coroutine>
#include <vector>

#include "element_model/canvas/canvas_state.h"
#include "element_model/canvas/keyboard_visibility_state_share.h"
#include "foundation/async/clock.h"

namespace qm::model::test {

// Coroutines wait on it until open() resumes them all.
struct Gate {
    std::vector<std::coroutine_handle<>> waiting;
    void open() {
        auto hs = std::exchange(waiting, {});
        for (auto h : hs) h.resume();
    }
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
};

inline DrawAttributeItem element(EditType kind, QRectF r, double angle = 0) {
    DrawAttributeItem e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.editType = kind;
    e.origin = r.topLeft();
    e.size = r.size();
    e.angle = angle;
    switch (kind) {
        case EditType::text:
            e.textItem = KELTextItem{};
            break;
        case EditType::oneCode:
        case EditType::twoCode:
            e.codeItem = KELCodeItem{};
            e.textItem = KELTextItem{};
            break;
        case EditType::date:
            e.dateItem = KELDateItem{};
            e.textItem = KELTextItem{};
            break;
        case EditType::serialNumber:
            e.serialNumberItem = KELSerialNumberItem{};
            e.textItem = KELTextItem{};
            break;
        case EditType::picture:
            e.pictureItem = KELPictureItem{};
            break;
        case EditType::decal:
        case EditType::border:
            e.materialItem = KELMaterialItem{};
            break;
        case EditType::shape:
            e.shapeItem = KELShapeItem{};  // a line until a shape type is given
            break;
        default:
            break;
    }
    return e;
}

inline DrawAttributeItem shape(ShapeType type, QRectF r) {
    DrawAttributeItem e = element(EditType::shape, r);
    e.shapeItem = KELShapeItem{.shapeType = type};
    return e;
}

// Each test gets its own tab, removed afterwards, and a fake clock, so the keyboard's settle
// wait after closing runs only when a test moves time on.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override { tabId = QUuid::createUuid().toString(); }
    void TearDown() override { CanvasState::deleteState(tabId); }
    CanvasState& st() { return CanvasState::state(tabId); }
    FakeClock clock;
    Clock::Override useClock{clock};
    QString tabId;
};

}  // namespace qm::model::test
