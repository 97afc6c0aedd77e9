// Bound elements on a real tab: columns added below the label's content, hidden and shown
// again through the data table's choice, rebound and switched between text and codes; the
// data table's row and column rules; the dialog's choice of page. The sheets come from csv
// text read by the program's own readers.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "editor/panels/excel/excel_association_widget.h"
#include "editor/panels/excel/excel_canvas_binding.h"
#include "editor/panels/excel/excel_data_dialog.h"
#include "editor/panels/excel/excel_data_table_model.h"
#include "editor/panels/excel/excel_data_table_page.h"
#include "editor/panels/excel/excel_data_table_view.h"
#include "editor/panels/excel/excel_file_list_page.h"
#include "excel_test_support.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_state.h"
#include "support/await_task.h"
#include "support/widget_app.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/helpers/left_to_right_runs.h"

using qm::editor::test::box;
using qm::editor::test::TabTest;
using qm::model::CodeEncodingType;
using qm::model::DrawAttributeItem;
using qm::model::EditType;
using qm::panels::ExcelCanvasBinding;
using qm::panels::ExcelDataDialog;
using qm::panels::ExcelDataTablePage;
using qm::spreadsheet::ExcelState;

namespace {

// Covers column binding from four sides: direct calls to ExcelCanvasBinding, the data table page,
// the dialog and the association section. Whichever way a change comes in, the tests look for its
// effect in the same two places: the tab's spreadsheet state through st() and the element itself,
// read anew through get(). The people sheet used by most tests has ten rows and the columns Name,
// Price and City, and the element text follows the state's current row. The initializer below
// calls widgetApp() for its effect and drops the result, so that the application is there before a
// test builds a widget.
const bool kAppForExcelBindingTest = (qm::test::widgetApp(), true);

using qm::panels::test::ExcelTab;
using qm::panels::test::kPeople;
using qm::panels::test::toastText;

// The new text is 54 mm wide on the 60 mm label, which leaves 6 mm, so centring puts its left edge
// at 3. Its top is the bottom of the lowest element: 2 + 18 = 20.
TEST_F(ExcelTab, AddedColumnsStackCentredBelowTheLowestElement) {
    load({box(EditType::shape, QRectF(5, 2, 10, 18))});  // bottom at 20 mm on a 60 mm label
    const auto name = ExcelCanvasBinding::addColumn("Name", tabId);
    const auto price = ExcelCanvasBinding::addColumn("Price", tabId);
    ASSERT_TRUE(name && price);
    const DrawAttributeItem n = get(name->id), p = get(price->id);
    EXPECT_EQ(n.editType, EditType::text);
    EXPECT_NEAR(n.size.width(), 54, 1e-9);
    EXPECT_NEAR(n.origin.x(), 3, 1e-9);
    EXPECT_NEAR(n.origin.y(), 20, 1e-9);
    // Once added, the first column is itself the lowest element, so the second starts at 20 plus
    // the first one's height.
    EXPECT_NEAR(p.origin.y(), n.origin.y() + n.size.height(), 1e-9);
    // The content is the column's name, a colon and a space, then the cell of the current row,
    // here row 0.
    EXPECT_EQ(n.textItem->content, "Name: Alice");
    EXPECT_EQ(p.textItem->content, "Price: 3");
    EXPECT_EQ(st().bindingOf(n.id)->columnName, "Name");
    EXPECT_TRUE(st().bindingOf(n.id)->showColumnName);

    // Refused: an unknown column, a column already bound.
    EXPECT_FALSE(ExcelCanvasBinding::addColumn("Nope", tabId));
    EXPECT_FALSE(ExcelCanvasBinding::addColumn("Name", tabId));
    // The box and the two columns; neither refused call left an element behind.
    EXPECT_EQ(elementCount(), 3);
}

TEST_F(ExcelTab, RemovingAColumnHidesAllItsElementsInOneStepAndAddingShowsTheFirst) {
    const auto a = *ExcelCanvasBinding::addColumn("City", tabId);
    // addColumn refuses a column that is already bound, so the second City element is put down as
    // free text and then bound by hand. One column may have several elements.
    const auto b = *dm->putExcelBindingText("second");
    st().bind(b.id, "City");
    ASSERT_TRUE(get(b.id).selected);  // the element added last is selected
    // The count is taken just before the removal, so the + 1 below shows that hiding two elements
    // costs one record, not two.
    const auto records = cs().recordList().size();
    ExcelCanvasBinding::removeColumn("City", tabId);
    EXPECT_FALSE(get(b.id).selected);
    EXPECT_FALSE(get(a.id).isShow);
    EXPECT_FALSE(get(b.id).isShow);
    EXPECT_EQ(cs().recordList().size(), records + 1);
    // A column whose elements are all hidden no longer counts as bound, although the elements are
    // still on the tab. That is what lets the next addColumn get past the check for duplicates.
    EXPECT_FALSE(st().isColumnBound("City"));

    // An empty result is therefore not always a refusal: it also comes back when a hidden element
    // was shown again. A caller has to look at the element to tell the two apart.
    EXPECT_FALSE(ExcelCanvasBinding::addColumn("City", tabId));  // shown again, not added
    EXPECT_TRUE(get(a.id).isShow);
    EXPECT_FALSE(get(b.id).isShow);
    // Of the two hidden elements the first comes back and the second stays hidden, so the column
    // does not reappear twice on the label.
    EXPECT_EQ(shownIdsOf("City"), QStringList{a.id});
    EXPECT_EQ(elementCount(), 2);
}

TEST_F(ExcelTab, SwitchingKindsKeepsPlaceContentAndSymbology) {
    const auto e = *ExcelCanvasBinding::addColumn("Name", tabId);
    // switchType is given the element as it stands now, so each call passes a fresh get(e.id); the
    // copy in e still describes the text from before the first switch.
    const DrawAttributeItem qr =
        ExcelCanvasBinding::switchType(get(e.id), tabId, EditType::twoCode);
    EXPECT_EQ(qr.id, e.id);
    EXPECT_EQ(qr.editType, EditType::twoCode);
    EXPECT_EQ(qr.codeItem->barCodeType, CodeEncodingType::qrCode);
    EXPECT_EQ(qr.origin, e.origin);
    EXPECT_EQ(qr.textItem->content, "Name: Alice");
    // The scale mode goes with the kind: equal for a QR code, widthOnly for text and nonEqual for
    // a one-dimensional code. A switch has to change it along with editType.
    EXPECT_EQ(qr.scaleMode, qm::model::ScaleMode::equal);
    // Bindings are looked up by element id, so keeping the id through the switch keeps the column
    // too.
    EXPECT_TRUE(st().bindingOf(e.id));

    // code39 → text → one-dimensional: the code payload stayed on the element.
    auto code = ExcelCanvasBinding::switchType(get(e.id), tabId, EditType::oneCode);
    EXPECT_EQ(code.codeItem->barCodeType, CodeEncodingType::code128);
    qm::model::DrawAttributeItem::Changes c;
    // The change carries a whole code payload, so it starts from a copy of the present one; a
    // newly made payload would reset the other fields as well.
    auto payload = *code.codeItem;
    payload.barCodeType = CodeEncodingType::code39;
    c.codeItem = payload;
    dm->upDataBasic({.checkedItem = code, .changes = c});
    const auto text = ExcelCanvasBinding::switchType(get(e.id), tabId, EditType::text);
    EXPECT_EQ(text.editType, EditType::text);
    EXPECT_EQ(text.scaleMode, qm::model::ScaleMode::widthOnly);
    // Going back to text gives the same 54 mm that addColumn uses, not the width of the code.
    EXPECT_NEAR(text.size.width(), 54, 1e-9);
    const auto back = ExcelCanvasBinding::switchType(get(e.id), tabId, EditType::oneCode);
    EXPECT_EQ(back.codeItem->barCodeType, CodeEncodingType::code39);
    EXPECT_EQ(back.scaleMode, qm::model::ScaleMode::nonEqual);

    // A locked element stays as it is, yet its column still hides it.
    dm->changeLock(true, get(e.id));
    // Read after locking, since the lock is part of the element and the comparisons below are of
    // whole elements.
    const auto locked = get(e.id);
    EXPECT_EQ(ExcelCanvasBinding::switchType(locked, tabId, EditType::text), locked);
    EXPECT_EQ(get(e.id), locked);
    ExcelCanvasBinding::removeColumn("Name", tabId);
    EXPECT_FALSE(get(e.id).isShow);
}

TEST_F(ExcelTab, RebindingAndTheHeaderFlag) {
    const auto e = *ExcelCanvasBinding::addColumn("Name", tabId);
    // The third argument is the original column name and the fourth the header flag. Both are set
    // away from what addColumn gives, so that rebind can be seen to clear the first and keep the
    // second.
    st().bind(e.id, "Name", "Nombre", false);
    ASSERT_TRUE(ExcelCanvasBinding::rebind("City", get(e.id), tabId));
    const auto b = *st().bindingOf(e.id);
    EXPECT_EQ(b.columnName, "City");
    EXPECT_TRUE(b.originColumnName.isEmpty());
    EXPECT_FALSE(b.showColumnName);
    // With the header flag off, the content is the bare cell without "City: " in front.
    EXPECT_EQ(get(e.id).textItem->content, "Oslo");
    EXPECT_FALSE(ExcelCanvasBinding::rebind("Nope", get(e.id), tabId));

    // Changing the flag rewrites the element's text at once; no rebind or row change is needed.
    st().setShowColumnName(e.id, true);
    EXPECT_EQ(get(e.id).textItem->content, "City: Oslo");
    EXPECT_EQ(ExcelCanvasBinding::resolvedContent(st().bindingOf(e.id), get(e.id), tabId),
              "City: Oslo");
    // Without a binding there is no column to look up, and the element's own text is the answer.
    EXPECT_EQ(ExcelCanvasBinding::resolvedContent(std::nullopt, get(e.id), tabId), "City: Oslo");
}

// ---- data table page

TEST_F(ExcelTab, SelectAllAndDeselectAllLeaveTheFirstRowAndColumn) {
    ExcelDataTablePage page(tabId, {}, {});
    page.resize(1000, 560);
    // With nothing bound yet, the page starts with the first column ticked. Where columns are
    // bound, the choice starts from those instead, as the confirm test below shows with City.
    EXPECT_EQ(page.columnChoice(), QStringList{"Name"});
    page.toggleAllSelection();  // not everything ticked yet: tick all
    EXPECT_EQ(page.columnChoice(), (QStringList{"Name", "Price", "City"}));
    EXPECT_EQ(st().selectedRowCount(), 10);
    // With everything ticked the same call goes the other way, but it stops at row 0 and the first
    // column, so the label still has a row to show.
    page.toggleAllSelection();
    EXPECT_EQ(st().selectedRows(), QList<int>{0});
    EXPECT_EQ(st().currentRow(), 0);
    EXPECT_EQ(page.columnChoice(), QStringList{"Name"});
    EXPECT_EQ(page.model()->rowCount(), 10);
    EXPECT_FALSE(page.model()->isRowSelected(1));
}

TEST_F(ExcelTab, UntickingTheCurrentRowMovesTheLabelToTheNearestSelectedRow) {
    const auto e = *ExcelCanvasBinding::addColumn("Name", tabId);
    ExcelDataTablePage page(tabId, {}, {});
    st().clearRowSelection();
    // The rows are ticked out of order and end on 5, neither the lowest nor the highest, so
    // current row 5 can be told to be the one ticked last.
    for (int r : {2, 9, 5}) page.toggleRow(r);
    EXPECT_EQ(st().currentRow(), 5);
    EXPECT_EQ(get(e.id).textItem->content, "Name: Finn");
    struct Step {
        int untick, current;
        const char* shown;
    };
    // Unticking 5 leaves 2 and 9, and the label goes to 9, four rows on, rather than to 2, three
    // rows back. Unticking 9 then leaves 2 alone.
    const Step steps[] = {{5, 9, "Name: Jo"}, {9, 2, "Name: Carol"}};
    for (const Step& s : steps) {
        page.toggleRow(s.untick);
        EXPECT_EQ(st().currentRow(), s.current);
        EXPECT_EQ(get(e.id).textItem->content, s.shown);
    }
    // An unselected row does not react; a selected one becomes current.
    page.selectRow(7);
    EXPECT_EQ(st().currentRow(), 2);
    page.toggleRow(7);
    page.selectRow(2);
    EXPECT_EQ(get(e.id).textItem->content, "Name: Carol");
    // The model keeps its own current row for colouring, so it has to follow the state's.
    EXPECT_EQ(page.model()->currentRow(), 2);
}

TEST_F(ExcelTab, ConfirmAddsNewColumnsHidesUntickedOnesAndShowsThemAgainLater) {
    ExcelCanvasBinding::addColumn("City", tabId);
    // The id is taken while the element is shown, because shownIdsOf no longer lists it once its
    // column is hidden.
    const QString cityId = shownIdsOf("City").value(0);
    ExcelDataTablePage page(tabId, {}, {});
    EXPECT_EQ(page.columnChoice(), QStringList{"City"});
    // The toggles change the page's choice alone; the elements on the tab change when
    // applyColumnSelection carries the choice over.
    page.toggleColumn("City");
    page.toggleColumn("Name");
    page.toggleColumn("Price");
    ASSERT_TRUE(page.applyColumnSelection());
    EXPECT_EQ(st().boundColumns(), (QStringList{"Name", "Price"}));
    EXPECT_FALSE(get(cityId).isShow);
    // Name, Price and the hidden City. Ticking City again below shows that element, so the count
    // stays at 3.
    EXPECT_EQ(elementCount(), 3);

    page.toggleColumn("City");
    ASSERT_TRUE(page.applyColumnSelection());
    EXPECT_TRUE(get(cityId).isShow);
    EXPECT_EQ(elementCount(), 3);

    // Warnings, and nothing changes.
    for (const QString& c : QStringList(page.columnChoice())) page.toggleColumn(c);
    EXPECT_FALSE(page.applyColumnSelection());
    EXPECT_EQ(toastText(),
              qm::l10n::translate(QStringLiteral("Please select at least one column")));
    page.toggleColumn("Name");
    // Name is ticked again first, so that the missing row is the one thing left to complain about.
    st().clearRowSelection();
    EXPECT_FALSE(page.applyColumnSelection());
    EXPECT_EQ(toastText(), qm::l10n::translate(QStringLiteral("Please select at least one row")));
    EXPECT_EQ(st().boundColumns(), (QStringList{"Name", "Price", "City"}));
}

TEST_F(ExcelTab, SwitchingTheSheetKeepsBindingsAndShowsTheNewFirstRow) {
    const auto e = *ExcelCanvasBinding::addColumn("Name", tabId);
    const auto p = *ExcelCanvasBinding::addColumn("Price", tabId);
    // A second sheet only through a workbook; a csv has one, so load one whose column is gone.
    loadSheet("Name,Size\nZed,1\n", "other.csv");
    // bind takes a column the sheet lacks, unlike addColumn and rebind. Price is bound here
    // although the new sheet has only Name and Size.
    st().bind(e.id, "Name");
    st().bind(p.id, "Price");
    ExcelDataTablePage page(tabId, {}, {});
    page.selectSheet(st().sheetName());
    EXPECT_EQ(get(e.id).textItem->content, "Name: Zed");
    // A column missing from the sheet yields an empty cell, and the header in front of it stays.
    EXPECT_EQ(get(p.id).textItem->content, "Price: ");
    EXPECT_EQ(page.sheetChooser()->currentText(), st().sheetName());
    EXPECT_EQ(st().bindings().size(), 2);
}

// ---- dialog

TEST_F(ExcelTab, TheDialogOpensOnTheTableWithTheFileNameAndSwitchesToTheList) {
    ExcelDataDialog dialog(tabId);
    dialog.resize(1000, 640);
    ASSERT_NE(dialog.dataTablePage(), nullptr);
    // The file's name as written, a left-to-right run in right-to-left screens too.
    EXPECT_EQ(dialog.findChild<QLabel*>("dialogFileName")->text(),
              "  ·  " + qm::widgets::leftToRightRun(QStringLiteral("people.csv")));
    // The file tab shows the list; a load shows a fresh table.
    auto* page = dialog.dataTablePage();
    // The tab reacts to the button's release, so a release alone, at a point inside the label,
    // stands for the click.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page->findChild<QLabel*>("fileTab"), &click);
    EXPECT_TRUE(dialog.showFileList());
    EXPECT_NE(dialog.fileListPage(), nullptr);

    // Detaching clears the data: the list stays.
    st().detachAll();
    EXPECT_NE(dialog.fileListPage(), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>("dialogFileName")->text(), QString());
}

TEST_F(ExcelTab, AFreshTablePageOpensAtTheDialogsKeptScrollPositions) {
    QByteArray wide = "A,B,C,D,E,F,G,H,I,J,K,L\n";
    for (int r = 0; r < 300; ++r) wide += "a long enough cell value,2,3,4,5,6,7,8,9,10,11,12\n";
    loadSheet(wide, "wide.csv");
    ExcelDataDialog dialog(tabId);
    dialog.resize(900, 600);
    // The qualified call reaches QWidget's show whatever the dialog class declares under that
    // name.
    dialog.QWidget::show();
    auto* page = dialog.dataTablePage();
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    auto* h = page->table()->horizontalScrollBar();
    auto* v = page->table()->verticalScrollBar();
    // A scroll bar clamps a value to its maximum, so too small a range would make the 150 and 2000
    // below fail for a reason that has nothing to do with keeping the position.
    ASSERT_GT(h->maximum(), 150);
    ASSERT_GT(v->maximum(), 2000);
    h->setValue(150);
    v->setValue(2000);

    // Another file gives a fresh page: it opens where the last one was left.
    loadSheet(wide, "wide2.csv");
    ASSERT_NE(dialog.dataTablePage(), page);
    page = dialog.dataTablePage();
    // The fresh table has no scroll range until it is laid out, so the position may arrive some
    // events later; the wait ends when it does.
    qm::test::pumpUntil([&] { return page->table()->verticalScrollBar()->value() == 2000; });
    EXPECT_EQ(page->table()->horizontalScrollBar()->value(), 150);
    EXPECT_EQ(page->table()->verticalScrollBar()->value(), 2000);

    // A short sheet takes what fits; the kept position waits for a table that has room again.
    loadSheet(kPeople, "short.csv");
    page = dialog.dataTablePage();
    QCoreApplication::processEvents();
    // Ten rows cannot scroll as far as 2000, so the bar is clamped. That clamped value must not
    // replace the kept one, or the next wide sheet would open near the top.
    EXPECT_LT(page->table()->verticalScrollBar()->value(), 2000);
    loadSheet(wide, "wide3.csv");
    page = dialog.dataTablePage();
    qm::test::pumpUntil([&] { return page->table()->verticalScrollBar()->value() == 2000; });
    EXPECT_EQ(page->table()->verticalScrollBar()->value(), 2000);

    // Another dialog starts at the top.
    ExcelDataDialog other(tabId);
    other.resize(900, 600);
    other.QWidget::show();
    QCoreApplication::processEvents();
    EXPECT_EQ(other.dataTablePage()->table()->verticalScrollBar()->value(), 0);
}

TEST(ExcelDialogNewTab, ANewTabOpensOnTheFileList) {
    const QString tab = QStringLiteral("excel-new-tab");
    ExcelDataDialog dialog(tab);
    EXPECT_NE(dialog.fileListPage(), nullptr);
    EXPECT_EQ(dialog.dataTablePage(), nullptr);
    // The state is kept by tab id, apart from the dialog, and this test has no fixture to clear it
    // away.
    ExcelState::deleteState(tab);
}

}  // namespace

