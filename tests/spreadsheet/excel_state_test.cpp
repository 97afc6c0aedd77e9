/*
 * Runs the spreadsheet state of a tab against a real canvas, snapshot store and CSV files:
 * loading, selecting rows, binding elements to columns, writing a row's values into the elements,
 * and making print pages. Each tab id has its own ExcelState, which works on the canvas of the
 * same id and saves its snapshot under a key made from it. Loading comes first, since it selects
 * every row and drops earlier bindings; then elements are bound and a row is applied. Hiding an
 * element sets its binding aside, and a sync or prune later brings bindings back in line with the
 * canvas. The last test has several tabs load at once through the shared reader queue.
 */
#include "spreadsheet/excel_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "element_model/items/text_limits.h"
#include "spreadsheet/excel_content_resolver.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "spreadsheet/readers/process/reader_queue.h"
#include "spreadsheet/readers/process/sheet_import.h"
#include "spreadsheet_fixture.h"

using namespace qm;
using namespace qm::spreadsheet;
using qm::test::SpreadsheetFixture;

namespace {

// Three data rows, numbered 0 to 2: Alice, Bob and Carol. The header line is not counted.
const QByteArray kExcelStatePeople = "Name,Price,Code\nAlice,3,A1\nBob,4.5,B2\nCarol,12,C3\n";

class ExcelStateTest : public SpreadsheetFixture {};

TEST_F(ExcelStateTest, LoadingAFileSelectsEveryRowAndDropsTheBindings) {
    // The first file is given a binding, a changed selection and a saved snapshot, so that the
    // checks after the second load would show anything carried over.
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("people.csv", kExcelStatePeople));
    s.bind("e1", "Name");
    s.toggleRowSelection(1);  // saves a snapshot
    load(s, writeFile("other.csv", "A,B\n1,2\n3,4\n"));
    EXPECT_EQ(s.columns(), (QStringList{"A", "B"}));
    EXPECT_EQ(s.selectedRows(), (QList<int>{0, 1}));
    EXPECT_EQ(s.currentRow(), 0);
    EXPECT_TRUE(s.bindings().isEmpty());
    EXPECT_TRUE(s.shownFileName() == "other.csv");
    // A local file has no cloud identity of its own.
    EXPECT_TRUE(s.fileId().isEmpty());
    EXPECT_TRUE(s.fileUrl().isEmpty());
}

TEST_F(ExcelStateTest, CellsLeftOutOfTheLoadedFileAreCounted) {
    auto& s = ExcelState::state("tabA");
    // Two values past column XFD.
    load(s, writeFile("wide.csv", "h\n2" + QByteArray(16'384, ',') + "v,v\n"));
    // The row starts with a value in column 1, and 16,384 commas then put the first v in column
    // 16,385 and the second in 16,386. XFD is column 16,384, so both are left out while the row
    // itself still counts.
    EXPECT_EQ(s.cellsLeftOut(), 2);
    EXPECT_EQ(s.rowCount(), 1);
    load(s, writeFile("people.csv", kExcelStatePeople));
    EXPECT_EQ(s.cellsLeftOut(), 0);
}

TEST_F(ExcelStateTest, AFileThatDoesNotParseLeavesTheLoadedOneShown) {
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("people.csv", kExcelStatePeople));
    // The error must reach the caller of loadFile, and the state must not change before the new
    // file has been read: the old rows and name are still there afterwards.
    const auto r = test::awaitTask([](ExcelState* st, QString p) -> QCoro::Task<bool> {
        auto loading = st->loadFile(p);
        co_await std::move(loading);
        co_return true;
    }(&s, dir_.filePath("missing.csv")));
    EXPECT_TRUE(r.error);
    EXPECT_EQ(s.rowCount(), 3);
    EXPECT_TRUE(s.shownFileName() == "people.csv");
}

TEST_F(ExcelStateTest, SelectionChangesSaveTheSnapshotAndClearRemovesIt) {
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("people.csv", kExcelStatePeople));
    const QString key = ExcelBindingStorage::keyOf("tabA");
    EXPECT_FALSE(store_.contains(key)) << "loading saves nothing";
    // Row 7 is outside the three rows, so it is refused and the current row stays 0.
    EXPECT_FALSE(s.setCurrentRow(7));
    s.toggleRowSelection(0);  // [1, 2], current 1
    s.bind("e1", "Price");
    EXPECT_TRUE(s.setCurrentRow(2));
    s.toggleRowSelection(1);  // [2], current 2
    const auto snap = ExcelBindingStorage::load("tabA");
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->selectedRows, (QList<int>{2}));
    // The snapshot holds the position of the current row in the selection, not its number: row 2
    // is the first of {2}, so 0 is saved. The saved columns are the bound ones.
    EXPECT_EQ(snap->selectedRow, 0);
    EXPECT_EQ(snap->selectedColumns, (QStringList{"Price"}));
    EXPECT_EQ(snap->bindings.size(), 1);
    EXPECT_TRUE(snap->filePath.endsWith("people.csv"));

    s.clearRowSelection();
    EXPECT_EQ(s.currentRow(), -1);
    s.selectAllRows();
    EXPECT_EQ(s.selection(), (ExcelSelection{{0, 1, 2}, 0}));

    // Detaching clears the data and the stored snapshot, but the state still belongs to its tab,
    // unlike after releaseTab.
    s.detachAll();
    EXPECT_FALSE(store_.contains(key));
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_TRUE(s.belongsTo("tabA"));
}

