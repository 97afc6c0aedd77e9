#pragma once
// A tab with its editing state and draw manager, a fake text measurer (half the font size
// per character, one font size high), a switchable control key, and the toasts and sheets
// the manager asked for.

#include <gtest/gtest.h>

#include <QUuid>

#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "support/gui_app.h"

namespace qm::editor::test {

using model::DrawAttributeItem;
using model::DrawList;
using model::EditType;

inline QSizeF fakeMeasure(const model::KELTextItem& t, EditType, const QString& shown) {
    const double fs = t.textStyle.fontSize.value_or(5);
    return {shown.size() * fs * 0.5, fs};
}

inline DrawAttributeItem box(EditType kind, QRectF r, double angle = 0) {
    DrawAttributeItem e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.editType = kind;
    e.origin = r.topLeft();
    e.size = r.size();
    e.angle = angle;
    if (kind == EditType::text) e.textItem = model::KELTextItem{.content = "abc"};
    if (kind == EditType::shape) {
        e.shapeItem = model::KELShapeItem{.shapeType = model::ShapeType::rectangle};
    }
    return e;
}

class TabTest : public ::testing::Test {
protected:
    QString tabId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ctrl = false;
    QStringList toasts;
    QList<EditType> sheets;
    CanvasStateShareDrawManager* dm = nullptr;

    void open(QSizeF label, EnterEditType type = EnterEditType::localMinePattern,
              std::optional<compat::TemplateCompatLevel> level = {}) {
        close();
        model::PatternModel doc;
        doc.canvasInfo.size = label;
        if (level) doc.writeCompat = compat::TemplateCompatResult{.level = *level};
        auto& st = EditSaveTemplateState::initState({.patternModel = doc}, tabId);
        st.enterCanvasDrawType = type;
        dm = &CanvasStateShareDrawManager::getOrAdd(tabId, doc);
        dm->hooks.controlHeld = [this] { return ctrl; };
        dm->hooks.toast = [this](const QString& t) { toasts << t; };
        dm->hooks.showSheet = [this](EditType k) { sheets << k; };
        dm->hooks.measure = fakeMeasure;
    }
    void SetUp() override {
        qm::test::guiApp();
        open(QSizeF(60, 40));
    }
    void close() {
        CanvasStateShareDrawManager::remove(tabId);
        EditSaveTemplateState::deleteState(tabId);
        model::CanvasState::deleteState(tabId);
    }
    void TearDown() override { close(); }

    model::CanvasState& cs() { return dm->canvasState(); }
    // Loads elements as an opened document: one record, nothing selected.
    QStringList load(const DrawList& items) {
        dm->initArgItem(items);
        QStringList ids;
        for (const auto& e : items) ids << e.id;
        return ids;
    }
    DrawAttributeItem get(const QString& id) {
        for (const auto& e : cs().drawList()) {
            if (e.id == id) return e;
        }
        ADD_FAILURE() << "no element " << id.toStdString();
        return {};
    }
    void tap(const QString& id, bool withCtrl = false) {
        ctrl = withCtrl;
        dm->checkItemOrOutSide(get(id));
        ctrl = false;
    }
    QStringList selectedIds() {
        QStringList r;
        for (const auto& e : dm->selectedList()) r << e.id;
        return r;
    }
    DrawAttributeItem theBox() { return cs().multipleBoxItem(); }
};

}  // namespace qm::editor::test