namespace {

// ---- binding section

// The section's switch rows are the form's switch rows: a titled row ending in the switch.
qm::widgets::AdaptiveSwitch* switchOf(QWidget* root, const char* name) {
    auto* row = root->findChild<qm::widgets::FormItemContainer*>(QString::fromLatin1(name));
    return row ? row->findChild<qm::widgets::AdaptiveSwitch*>() : nullptr;
}

TEST_F(ExcelTab, TheSectionBindsSwitchesHeaderTypeAndColumn) {
    const auto e = *dm->putExcelBindingText("plain");
    qm::panels::ExcelAssociationSection section(get(e.id), tabId);
    section.resize(300, 600);
    section.show();
    ASSERT_TRUE(section.isVisible());
    ASSERT_NE(section.findChild<QWidget*>("unboundPart"), nullptr);

    // Bind data: the first column, with its name.
    auto* bind = switchOf(&section, "bindSwitch");
    ASSERT_NE(bind, nullptr);
    QTest::mouseClick(bind, Qt::LeftButton);
    // Lets pending work run, so that the section has put boundPart in place of unboundPart before
    // the test looks for it.
    QCoreApplication::processEvents();
    EXPECT_EQ(st().bindingOf(e.id)->columnName, "Name");
    EXPECT_EQ(get(e.id).textItem->content, "Name: Alice");
    ASSERT_NE(section.findChild<QWidget*>("boundPart"), nullptr);

    // Show column header off and on.
    QTest::mouseClick(switchOf(&section, "headerSwitch"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(get(e.id).textItem->content, "Alice");
    QTest::mouseClick(switchOf(&section, "headerSwitch"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(get(e.id).textItem->content, "Name: Alice");

    // Another column from the list; the bound one does not react.
    QList<QWidget*> lines = section.findChildren<QWidget*>("columnLine");
    ASSERT_EQ(lines.size(), 3);
    // The lines stand in sheet order, Name, Price, City, so index 2 is City. The header flag was
    // on, and the new content keeps a header.
    QTest::mouseClick(lines[2], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(st().bindingOf(e.id)->columnName, "City");
    EXPECT_EQ(get(e.id).textItem->content, "City: Oslo");

    // Output type: the QR segment makes a QR code of the same content.
    auto* types = section.findChild<qm::panels::ExcelOutputTypeSelector*>();
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->selectedIndex(), 0);
    // The selector is one widget that reports where its segments lie, so the click is aimed at the
    // middle of segment 2 instead of at a child button.
    QTest::mouseClick(types, Qt::LeftButton, {}, types->segmentRect(2).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(get(e.id).editType, EditType::twoCode);
    // Looked up afresh, because the change of type may have rebuilt the selector that types points
    // to.
    EXPECT_EQ(section.findChild<qm::panels::ExcelOutputTypeSelector*>()->selectedIndex(), 2);

    // Bind data off: the content stays as plain text.
    QTest::mouseClick(switchOf(&section, "bindSwitch"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(st().bindingOf(e.id));
    // Unbinding leaves the last resolved text on the element, header included, where the original
    // "plain" does not come back.
    EXPECT_EQ(get(e.id).textItem->content, "City: Oslo");
    EXPECT_NE(section.findChild<QWidget*>("unboundPart"), nullptr);
}

TEST_F(ExcelTab, TheSectionIsAbsentWithoutRowsAndRefusesASheetWithoutColumns) {
    const auto e = *dm->putExcelBindingText("plain");
    st().detachAll();
    qm::panels::ExcelAssociationSection hidden(get(e.id), tabId);
    EXPECT_FALSE(hidden.isVisibleTo(nullptr) && hidden.widget());
    // A section with nothing to offer has no inner widget, which is how a tab without rows and an
    // unknown tab id both show.
    EXPECT_EQ(hidden.widget(), nullptr);
    qm::panels::ExcelAssociationSection otherTab(get(e.id), QStringLiteral("no-such-tab"));
    EXPECT_EQ(otherTab.widget(), nullptr);

    // Rows come back: the section appears by itself.
    loadSheet(kPeople, "people.csv");
    EXPECT_NE(hidden.widget(), nullptr);
    // A kind that is no code, such as a picture, falls on index 0, the one used for text.
    EXPECT_EQ(qm::panels::ExcelAssociationWidget::typeIndex(EditType::picture), 0);
    EXPECT_EQ(qm::panels::ExcelAssociationWidget::typeIndex(EditType::oneCode), 1);
}

}  // namespace