TEST_F(ExcelStateTest, ReleasingATabClearsItAndStalesItsRestore) {
    auto& a = ExcelState::state("tabA");
    load(a, writeFile("people.csv", kExcelStatePeople));
    a.toggleRowSelection(0);
    // A restore that is under way can compare the generation it was given with the current one.
    // Releasing the tab changes the number, so a late result can be recognised as stale.
    const int gen = a.beginRestore();
    a.releaseTab();
    EXPECT_NE(a.restoreGeneration(), gen);
    EXPECT_FALSE(a.belongsTo("tabA"));
    EXPECT_FALSE(store_.contains(ExcelBindingStorage::keyOf("tabA")));
    EXPECT_EQ(a.rowCount(), 0);
}

TEST_F(ExcelStateTest, SnapshotsOfClosedTabsAndEarlierRunsAreRemoved) {
    // A stored key with no live tab behind it stands for an earlier run. Of the three snapshots
    // only this one is removed, since tabIds names tabA and tabB, and the key without the snapshot
    // form is left alone.
    store_.insert(ExcelBindingStorage::keyOf("old-run"), "{}");
    store_.insert("unrelated", "x");
    auto& a = ExcelState::state("tabA");
    load(a, writeFile("people.csv", kExcelStatePeople));
    a.toggleRowSelection(0);
    auto& b = ExcelState::state("tabB");
    load(b, writeFile("people.csv", kExcelStatePeople));
    b.toggleRowSelection(0);
    EXPECT_EQ(ExcelBindingStorage::removeAllExcept(ExcelState::tabIds()), 1);
    EXPECT_TRUE(store_.contains("unrelated"));
    // Deleting a state takes its own snapshot along, so it doesn't have to wait for the next
    // sweep, and leaves those of other tabs.
    ExcelState::deleteState("tabB");
    EXPECT_FALSE(ExcelState::hasState("tabB"));
    EXPECT_FALSE(store_.contains(ExcelBindingStorage::keyOf("tabB")));
    EXPECT_TRUE(store_.contains(ExcelBindingStorage::keyOf("tabA")));
}

