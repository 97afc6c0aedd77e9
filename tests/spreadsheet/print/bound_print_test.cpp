// Two editor tabs: A bound to a three-row spreadsheet, B without one. A stays bound after B
// opens, A's document records its spreadsheet, A prints one page per selected row and B one;
// A's pages go through the print preview to the printer emulator and arrive as the renderer's
// pages.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>

#include "canvas_kit/ip_label_item.h"
#include "core/settings/storage_service.h"
#include "editor/model/draw_manager.h"
#include "editor/view/edit_main_screen.h"
#include "editor/view/print_export_actions.h"
#include "editor/view/spreadsheet_binding_install.h"
#include "pages/print/print_dialogs.h"
#include "pages/print/print_dialogs_test_support.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/ip_base_item.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "spreadsheet/excel_content_resolver.h"
#include "spreadsheet/excel_file_cache.h"
#include "spreadsheet/excel_state.h"
#include "support/await_task.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/navigator.h"

namespace qm::editor {
namespace {

using rj::commands::Ribbonjet;
using spreadsheet::ExcelState;

// Initialised before main runs the tests, so the application object exists before a widget is
// made. The comma expression drops the call's result and stores true.
const bool kAppForBoundPrintTest = (qm::test::widgetApp(), true);

// Returns whether the condition came true within ms milliseconds. A condition that stays false
// turns it into a plain pause, which the test uses twice.
template <class F>
bool waitFor(F done, int ms = 20000) {
    return pages::test::waitFor(done, ms);
}

// Builds a text element whose content is a placeholder; for a bound element the row's value takes
// its place on the printed page.
model::DrawAttributeItem text(const QString& id, QPointF at, double fontSize) {
    model::DrawAttributeItem e;
    e.id = id;
    e.editType = model::EditType::text;
    e.origin = at;
    e.size = QSizeF(36, 6);
    e.textItem = model::KELTextItem{};
    e.textItem->content = QStringLiteral("placeholder");
    e.textItem->textStyle.fontSize = fontSize;
    return e;
}

// The 40 by 20 label size fixes the page at 320 by 160 dots, which the comparisons at the end rely
// on.
CanvasArgItem label(const model::DrawList& items) {
    CanvasArgItem arg = EditMainScreen::newLabel(QSizeF(40, 20));
    arg.patternModel.drawInfo = items;
    return arg;
}

struct Captured {
    QVariantList items;
};

// The dots of a page: true where black.
std::vector<bool> blackDots(const QImage& gray) {
    // Dots are stored row by row, so dot (x, y) is at y * width + x; mismatches() indexes the
    // result the same way.
    std::vector<bool> out;
    out.reserve(size_t(gray.width() * gray.height()));
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x) out.push_back(qGray(gray.pixel(x, y)) < 128);
    return out;
}

// The printer may get the page turned half round (the print direction); both are compared.
int mismatches(const rj::test::EmulatedImage& got, const std::vector<bool>& want, int width,
               bool setIsBlack, bool turned) {
    // Rows are padded to whole bytes: 320 dots take 40 bytes, and 321 would take 41.
    const int rowBytes = (width + 7) / 8;
    const QByteArray rows = got.rowsCut(rowBytes);
    int bad = 0;
    for (int y = 0; y < got.height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The leftmost dot is the highest bit of its byte. For x = 10 that is byte 1, shifted
            // right by 5.
            const bool set =
                (static_cast<unsigned char>(rows[y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
            // Half a turn mirrors both axes: on a 320 by 160 page, dot (0, 0) is compared with
            // (319, 159). The wanted page must hold width * got.height dots, so callers check the
            // height before calling.
            const int wx = turned ? width - 1 - x : x;
            const int wy = turned ? got.height - 1 - y : y;
            // Adds one for each dot that differs. setIsBlack says which bit value means black, so
            // either polarity can be compared.
            bad += (set == setIsBlack) != want[size_t(wy * width + wx)];
        }
    }
    return bad;
}

TEST(BoundPrint, TabsPrintTheirOwnRowsAndReachThePrinterAsTheRenderersPages) {
    // Settings and cached spreadsheets go into a temporary folder, removed when the test returns.
    // It is declared first, so it outlives the other locals.
    QTemporaryDir dir;
    core::StorageService::instance().open(dir.filePath("settings.json"));
    spreadsheet::ExcelFileCache::instance().setFolder(dir.filePath("excel_cache"));
    installSpreadsheets();
    widgets::Navigator navigator;
    navigator.resize(1200, 800);
    navigator.setHome(new QLabel(QStringLiteral("home")));
    navigator.show();
    widgets::AppNavigator::globalNavigatorKey().attach(&navigator);

    Captured captured;
    auto& hooks = PrintExportActions::hooks();
    hooks.prepare = {};
    // Stands in for the preview dialog and keeps the items it would have shown, so that the test
    // can count them and open the preview itself later.
    hooks.showPrintPreview = [&](QWidget*, QVariantList items) { captured.items = items; };

    // Tab A: two texts bound to a cloud spreadsheet found in the cache (no network).
    const QByteArray csv = "Name,Price\nAlice,3\nBob,45\nCarol,120\n";
    spreadsheet::ExcelFileModel file;
    file.id = 5;
    file.fileName = QStringLiteral("people.csv");
    file.filePath = QStringLiteral("excel/5/people.csv");
    // The file and its bytes are passed as parameters, not captured. A coroutine keeps its own
    // copies of value parameters, while captures would die with the temporary lambda.
    test::awaitTask([](spreadsheet::ExcelFileModel f, QByteArray b) -> QCoro::Task<bool> {
        auto writing = spreadsheet::ExcelFileCache::instance().write(f, b);
        co_await std::move(writing);
        co_return true;
    }(file, csv));
    auto* a = new EditMainScreen(QStringLiteral("A"),
                                 label({text("name", {2, 2}, 4), text("price", {2, 11}, 4)}));
    // The spreadsheet state of a tab appears while its screen loads, so wait for both before
    // taking the reference below.
    ASSERT_TRUE(waitFor([&] { return a->loaded() && ExcelState::hasState("A"); }));
    auto& sa = ExcelState::state(QStringLiteral("A"));
    ASSERT_TRUE(
        test::awaitTask([](ExcelState* s, spreadsheet::ExcelFileModel f) -> QCoro::Task<bool> {
            auto loading = s->downloadAndLoad(f);
            co_await std::move(loading);
            co_return true;
        }(&sa, file))
            .value);
    sa.bind("name", "Name");
    sa.bind("price", "Price", {}, false);
    sa.applyCurrentRow();

    // Tab B opens and restores (nothing) after its first frame.
    auto* b = new EditMainScreen(QStringLiteral("B"), label({text("solo", {2, 2}, 12)}));
    ASSERT_TRUE(waitFor([&] { return b->loaded(); }));
    // Waits the full 200 ms, since the condition cannot come true. This gives B's restore after
    // the first frame time to run, so that any harm to A's state would show in the checks below.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(sa.rowCount(), 3) << "A keeps its spreadsheet after B opens";
    EXPECT_EQ(sa.bindings().size(), 2);
    EXPECT_FALSE(ExcelState::state(QStringLiteral("B")).hasExcel());

    const auto docA = CanvasStateShareDrawManager::getOrAdd("A").patternModel();
    // Stops the test here if the item is missing, because the next line dereferences it.
    ASSERT_TRUE(docA.excelItem) << "A's save keeps its spreadsheet";
    // The id was set as the number 5 but is recorded as text.
    EXPECT_EQ(json::at(*docA.excelItem, "fileId"), Json("5"));
    EXPECT_EQ(docA.excelBindings.size(), 2u);
    EXPECT_FALSE(CanvasStateShareDrawManager::getOrAdd("B").patternModel().excelItem);

    auto print = [&](QWidget* screen) {
        // Emptied first, so that a run that opens no preview returns an empty list and not the
        // pages of the run before.
        captured.items.clear();
        test::awaitTask([](QWidget* w) -> QCoro::Task<bool> {
            auto printing = PrintExportActions::toPrint(w);
            co_await std::move(printing);
            co_return true;
        }(screen));
        return captured.items;
    };
    // B is printed between binding A and printing A, so a mix-up of the tabs would change one of
    // the two counts.
    EXPECT_EQ(print(b).size(), 1);
    const QVariantList pages = print(a);
    ASSERT_EQ(pages.size(), 3);

    // Through the preview to the printer.
    Ribbonjet::rjConnectors().reset();
    // Owns both the emulator and the printer state used from here on; the dialogs get pointers to
    // that state.
    pages::test::EmulatedNetworkPrinter emulated;
    core::PrinterBloc& printers = *emulated.printers;
    ASSERT_TRUE(emulated.start(20000));
    rj::test::PrinterEmulator& printer = emulated.emulator;
    const quint16 port = emulated.port;
    ASSERT_NE(port, 0);
    {
        // The block ends the dialog's life once the printer is connected. The connection is read
        // from printers, so it does not depend on the dialog.
        pages::PrinterActionsDialog list(&printers, nullptr);
        list.modelChoice()->setCurrentIndex(list.modelChoice()->findData(QStringLiteral("EMU")));
        list.hostField()->setText(QStringLiteral("127.0.0.1"));
        list.portField()->setText(QString::number(port));
        list.addByAddress();
        ASSERT_TRUE(waitFor([&] { return printers.state().connectedPrinter.has_value(); }));
    }
    // The editor hands the preview print items that share the template's elements; each
    // page is made from its row when rendered. The renderer's own pages are the reference.
    print::ItemList items;
    std::vector<std::vector<bool>> want;
    // The same elements and spreadsheet state are expanded directly into one page per row, giving
    // a reference that does not pass through the preview.
    const auto rows = spreadsheet::ExcelContentResolver::printPages(
        CanvasStateShareDrawManager::getOrAdd("A").canvasState().showDrawList(), sa);
    ASSERT_EQ(rows.count(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        const auto item = pages[i].value<std::shared_ptr<print::IpBaseItem>>();
        // value() gives a null pointer if the variant holds another type, so check before use.
        ASSERT_TRUE(item) << "page " << i;
        EXPECT_EQ(item->pageOrZero(), i);
        items.push_back(item);
        // Drawn from row i's own elements with the geometry of tab A, so that size and resolution
        // match the printed page.
        canvas::IpLabelItem reference(rows.page(i).drawInfo, PrintExportActions::geometry("A"));
        reference.setPage(i);
        want.push_back(blackDots(reference.previewImage()));
    }
    // Neighbouring rows must give different pictures, or finding the right page for a label would
    // prove nothing.
    ASSERT_NE(want[0], want[1]);
    ASSERT_NE(want[1], want[2]);
    const auto store = pages::test::defaultSettingStore();
    auto* preview = new pages::PrintPreviewDialog(items, &printers, store, nullptr);
    QWidget* progress = nullptr;
    preview->onProgressOpened = [&](QWidget* w) { progress = w; };
    // Printing starts once the preview has reached its normal state.
    ASSERT_TRUE(waitFor([&] {
        return preview->preview()->state().kind == print::PrintPreviewState::Kind::normal;
    }));
    auto printing = preview->startPrint();
    ASSERT_TRUE(waitFor([&] { return printer.images().size() >= 3; }, 30000));
    // The wait above ends at the third image. This pause lets a surplus label arrive, so that the
    // exact count below can catch it.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(printer.faults().isEmpty()) << printer.faults().join(", ").toStdString();
    ASSERT_EQ(printer.images().size(), 3u) << "one label per selected row";
    const int width = 320;  // 40 mm at 8 dots a millimetre
    for (int i = 0; i < 3; ++i) {
        const auto& got = printer.images()[size_t(i)];
        // 20 mm at 8 dots a millimetre. This also keeps mismatches() inside the reference page.
        ASSERT_EQ(got.height, 160);
        // A set bit is a black dot; a page matches its own row only.
        int best = INT_MAX;
        int bestPage = -1;
        // Each label is compared with all three pages, upright and turned, six comparisons in
        // total. The strict comparison keeps the earliest page on a tie.
        for (int p = 0; p < 3; ++p) {
            for (bool turned : {false, true}) {
                const int bad = mismatches(got, want[size_t(p)], width, true, turned);
                if (bad < best) {
                    best = bad;
                    bestPage = p;
                }
            }
        }
        // The page index proves the order of the labels; the zero below proves that every dot
        // agrees.
        EXPECT_EQ(bestPage, i) << "label " << i;
        EXPECT_EQ(best, 0) << "label " << i << " differs from the renderer's page";
    }
    // The preview holds pointers to the printers and a callback that refers to a local variable,
    // so it goes while both still exist.
    delete preview;

    qm::test::Running<bool> done([]() -> QCoro::Task<bool> {
        auto disconnecting = Ribbonjet::disconnect();
        co_await std::move(disconnecting);
        co_return true;
    }());
    done.wait();
    // Deleting the screen also drops its spreadsheet state, as checked below, so sa must not be
    // used from here on.
    delete a;
    delete b;
    EXPECT_FALSE(ExcelState::hasState("A"));
    // Lets background work finish before the shared objects are reset and the temporary folder
    // disappears.
    QThreadPool::globalInstance()->waitForDone();
    Ribbonjet::rjConnectors().reset();
    rj::templates::PrinterTemplatesUtil::init();
    // The global key was attached to a local navigator, so it is released before that navigator is
    // destroyed.
    widgets::AppNavigator::globalNavigatorKey().detach();
    spreadsheet::ExcelFileCache::instance().setFolder({});
}

}  // namespace
}  // namespace qm::editor
