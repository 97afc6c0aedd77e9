#pragma once
// A tab with a loaded spreadsheet for the spreadsheet views: the editor tab of the draw
// manager tests, a csv sheet read by the program's own readers into the tab's state, and a
// main navigator for toasts and dialogs.

#include <gtest/gtest.h>

#include "editor/model/draw_manager_test_support.h"
#include "spreadsheet/excel_state.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/navigator.h"

namespace qm::panels::test {

using editor::test::TabTest;
using model::EditType;
using spreadsheet::ExcelState;

inline const QByteArray kPeople =
    "Name,Price,City\nAlice,3,Oslo\nBob,4,Rome\nCarol,5,Lima\nDan,6,Kyiv\nEve,7,Nice\n"
    "Finn,8,Bern\nGus,9,Graz\nHal,10,Riga\nIda,11,Pisa\nJo,12,Turin\n";

// Toasts and dialogs open over the main navigator.
struct Host {
    qm::widgets::Navigator navigator;
    Host() {
        navigator.resize(1200, 800);
        navigator.setHome(new QWidget);
        navigator.show();
        qm::widgets::AppNavigator::globalNavigatorKey().attach(&navigator);
    }
    ~Host() { qm::widgets::AppNavigator::globalNavigatorKey().detach(); }
};

inline QString toastText() {
    auto* t = qm::widgets::AppToast::current();
    return t ? t->text() : QString();
}

class ExcelTab : public TabTest {
protected:
    Host host;
    void SetUp() override {
        TabTest::SetUp();
        loadSheet(kPeople, "people.csv");
    }
    void TearDown() override {
        ExcelState::deleteState(tabId);
        TabTest::TearDown();
    }
    void loadSheet(const QByteArray& csv, const QString& name) {
        qm::editor::test::run(ExcelState::state(tabId).loadBytes(csv, name));
        ASSERT_TRUE(st().hasExcel());
    }
    ExcelState& st() { return ExcelState::state(tabId); }
    // Elements of the label, without the selection box.
    qsizetype elementCount() {
        qsizetype n = 0;
        for (const auto& e : cs().drawList()) n += e.editType != EditType::multipleBox;
        return n;
    }
    QStringList shownIdsOf(const QString& column) {
        QStringList ids;
        for (const auto& b : st().bindingsOfColumn(column)) ids << b.drawItemId;
        return ids;
    }
};

}  // namespace qm::panels::test