TEST_F(ExcelStateTest, AppliesTheRowToBoundElementsOfItsOwnTabOnly) {
    const model::DrawList items{textElement("t1", "x"), textElement("t2", "x", 8),
                                codeElement("q1", model::EditType::twoCode, "x"),
                                textElement("free", "unbound")};
    auto& canvasA = canvas("tabA", items);
    canvas("tabB", items);
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("people.csv", kExcelStatePeople));
    // Three kinds of target: a text with the column name in front, a text with the bare value, and
    // a code, which needs the bare value to encode and must keep its size.
    s.bind("t1", "Name");
    s.bind("t2", "Name", {}, false);
    s.bind("q1", "Code", {}, false);
    // Both are read after binding and before the row is applied, so that the comparison covers
    // only what applying does: it adds no undo step and doesn't resize the code.
    const int records = canvasA.recordList().size();
    const QSizeF codeSize = element("tabA", "q1")->size;

    s.applyRowToCanvas(1);
    EXPECT_EQ(contentOf("tabA", "t1"), "Name: Bob");
    EXPECT_EQ(contentOf("tabA", "t2"), "Bob");
    EXPECT_EQ(contentOf("tabA", "q1"), "B2");
    EXPECT_EQ(contentOf("tabA", "free"), "unbound");
    EXPECT_EQ(contentOf("tabB", "t1"), "x") << "another tab's canvas is not touched";
    EXPECT_EQ(canvasA.recordList().size(), records) << "no undo record";
    EXPECT_EQ(element("tabA", "q1")->size, codeSize);
    EXPECT_EQ(element("tabA", "t1")->textItem->sizeCalcMode, model::TextCalcMode::scaled);

    s.applyRowToCanvas(3);  // outside the rows
    EXPECT_EQ(contentOf("tabA", "t1"), "Name: Bob");

    // Applying row 1 above did not make it current, so the current row is still 0 and the text
    // goes from Bob to Alice.
    s.setShowColumnName("t1", false);  // re-applies the current row (0)
    EXPECT_EQ(contentOf("tabA", "t1"), "Alice");
    EXPECT_EQ(s.bindings().size(), 3);
    // Binding an element again replaces its entry in place, and showColumnName goes back to its
    // default of true, although it was just set to false.
    s.bind("t1", "Price");
    EXPECT_EQ(s.bindings().first(), (ExcelBinding{"t1", "Price", {}, true}));
    // Bound columns come in the order of the sheet, not of the bindings: the bindings now run
    // Price, Name, Code.
    EXPECT_EQ(s.boundColumns(), (QStringList{"Name", "Price", "Code"}));
}

// A cell may hold more than a text may: the bound element shows what a text holds, cut where a
// character ends, and a template saved from it opens again.
TEST_F(ExcelStateTest, ABoundCellsTextIsHeldToTheTextLimit) {
    canvas("tabA", {textElement("t1", "x", 12)});
    auto& s = ExcelState::state("tabA");
    const QString emoji = QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units, so the text is one unit over the limit. A cut exactly at
    // the limit would leave half of the pair, so the whole character goes and the result is one
    // unit short of it.
    const QString longest = QString(model::kMaxTextLength - 1, QLatin1Char('W')) + emoji;
    load(s, writeFile("long.csv", "Text\n" + longest.toUtf8() + "\n"));
    s.bind("t1", "Text", {}, false);
    s.applyRowToCanvas(0);
    EXPECT_EQ(contentOf("tabA", "t1"), QString(model::kMaxTextLength - 1, QLatin1Char('W')));
    // Text of exactly the limit is kept whole, so the cut begins only beyond it.
    const model::DrawAttributeItem within = ExcelBindingContent::apply(
        QString(model::kMaxTextLength, QLatin1Char('V')), *element("tabA", "t1"));
    EXPECT_EQ(within.textItem->content.size(), model::kMaxTextLength);
}

// A row of cells longer than the texts of a label may hold together: applied, the bound texts
// are cut (the later elements first) so that the label holds exactly the total, the user is
// told once which columns were cut, and every page printed from the sheet stays within it.
TEST_F(ExcelStateTest, ARowsCellsAreHeldToTheLabelsTotal) {
    constexpr int kColumns = 6;
    model::DrawList items{textElement("free", QString(1000, QLatin1Char('f')))};
    QByteArray csv;
    for (int c = 0; c < kColumns; ++c) {
        items << textElement(QStringLiteral("t%1").arg(c), "x");
        csv += (c ? "," : "") + QByteArray("C") + QByteArray::number(c);
    }
    csv += "\n";
    for (int c = 0; c < kColumns; ++c)
        csv += (c ? "," : "") + QByteArray(70'000, char('a' + c));  // past one text's limit too
    csv += "\n";
    for (int c = 0; c < kColumns; ++c) csv += (c ? "," : "") + QByteArray("short");
    csv += "\n";
    canvas("tabA", items);
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("wide.csv", csv));
    QList<QStringList> told;
    QObject::connect(&s, &ExcelState::cellsCut,
                     [&](int, const QStringList& columns) { told << columns; });
    for (int c = 0; c < kColumns; ++c)
        s.bind(QStringLiteral("t%1").arg(c), QStringLiteral("C%1").arg(c), {}, false);
    // Drops whatever was reported while binding, so that the counts below cover only the rows
    // applied from here on.
    told.clear();

    s.applyRowToCanvas(0);
    const model::DrawList shown = model::CanvasState::state("tabA").drawList();
    EXPECT_EQ(model::textLength(shown), model::kMaxTotalTextLength);
    // Room is handed out in element order: the first three texts get the full limit of one text,
    // the fourth gets what is left of the total after those and the 1000 characters of the unbound
    // text, and the last two get nothing.
    const qsizetype lengths[kColumns] = {
        model::kMaxTextLength,
        model::kMaxTextLength,
        model::kMaxTextLength,
        model::kMaxTotalTextLength - 3 * model::kMaxTextLength - 1000,
        0,
        0};
    for (int c = 0; c < kColumns; ++c)
        EXPECT_EQ(contentOf("tabA", QStringLiteral("t%1").arg(c)).size(), lengths[c]) << c;
    EXPECT_EQ(contentOf("tabA", "free").size(), 1000);
    ASSERT_EQ(told.size(), 1);
    // All six are named, because each cell of 70,000 characters is over the limit of a single text
    // already, before the total is considered.
    EXPECT_EQ(told[0], (QStringList{"C0", "C1", "C2", "C3", "C4", "C5"}));

    // The same row again: nothing new to tell. A row that fits: nothing cut, nothing told.
    s.applyRowToCanvas(0);
    EXPECT_EQ(told.size(), 1);
    s.applyRowToCanvas(1);
    EXPECT_EQ(contentOf("tabA", "t5"), "short");
    EXPECT_EQ(told.size(), 1);

    // Every page printed from the sheet holds the total at most.
    s.selectAllRows();
    // The pages are built from the sheet's rows, not from what the canvas shows, so the total has
    // to be kept here as well. Two selected rows give two pages.
    const auto pages =
        ExcelContentResolver::printPages(model::CanvasState::state("tabA").drawList(), s);
    ASSERT_EQ(pages.count(), 2);
    for (int p = 0; p < pages.count(); ++p)
        EXPECT_LE(model::textLength(pages.page(p).drawInfo), model::kMaxTotalTextLength) << p;
}

TEST_F(ExcelStateTest, AWrappingValueMakesATextElementTaller) {
    auto& c = canvas("tabA", {textElement("t1", "x", 12)});
    Q_UNUSED(c);
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("long.csv", "Text\nshort\nthis value is far too long for one line\n"));
    s.bind("t1", "Text", {}, false);
    s.applyRowToCanvas(0);
    // The one-line height is the measure for the second value. Only the height may grow; the width
    // stays at 12, which is what forces the long value to wrap.
    const double one = element("tabA", "t1")->size.height();
    s.applyRowToCanvas(1);
    const double many = element("tabA", "t1")->size.height();
    EXPECT_EQ(element("tabA", "t1")->size.width(), 12);
    EXPECT_GT(one, 0);
    EXPECT_GT(many, one * 1.5);
}

TEST_F(ExcelStateTest, BindingsFollowHiddenShownAndDeletedElements) {
    auto& c = canvas("tabA", {textElement("t1", "x"), textElement("t2", "x")});
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("people.csv", kExcelStatePeople));
    s.bind("t1", "Name");
    s.bind("t2", "Price");

    // Hiding a column hides the elements bound to it and moves their bindings to the hidden list,
    // so the row is no longer written to them.
    s.hideColumn("Name");
    EXPECT_FALSE(element("tabA", "t1")->isShow);
    EXPECT_EQ(s.bindings(), (QList<ExcelBinding>{{"t2", "Price", {}, true}}));
    EXPECT_EQ(s.hiddenBindings().size(), 1);

    // Undo shows the element again: the sync brings its binding back with the row's value.
    c.undoRecord();
    ASSERT_TRUE(element("tabA", "t1")->isShow);
    c.resetList(model::DrawList(c.drawList()));  // the undo leaves an old content behind
    s.syncHiddenBindings();
    EXPECT_TRUE(s.bindingOf("t1"));
    EXPECT_TRUE(s.hiddenBindings().isEmpty());
    EXPECT_EQ(contentOf("tabA", "t1"), "Name: Alice");

    s.hideColumn("Name");
    // Restoring a column shows its elements again and moves the entries back. The entry is used up
    // by that, so a second call finds nothing and returns false.
    EXPECT_TRUE(s.restoreHiddenColumn("Name"));
    EXPECT_TRUE(element("tabA", "t1")->isShow);
    EXPECT_TRUE(s.bindingOf("t1"));
    EXPECT_FALSE(s.restoreHiddenColumn("Name")) << "nothing set aside any more";

    // Deleting an element: the next prune drops its binding and any set-aside entry.
    s.hideColumn("Price");
    model::DrawList without;
    for (const auto& e : c.drawList())
        if (e.id != "t2") without.append(e);
    c.resetList(without);
    // Binding does not check that the element exists. The prune does: it drops this binding, and
    // also the entry set aside for the deleted t2, leaving only t1.
    s.bind("t9", "Price");  // an element that never existed
    s.pruneMissingBindings();
    EXPECT_EQ(s.bindings(), (QList<ExcelBinding>{{"t1", "Name", {}, true}}));
    EXPECT_TRUE(s.hiddenBindings().isEmpty());
}

// Each case edits the canvas of two bound elements (t1 → Name, t2 → Price), syncing where the
// steps say, and checks the bindings, the set-aside entries and whether the last sync saved.
TEST_F(ExcelStateTest, SyncKeepsBindingsInStepWithTheCanvas) {
    // The steps change the canvas directly and not through hideColumn, so the state learns of them
    // only when a Sync step runs.
    enum Step { Hide1, Show1, Delete1, Sync, Bind1ToCode };
    struct Case {
        const char* name;
        QList<Step> steps;
        QList<ExcelBinding> bindings;
        QStringList setAside;
        bool saved;
        QString t1Content;  // empty: not checked
    };
    const QList<Case> cases{
        {"a deleted element's binding is dropped",
         {Delete1, Sync},
         {{"t2", "Price", {}, true}},
         {},
         true},
        {"a hidden element's binding goes aside",
         {Hide1, Sync},
         {{"t2", "Price", {}, true}},
         {"t1"},
         true},
        {"a set-aside entry of a deleted element is removed",
         {Hide1, Sync, Delete1, Sync},
         {{"t2", "Price", {}, true}},
         {},
         true},
        {"an element shown again gets its binding back, after the kept ones",
         {Hide1, Sync, Show1, Sync},
         {{"t2", "Price", {}, true}, {"t1", "Name", {}, true}},
         {},
         true,
         "Name: Alice"},
        {"a binding made meanwhile wins over the set-aside one",
         {Hide1, Sync, Bind1ToCode, Show1, Sync},
         {{"t2", "Price", {}, true}, {"t1", "Code", {}, true}},
         {},
         true},
        {"an element still hidden keeps its entry and nothing is saved",
         {Hide1, Sync, Sync},
         {{"t2", "Price", {}, true}},
         {"t1"},
         false},
        {"nothing to change saves nothing",
         {Sync},
         {{"t1", "Name", {}, true}, {"t2", "Price", {}, true}},
         {},
         false},
    };
    const QString key = ExcelBindingStorage::keyOf("tabA");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from a fresh state and canvas, because bindings and set-aside entries
        // left by one case would change the outcome of the next.
        ExcelState::deleteState("tabA");
        auto& c = canvas("tabA", {textElement("t1", "x"), textElement("t2", "x")});
        auto& s = ExcelState::state("tabA");
        load(s, writeFile("people.csv", kExcelStatePeople));
        s.bind("t1", "Name");
        s.bind("t2", "Price");
        for (Step step : k.steps) {
            model::DrawAttributeItem::Changes vis;
            switch (step) {
                case Hide1:
                // Both steps share one edit: the step itself decides whether the element becomes
                // visible or hidden.
                case Show1:
                    vis.isShow = step == Show1;
                    c.upDateDrawItem(false, *element("tabA", "t1"), vis);
                    break;
                case Delete1: {
                    model::DrawList without;
                    for (const auto& e : c.drawList())
                        if (e.id != "t1") without.append(e);
                    c.resetList(without);
                    break;
                }
                case Sync:
                    // The snapshot is removed just before each sync, so finding the key at the end
                    // means that the last sync saved. This works because every case ends with a
                    // Sync.
                    store_.remove(key);
                    s.syncHiddenBindings();
                    break;
                case Bind1ToCode:
                    s.bind("t1", "Code");
                    break;
            }
        }
        // Order counts in this comparison. A binding that was set aside and brought back goes to
        // the end, so t1 then follows t2.
        EXPECT_EQ(s.bindings(), k.bindings);
        QStringList aside;
        for (const auto& h : s.hiddenBindings()) aside.append(h.drawItemId);
        EXPECT_EQ(aside, k.setAside);
        EXPECT_EQ(store_.contains(key), k.saved);
        if (!k.t1Content.isEmpty()) {
            EXPECT_EQ(contentOf("tabA", "t1"), k.t1Content);
        }
    }
}

TEST_F(ExcelStateTest, ASetAsideBindingOfAVisibleElementIsNotRestored) {
    auto& c = canvas("tabA", {textElement("t1", "x")});
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("people.csv", kExcelStatePeople));
    s.bind("t1", "Name");
    s.hideColumn("Name");
    // Shown again without a sync: the entry is still set aside but its element is visible.
    model::DrawAttributeItem::Changes show;
    show.isShow = true;
    c.upDateDrawItem(false, *element("tabA", "t1"), show);
    // Restoring is meant for hidden elements only. Since t1 is already visible there is nothing to
    // show, and the answer is false although the entry exists; bringing the binding back is left
    // to the sync.
    EXPECT_FALSE(s.restoreHiddenColumn("Name"));
}

TEST_F(ExcelStateTest, PrintPagesFollowTheSelectionAndShareUnchangedElements) {
    const model::DrawList items{textElement("t1", "x"), textElement("free", "same")};
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("rows.csv", "Name\nr0\nr1\nr2\nr3\nr4\nr5\nr6\n"));
    s.clearRowSelection();
    // The rows are toggled out of order on purpose: the selection keeps them sorted as {1, 4, 6},
    // and the pages follow that order, not the order of the toggles.
    for (int r : {6, 1, 4}) s.toggleRowSelection(r);

    // Without a binding every page is the unchanged list.
    auto pages = ExcelContentResolver::resolvePrintPages(items, s);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[2].drawInfo, items);

    s.bind("t1", "Name", {}, false);
    // This form makes a page when it is asked for, from the elements, rows and bindings it was
    // given at the start. A page number is a place in the selection, so page 1 shows row 4.
    const ExcelPrintPages lazy = ExcelContentResolver::printPages(items, s);
    ASSERT_EQ(lazy.count(), 3);
    struct Want {
        int page;
        int row;
        const char* text;
    } wants[] = {{0, 1, "r1"}, {1, 4, "r4"}, {2, 6, "r6"}};
    for (const auto& w : wants) {
        const ExcelPrintPage p = lazy.page(w.page);
        EXPECT_EQ(p.page, w.page);
        EXPECT_EQ(p.rowIndex, w.row);
        EXPECT_EQ(p.drawInfo[0].textItem->content, w.text);
        // An element without a binding is the same on every page.
        EXPECT_EQ(p.drawInfo[1], items[1]);
    }
    // The list keeps what it was made from: later changes do not move its pages.
    s.clearRowSelection();
    EXPECT_EQ(lazy.count(), 3);
    EXPECT_TRUE(ExcelContentResolver::resolvePrintPages(items, s).isEmpty());
}

TEST_F(ExcelStateTest, TabsKeepTheirOwnSpreadsheets) {
    canvas("tabA", {textElement("t1", "x")});
    canvas("tabB", {textElement("t1", "x")});
    auto& a = ExcelState::state("tabA");
    load(a, writeFile("people.csv", kExcelStatePeople));
    // Both tabs use the element id t1, so an id alone does not say which element is meant. Each
    // state must look it up on its own canvas, whichever tab is applied last.
    a.bind("t1", "Name");
    auto& b = ExcelState::state("tabB");
    load(b, writeFile("other.csv", "A\n1\n"));
    b.bind("t1", "A");
    b.applyCurrentRow();
    a.applyCurrentRow();
    EXPECT_EQ(contentOf("tabA", "t1"), "Name: Alice");
    EXPECT_EQ(contentOf("tabB", "t1"), "A: 1");
    EXPECT_EQ(a.rowCount(), 3);
    EXPECT_EQ(ExcelContentResolver::resolvePrintPages({textElement("t1", "x")}, a).size(), 3);
    EXPECT_EQ(ExcelContentResolver::resolvePrintPages({textElement("t1", "x")}, b).size(), 1);
}

TEST_F(ExcelStateTest, RecoversBindingsFromContentAndSavesThem) {
    auto& s = ExcelState::state("tabA");
    load(s, writeFile("people.csv", kExcelStatePeople));
    // The texts need a column name before the colon: a and b match, c has nothing before it, and
    // the name in d is no column of the sheet. The recovered bindings are saved at once, without a
    // change of selection.
    s.recoverBindingsFromContent({textElement("a", "Name: Alice"), textElement("b", "Price:3"),
                                  textElement("c", ":Name"), textElement("d", "Nope: x")});
    EXPECT_EQ(s.bindings(),
              (QList<ExcelBinding>{{"a", "Name", {}, true}, {"b", "Price", {}, true}}));
    EXPECT_TRUE(ExcelBindingStorage::load("tabA"));
}

}  // namespace

namespace {

// Both arguments are taken by value so that they stay in the coroutine's frame while it waits. The
// state is only pointed to and must outlive the read.
QCoro::Task<bool> loaded(ExcelState* s, QString path) {
    auto loading = s->loadFile(std::move(path));
    co_await std::move(loading);
    co_return true;
}

// Several tabs open files at once through the reader processes. Every reader shares one
// budget, so the reads beyond it wait, say so, and then open; a Cancel in one tab ends only
// that tab's read, whether it was reading or waiting, and a tab that joined another's read of
// the same file keeps it.
TEST_F(ExcelStateTest, ReadsAtOnceShareOneBudgetAndACancelEndsOnlyItsOwn) {
    auto& queue = sheets::ReaderQueue::shared();
    // The queue and the parse limits are shared by the whole process, so the old values are kept
    // here and put back at the end for the tests that follow.
    const std::int64_t memoryBefore = queue.memoryMb();
    const int mostBefore = queue.most();
    const sheets::SheetImportLimits limitsBefore = sheets::ExcelParseFacade::limits();
    sheets::SheetImportLimits limits;
    limits.memoryMb = 512;
    sheets::ExcelParseFacade::setLimits(limits);
    // Memory is the limit that binds: each reader counts for 512 of the 1024, which allows two at
    // once, although up to 8 would be permitted by number.
    queue.setBudget(1024, 8);  // two readers at once

    const struct {
        const char* tab;
        const char* file;
        bool cancelled;
    } tabs[] = {
        {"tabA", "a.csv", true},   // reading when cancelled
        {"tabB", "b.csv", false},  // reading
        {"tabC", "c.csv", true},   // waiting when cancelled; tabC2 still wants the file
        {"tabC2", "c.csv", false}, {"tabD", "d.csv", false},  // waiting
        {"tabE", "e.csv", true},  // waiting when cancelled: it leaves the queue
    };
    QMap<QString, QString> paths;
    // Each file has its own name in the File column, so a tab that was given another tab's result
    // would be noticed.
    for (const char* f : {"a.csv", "b.csv", "c.csv", "d.csv", "e.csv"})
        paths[f] = writeFile(f, QByteArray("Name,File\nrow,") + f + "\n");
    QMap<QString, QList<bool>> told;  // each tab's waiting, as its signal said
    // Held by pointer, so that a growing vector leaves each running read where it is.
    std::vector<std::unique_ptr<test::Running<bool>>> reads;
    for (const auto& t : tabs) {
        auto& s = ExcelState::state(t.tab);
        QObject::connect(&s, &ExcelState::readerWaitingChanged, &s,
                         [&told, tab = QString(t.tab)](bool on) { told[tab] << on; });
        reads.push_back(std::make_unique<test::Running<bool>>(loaded(&s, paths[t.file])));
    }
    for (const auto& t : tabs) {
        // Reads start in the order of the table, so tabA and tabB take the two places and all
        // others wait.
        const bool waits = QByteArray(t.tab) != "tabA" && QByteArray(t.tab) != "tabB";
        EXPECT_EQ(ExcelState::state(t.tab).readerWaiting(), waits) << t.tab;
    }
    EXPECT_EQ(sheets::ExcelParseFacade::parsesWaiting(), 3);  // c.csv once, d and e
    // The cancels are sent while nothing has finished yet, so they hit one read in progress, one
    // waiting read that is shared, and one waiting alone.
    for (const auto& t : tabs)
        if (t.cancelled) ExcelState::state(t.tab).cancelLoading();
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const auto& outcome = reads[i]->wait();
        const auto& s = ExcelState::state(tabs[i].tab);
        if (tabs[i].cancelled) {
            // A cancelled read ends with its own exception type, which tells it from a failed one,
            // and leaves the state without rows.
            EXPECT_TRUE(outcome.errorAs<sheets::ExcelImportCancelled>().has_value()) << tabs[i].tab;
            EXPECT_EQ(s.rowCount(), 0) << tabs[i].tab;
        } else {
            EXPECT_TRUE(outcome.value.has_value()) << tabs[i].tab;
            ASSERT_EQ(s.rowCount(), 1) << tabs[i].tab;
            EXPECT_EQ(s.cellValue(0, "File"), QString::fromLatin1(tabs[i].file)) << tabs[i].tab;
        }
        EXPECT_FALSE(s.readerWaiting()) << tabs[i].tab;
    }
    // Waiting is signalled only when it changes: tabB never waited and gets no signal, tabD is
    // told on and then off when its read starts, and tabE is told off by its cancel.
    EXPECT_EQ(told.value("tabB"), QList<bool>{});
    EXPECT_EQ(told.value("tabD"), (QList<bool>{true, false}));
    EXPECT_EQ(told.value("tabE"), (QList<bool>{true, false}));
    // A reader may still count as running after its result has arrived, so events are pumped until
    // the queue is idle. Only then are the counts checked and the budget put back.
    EXPECT_TRUE(test::pumpUntil([&] { return queue.running() == 0; }));
    EXPECT_EQ(queue.waiting(), 0);
    EXPECT_EQ(sheets::ExcelParseFacade::parsesWaiting(), 0);

    queue.setBudget(memoryBefore, mostBefore);
    sheets::ExcelParseFacade::setLimits(limitsBefore);
}

}  // namespace
