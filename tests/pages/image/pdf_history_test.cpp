// The PDF history: rename texts, the order of saved rows, removal of ticked rows, the list
// view, and passwords: a remembered one comes from the secret store only, a typed one is kept
// nowhere (the sqlite3 shell reads the database file as an outside peer).

#include "pages/image/pdf_history.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

#include "core/settings/secret_store.h"
#include "l10n/translate_keys.h"
#include "pages/image/image_workbench_page.h"
#include "pages/image/pdf_list_section.h"
#include "ribbonjet/dithers/pdf/pdf_fixtures.h"
#include "support/outside_tool.h"
#include "support/user_db_test_support.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/helpers/left_to_right_runs.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/navigator.h"

namespace qm::pages {
namespace {

using rj::models::RjFileImage;
namespace fx = rj::dithers::test_support;

// The comma expression is evaluated for its call: widgetApp() runs during static initialisation,
// and the constant just holds true. The plain TEST cases below have no fixture that would set the
// application up for them.
const bool kAppForPdfHistoryTest = (qm::test::widgetApp(), true);

TEST(PdfRenameTest, PrefillAndStoredNames) {
    struct Case {
        const char* shown;
        const char* prefill;
    };
    // One trailing ".pdf" in any letter case is cut, and nothing else: "a.pdf.pdf" loses its last
    // ending and keeps the inner one. "pdf" has no dot, so it stays whole, while ".pdf" is all
    // ending and leaves an empty prefill.
    const Case prefills[] = {
        {"Report.PDF", "Report"}, {"a.pdf.pdf", "a.pdf"}, {"notes.Pdf", "notes"},
        {"pdf", "pdf"},           {".pdf", ""},           {"plain", "plain"}};
    for (const auto& c : prefills)
        EXPECT_EQ(PdfHistory::renamePrefill(QString::fromUtf8(c.shown)),
                  QString::fromUtf8(c.prefill))
            << c.shown;

    struct Typed {
        const char* typed;
        std::optional<const char*> stored;
    };
    // The typed text is trimmed first, then ".pdf" is added unless it already ends that way in
    // some letter case, whose spelling is kept. So "  Sheet 2.Pdf  " becomes "Sheet 2.Pdf", and
    // text that is blank after trimming gives no name at all.
    const Typed typed[] = {{"Invoice", "Invoice.pdf"},   {"  Sheet 2.Pdf  ", "Sheet 2.Pdf"},
                           {"report.PDF", "report.PDF"}, {"名前", "名前.pdf"},
                           {"   ", std::nullopt},        {"", std::nullopt}};
    for (const auto& c : typed) {
        const auto got = PdfHistory::renamedName(QString::fromUtf8(c.typed));
        if (c.stored)
            EXPECT_EQ(got, QString::fromUtf8(*c.stored)) << c.typed;
        else
            EXPECT_FALSE(got.has_value()) << c.typed;
    }
}

TEST(PdfFileTest, AddedTimeFolderAndWhatADropTakes) {
    PdfFile f;
    // Single-digit month, day, hour, minute and second show that the format pads with zeros. The
    // time is built as local time, so the expected text does not depend on the time zone of the
    // machine.
    f.addedAt = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2), Qt::LocalTime);
    f.path = QStringLiteral("/home/u/docs/a.pdf");
    EXPECT_EQ(f.addedAtFormatted(), QStringLiteral("2024-03-07 09:05:02"));
    EXPECT_EQ(f.directoryPath(), QStringLiteral("/home/u/docs"));

    QTemporaryDir dir;
    // The three files hold the same five bytes, which are no real PDF, so fromPath cannot be
    // judging by content. text.txt exists and is refused for its ending; missing.pdf, further
    // down, has the right ending and is refused because it does not exist.
    for (const char* name : {"upper.PDF", "lower.pdf", "text.txt"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    const auto upper = PdfFile::fromPath(dir.filePath("upper.PDF"));
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ(upper->name, QStringLiteral("upper.PDF"));
    EXPECT_EQ(upper->displayName, upper->name);
    EXPECT_EQ(upper->size, 5);
    EXPECT_FALSE(upper->password.has_value());
    EXPECT_TRUE(PdfFile::fromPath(dir.filePath("lower.pdf")).has_value());
    EXPECT_FALSE(PdfFile::fromPath(dir.filePath("text.txt")).has_value());
    EXPECT_FALSE(PdfFile::fromPath(dir.filePath("missing.pdf")).has_value());
}

// Fixture with a fresh user database, a temporary folder for the PDFs and a history of its own.
// The order in SetUp matters: the base opens the ground for the services, the history then gets
// its source, and the load that uses this source comes last.
class PdfHistoryTest : public qm::test::UserDbTest {
protected:
    void SetUp() override {
        UserDbTest::SetUp();
        initServices();
        ASSERT_TRUE(files.isValid());
        history.setDaoSource([] { return core::DatabaseService::instance().pdfHistoryDao(); });
        qm::test::run(history.loadPdfHistory());
    }
    // A one-page PDF under the given name.
    QString pdf(const QString& name) {
        // The path depends on the name alone, so asking twice for "a.pdf" writes the same file
        // again and yields the same path. The test for one row per path relies on that.
        const QString path = files.filePath(name);
        auto draw = [](QPainter& p) { p.fillRect(fx::mm(20, 20, 60, 30), Qt::black); };
        EXPECT_TRUE(fx::writePdf(path, {{QPageSize(QPageSize::A6), draw}}));
        return path;
    }
    // The optional is dereferenced unchecked, so the name must end in ".pdf" in some letter case;
    // otherwise fromPath returns nothing and the behaviour is undefined.
    PdfFile entry(const QString& name) { return *PdfFile::fromPath(pdf(name)); }
    QStringList shown() const {
        QStringList names;
        for (const auto& f : history.pdfFiles()) names << f.displayName;
        return names;
    }
    // Lets the saves and deletions that were not awaited reach the database.
    void settle() {
        // These writes give the caller nothing to await, so the wait is a fixed 300 ms of event
        // processing and not a condition. Call it before reading the database after a rename or a
        // removal, or the query may run ahead of the write.
        qm::test::run([]() -> QCoro::Task<void> { co_return; }());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QString db() const { return userFile(core::kDefaultUserId); }

    QTemporaryDir files;
    PdfHistory history;
};

TEST_F(PdfHistoryTest, NewestFirstAcrossAReloadAndOneRowPerPath) {
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        EXPECT_EQ(history.addEntries({entry(QString::fromUtf8(name))}), QList<int>{0});
    // A known path is not added again: it is opened where it stands.
    EXPECT_EQ(history.addEntries({entry(QStringLiteral("d.pdf")), entry(QStringLiteral("a.pdf"))}),
              (QList<int>{0, 3}));
    // Before the two-file call the list was c, b, a. d goes in at 0 and pushes a from 2 to 3,
    // which explains the returned {0, 3}; a is not moved to the top for being added again.
    EXPECT_EQ(shown(), (QStringList{"d.pdf", "c.pdf", "b.pdf", "a.pdf"}));
    qm::test::run(history.savePdfHistory());

    // Rows of one save: times one second apart, decreasing down the list.
    EXPECT_EQ(qm::test::sqlite3(db(), QStringLiteral("SELECT display_name FROM pdf_history ORDER "
                                                     "BY last_accessed_at DESC;")),
              QStringLiteral("d.pdf\nc.pdf\nb.pdf\na.pdf"));
    // Four different times with a spread of 3 can only be steps of one second, given whole
    // seconds. Equal times would leave the order of the query above, and of the next load,
    // undefined.
    EXPECT_EQ(qm::test::sqlite3(db(), QStringLiteral("SELECT count(DISTINCT last_accessed_at), "
                                                     "max(last_accessed_at) - "
                                                     "min(last_accessed_at) FROM pdf_history;")),
              QStringLiteral("4|3"));

    // Row 2 is b.pdf. Index 4 is one past the end of the four rows, so that rename is refused with
    // false and changes nothing.
    ASSERT_TRUE(history.renamePdfFile(2, QStringLiteral("Renamed.pdf")));
    EXPECT_FALSE(history.renamePdfFile(4, QStringLiteral("x.pdf")));
    settle();
    // A second object starts with an empty list, so the names it shows can only come from the
    // database. The renamed row is still third, so renaming does not count as a new access.
    PdfHistory reloaded;
    qm::test::run(reloaded.loadPdfHistory());
    QStringList names;
    for (const auto& f : reloaded.pdfFiles()) names << f.displayName;
    EXPECT_EQ(names, (QStringList{"d.pdf", "c.pdf", "Renamed.pdf", "a.pdf"}));
    // Rename changes the shown name only.
    EXPECT_EQ(reloaded.pdfFiles().at(2).name, QStringLiteral("b.pdf"));
    EXPECT_TRUE(QFile::exists(files.filePath("b.pdf")));
}

TEST_F(PdfHistoryTest, RemovingRowsFixesTicksAndDeletesTheirRows) {
    for (const char* name : {"0.pdf", "1.pdf", "2.pdf", "3.pdf"})
        history.addEntries({entry(QString::fromUtf8(name))});
    // The list reads newest first: 3, 2, 1, 0.
    history.toggleSelect(0);
    history.toggleSelect(2);
    EXPECT_EQ(history.selectedIndexes(), (QList<int>{0, 2}));
    EXPECT_FALSE(history.isAllSelectedFile());
    // Rows 0 and 2 are 3.pdf and 1.pdf. Both go in one call, which hands back the removed entries
    // and leaves no tick behind, since the old indexes would now point at other files.
    const QList<PdfFile> gone = history.removeSelectedFiles();
    EXPECT_EQ(gone.size(), 2);
    EXPECT_EQ(shown(), (QStringList{"2.pdf", "0.pdf"}));
    EXPECT_EQ(history.selectedCount(), 0);

    history.addEntries({entry(QStringLiteral("4.pdf"))});  // 4, 2, 0
    history.toggleSelect(0);
    history.toggleSelect(2);
    // Row 1 is 2.pdf and has no tick; ticks 0 and 2 belong to 4.pdf and 0.pdf. Once the row is
    // gone 0.pdf stands at 1, so its tick must move from 2 to 1 or it would point past the two
    // remaining rows. With both rows ticked, the list then counts as fully selected.
    ASSERT_TRUE(history.removePdfFile(1).has_value());
    // The tick of the removed row is dropped; the ones below move up.
    EXPECT_EQ(history.selectedIndexes(), (QList<int>{0, 1}));
    EXPECT_TRUE(history.isAllSelectedFile());
    EXPECT_FALSE(history.removePdfFile(5).has_value());
    settle();
    EXPECT_EQ(qm::test::sqlite3(db(), QStringLiteral("SELECT display_name FROM pdf_history ORDER "
                                                     "BY display_name;")),
              QStringLiteral("0.pdf\n4.pdf"));
}

// The list view over a history, inside a navigator for its toasts and dialogs.
class PdfListViewTest : public PdfHistoryTest {
protected:
    void SetUp() override {
        PdfHistoryTest::SetUp();
        navigator = std::make_unique<widgets::Navigator>();
        navigator->resize(1200, 800);
        navigator->setHome(new QLabel(QStringLiteral("home")));
        navigator->show();
        // Toasts and dialogs find their navigator through this global key, so it must be attached
        // before a view shows one.
        widgets::AppNavigator::globalNavigatorKey().attach(navigator.get());
    }
    void TearDown() override {
        // The key is detached before the navigator is destroyed, so it never refers to a deleted
        // widget. The base is torn down last, the reverse of SetUp.
        widgets::AppNavigator::globalNavigatorKey().detach();
        navigator.reset();
        PdfHistoryTest::TearDown();
    }
    std::unique_ptr<widgets::Navigator> navigator;
};

TEST_F(PdfListViewTest, EmptyViewTicksPrintAndRowTaps) {
    QList<QList<int>> opened;
    // The callback records the rows of every request to open files. It holds the list by
    // reference, so the list is declared before the view and outlives it.
    PdfListSectionWidget view(history, [&](QList<int> rows) { opened << rows; });
    view.resize(900, 500);
    view.show();
    QCoreApplication::processEvents();
    // Views of earlier builds wait for their deletion hidden.
    auto visible = [&](const char* name) {
        for (auto* w : view.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(&view)) return true;
        return false;
    };
    // The first argument only carries the widget type and is never dereferenced, which is why
    // callers pass a typed null pointer. An empty name matches children of that type whatever they
    // are called.
    auto liveChildren = [&](auto* type, const QString& name) {
        using T = std::remove_pointer_t<decltype(type)>;
        QList<T*> live;
        for (T* w : view.findChildren<T*>(name))
            if (w->isVisibleTo(&view)) live << w;
        return live;
    };
    // Empty: only the empty view, no header.
    EXPECT_FALSE(liveChildren((widgets::EmptyWidget*)nullptr, QString()).isEmpty());
    EXPECT_FALSE(visible("historyPrintButton"));
    EXPECT_FALSE(visible("selectAllBox"));

    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        history.addEntries({entry(QString::fromUtf8(name))});
    QCoreApplication::processEvents();
    EXPECT_TRUE(liveChildren((widgets::EmptyWidget*)nullptr, QString()).isEmpty());
    ASSERT_EQ(liveChildren((QCheckBox*)nullptr, QStringLiteral("rowCheck")).size(), 3);

    // "Print" with nothing ticked warns and opens nothing.
    view.printSelected();
    ASSERT_NE(widgets::AppToast::current(), nullptr);
    EXPECT_EQ(widgets::AppToast::current()->text(),
              l10n::translate(QStringLiteral("请先选择要打印的文件")));
    EXPECT_TRUE(opened.isEmpty());

    // Ticking every row ticks select-all and shows "Delete"; unticking one clears it.
    for (int i = 0; i < 3; ++i) {
        // The check has force in the first pass alone, when no row is ticked yet and "Delete" must
        // be hidden. In later passes i is not 0, so the condition is false whatever is shown.
        EXPECT_FALSE(visible("historyDeleteButton") && i == 0);
        // The boxes are looked up again for each click because a change of ticks can rebuild the
        // list. A pointer kept from the pass before could belong to a hidden widget that is
        // waiting for deletion.
        liveChildren((QCheckBox*)nullptr, QStringLiteral("rowCheck")).at(i)->click();
        QCoreApplication::processEvents();
    }
    auto all = liveChildren((QCheckBox*)nullptr, QStringLiteral("selectAllBox"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all.first()->isChecked());
    EXPECT_TRUE(visible("historyDeleteButton"));
    liveChildren((QCheckBox*)nullptr, QStringLiteral("rowCheck")).at(1)->click();
    QCoreApplication::processEvents();
    all = liveChildren((QCheckBox*)nullptr, QStringLiteral("selectAllBox"));
    EXPECT_FALSE(all.first()->isChecked());
    all.first()->click();  // not all: selects every row
    QCoreApplication::processEvents();
    EXPECT_TRUE(history.isAllSelectedFile());
    // This second call brings the count of requests to one, so the earlier call with nothing
    // ticked added none.
    view.printSelected();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), (QList<int>{0, 1, 2}));

    // A press on the row outside its tick and menu opens that one file.
    QWidget* row = nullptr;
    // The object name carries the row index. The files were added a, b, c and the newest stands
    // first, so row 2 is a.pdf, as the tooltip below confirms.
    for (auto* w : view.findChildren<QWidget*>(QStringLiteral("pdfRow2")))
        if (w->isVisibleTo(&view)) row = w;
    ASSERT_NE(row, nullptr);
    auto* name = row->findChild<QLabel*>(QStringLiteral("rowName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->toolTip(), QStringLiteral("a.pdf"));
    const QPointF at(row->width() / 2.0, row->height() / 2.0);
    // A release alone is enough to open the row. sendEvent delivers it straight to the row and
    // returns after it is handled, so no child under that point takes it and the result can be
    // checked at once.
    QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &release);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), QList<int>{2});
}

// Where a character of `text` lands when the text is laid out right to left, as in an Arabic
// screen: the middle of its glyph.
double drawnAtRightToLeft(const QString& text, const QFont& font, int index) {
    QTextLayout layout(text, font);
    QTextOption option;
    // Right to left as the base direction is what makes the bidirectional algorithm move neutral
    // characters such as a slash. Letters of a Latin word keep their order among themselves either
    // way.
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    // The line is wide enough that the text does not wrap, since positions on different lines
    // could not be compared. The width also shifts right-aligned text, so compare results with
    // each other and do not read them as absolute positions.
    layout.createLine().setLineWidth(4000);
    layout.endLayout();
    const auto runs = layout.glyphRuns(index, 1);
    return runs.isEmpty() ? -1 : runs.first().boundingRect().center().x();
}

TEST_F(PdfListViewTest, AFolderReadsLeftToRightInARightToLeftScreen) {
    PdfListSectionWidget view(history, [](QList<int>) {});
    view.setLayoutDirection(Qt::RightToLeft);
    view.resize(900, 500);
    view.show();
    history.addEntries({entry(QStringLiteral("a.pdf"))});
    QCoreApplication::processEvents();
    QLabel* folder = nullptr;
    for (auto* w : view.findChildren<QLabel*>(QStringLiteral("rowFolder")))
        if (w->isVisibleTo(&view)) folder = w;
    ASSERT_NE(folder, nullptr);
    const QString path = history.pdfFiles().first().directoryPath();
    // The test needs a leading slash: it is the neutral character whose place depends on the base
    // direction.
    ASSERT_TRUE(path.startsWith(u'/'));
    // The folder as stored, inside its marks.
    const QString shown = folder->text();
    ASSERT_EQ(shown, widgets::leftToRightRun(path));
    // The label text has direction marks around the path, so indexes into it are offset. With one
    // mark before a path of six characters, first would be 1 and last 6.
    const int first = shown.indexOf(path);
    const int last = first + path.size() - 1;
    // Its leading slash stays at its left end, its last letter at the right.
    EXPECT_LT(drawnAtRightToLeft(shown, folder->font(), first),
              drawnAtRightToLeft(shown, folder->font(), first + 1));
    EXPECT_LT(drawnAtRightToLeft(shown, folder->font(), first),
              drawnAtRightToLeft(shown, folder->font(), last));
    // The bare path would draw its slash at the far end.
    EXPECT_GT(drawnAtRightToLeft(path, folder->font(), 0),
              drawnAtRightToLeft(path, folder->font(), path.size() - 1));
}

// The visible widget of that name over the navigator (a dialog's field or button).
template <class T>
T* historyChild(QWidget* root, const char* name) {
    // Polls for up to five seconds while events run, because a dialog appears some time after the
    // call that opens it. The result is null on timeout. isVisible needs the root itself to be
    // shown, and if several widgets match, the last one found wins.
    T* found = nullptr;
    QElapsedTimer t;
    t.start();
    while (!found && t.elapsed() < 5000) {
        for (T* w : root->findChildren<T*>(QString::fromLatin1(name)))
            if (w->isVisible()) found = w;
        if (!found) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return found;
}

void tapHistoryWidget(QWidget* w) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

TEST_F(PdfListViewTest, RenameAndDeleteThroughTheirDialogs) {
    // The later file of one call ends up on top: b.pdf is row 0 and Report.PDF is row 1. The
    // renames below work on row 1 and the deletion on row 0.
    history.addEntries({entry(QStringLiteral("Report.PDF")), entry(QStringLiteral("b.pdf"))});
    PdfListSectionWidget view(history, [](QList<int>) {});
    struct Case {
        const char* typed;
        const char* stored;  // the name after the dialog
    };
    // The cases build on each other, because each dialog is prefilled from the name the one before
    // left. "Q3 summary.pdf" prefills "Q3 summary", and the blank case leaves "Final.Pdf" as it
    // was.
    const Case cases[] = {{"  Q3 summary ", "Q3 summary.pdf"},
                          {"Final.Pdf", "Final.Pdf"},
                          {"   ", "Final.Pdf"}};  // blank: the dialog keeps asking, then cancel
    QString prefill = QStringLiteral("Report");
    for (const auto& c : cases) {
        bool done = false;
        // The task is started but not awaited, since the test itself must work the dialog it waits
        // on. Task and flag are passed as parameters and not captured: captures live in the
        // temporary lambda, which is gone when the coroutine resumes.
        auto renaming = [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
            co_await std::move(t);
            d = true;
        }(view.renameRow(1), done);
        auto* field = historyChild<widgets::AppTextField>(navigator.get(), "inputField");
        ASSERT_NE(field, nullptr) << c.typed;
        EXPECT_EQ(field->text(), prefill);
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), QString::fromUtf8(c.typed));
        tapHistoryWidget(historyChild<QWidget>(navigator.get(), "confirmButton"));
        if (QString::fromUtf8(c.typed).trimmed().isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(done);
            tapHistoryWidget(historyChild<QWidget>(navigator.get(), "cancelButton"));
        }
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 5000) QCoreApplication::processEvents();
        ASSERT_TRUE(done);
        EXPECT_EQ(history.pdfFiles().at(1).displayName, QString::fromUtf8(c.stored)) << c.typed;
        prefill = PdfHistory::renamePrefill(history.pdfFiles().at(1).displayName);
    }
    settle();
    // The row is found by its name column, which the renames leave alone; only display_name has
    // changed.
    EXPECT_EQ(qm::test::sqlite3(db(), QStringLiteral("SELECT display_name FROM pdf_history WHERE "
                                                     "name = 'Report.PDF';")),
              QStringLiteral("Final.Pdf"));

    // Delete asks first; the row and its database row go.
    bool done = false;
    auto deleting = [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
        co_await std::move(t);
        d = true;
    }(view.deleteRow(0), done);
    auto* del = historyChild<QWidget>(navigator.get(), "deleteButton");
    ASSERT_NE(del, nullptr);
    tapHistoryWidget(del);
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 5000) QCoreApplication::processEvents();
    ASSERT_TRUE(done);
    ASSERT_EQ(history.pdfFiles().size(), 1);
    EXPECT_EQ(history.pdfFiles().at(0).name, QStringLiteral("Report.PDF"));
    ASSERT_NE(widgets::AppToast::current(), nullptr);
    EXPECT_EQ(widgets::AppToast::current()->text(),
              l10n::translate(QStringLiteral("Delete Success")));
    settle();
    EXPECT_EQ(qm::test::sqlite3(db(), QStringLiteral("SELECT count(*) FROM pdf_history;")),
              QStringLiteral("1"));
}

// Runs a page task to its end while events flow.
void runPage(QCoro::Task<void> task) {
    qm::test::run(std::move(task));
}

// Runs the real workbench page, which uses the shared state and shared history and not the
// fixture's own history. These outlive a test, so SetUp and TearDown both close the state and the
// replaced sources are put back.
class PdfPasswordHistoryTest : public PdfListViewTest {
protected:
    void SetUp() override {
        PdfListViewTest::SetUp();
        ImageState& s = ImageWorkbenchPage::sharedState(ImageFromType::pdf);
        s.close();
        s.setDitherer([](RjFileImage image, DitherSettings d) -> QCoro::Task<ImageDitherResult> {
            co_return ImageDitherResult{d, image, {}, image};
        });
        PdfHistory::shared().setDaoSource(
            [] { return core::DatabaseService::instance().pdfHistoryDao(); });
        // No label sizes: the page asks no server for them.
        realSizes = ImageWorkbenchPage::canvasSizeSource();
        // The accessor returns a reference, so this assignment replaces the source for the whole
        // process. Without the restore in TearDown, later tests would get no label sizes either.
        ImageWorkbenchPage::canvasSizeSource() =
            [](core::CanvasInfoEnterType) -> QCoro::Task<std::vector<core::CanvasInfoData>> {
            co_return {};
        };
    }
    void TearDown() override {
        ImageWorkbenchPage::canvasSizeSource() = realSizes;
        ImageWorkbenchPage::passwordProvider() = {};
        ImageWorkbenchPage::sharedState(ImageFromType::pdf).close();
        PdfListViewTest::TearDown();
    }
    ImageWorkbenchPage::CanvasSizeSource realSizes;
    // Makes an encrypted copy with qpdf: the given password is the user password that opens the
    // file, followed by the owner password and the 256-bit key length, and "--" ends the
    // encryption options. Exit code 0 is required, so qpdf must be installed.
    QString locked(const QString& name, const QString& password) {
        const QString out = files.filePath(name);
        EXPECT_EQ(
            qm::test::executeTool(QStringLiteral("qpdf"),
                                  {QStringLiteral("--encrypt"), password,
                                   QStringLiteral("owner-pw"), QStringLiteral("256"),
                                   QStringLiteral("--"), pdf(QStringLiteral("plain.pdf")), out}),
            0);
        return out;
    }
};

TEST_F(PdfPasswordHistoryTest, ARememberedPasswordComesFromTheStoreAndNoneReachesTheDatabase) {
    // A password remembered by an earlier version: the store holds it, the table does not.
    const QString kept = locked(QStringLiteral("kept.pdf"), QStringLiteral("kept-secret-71"));
    core::PdfHistoryCompanion row;
    row.path = kept;
    row.name = row.displayName = QStringLiteral("kept.pdf");
    row.size = QFileInfo(kept).size();
    row.password = std::optional<QString>(QStringLiteral("kept-secret-71"));
    qm::test::run(dbs().pdfHistoryDao().batchInsertOrUpdatePdfHistory({row}));

    auto asked = std::make_shared<QList<int>>();
    auto answers = std::make_shared<QStringList>();
    ImageWorkbenchPage::passwordProvider() =
        [asked, answers](int attempt) -> QCoro::Task<std::optional<QString>> {
        // The answer is picked by how many questions have been asked so far, not by the attempt
        // number. The first question leaves one entry and takes answer 0, "wrong"; the second
        // takes answer 1. Past the end value() gives an empty string, which is returned as no
        // password, so an unexpected question cannot hang the test.
        asked->append(attempt);
        const QString a = answers->value(asked->size() - 1);
        if (a.isEmpty()) co_return std::nullopt;
        co_return a;
    };
    ImageWorkbenchPage page(ImageFromType::pdf);
    qm::test::run(PdfHistory::shared().loadPdfHistory());
    ASSERT_EQ(PdfHistory::shared().pdfFiles().size(), 1);
    EXPECT_EQ(PdfHistory::shared().pdfFiles().at(0).password, QStringLiteral("kept-secret-71"));
    runPage(page.enterEditMode({0}));
    EXPECT_EQ(page.state().items().size(), 1);
    EXPECT_TRUE(asked->isEmpty()) << "the remembered password opens the file without a question";

    // A typed password opens the dropped file once and is kept nowhere.
    const QString typed = locked(QStringLiteral("typed.pdf"), QStringLiteral("typed-secret-93"));
    *answers = {QStringLiteral("wrong"), QStringLiteral("typed-secret-93")};
    // The file has one page and joins the one already open, so the items go from one to two. The
    // wrong answer leads to a second question, and the attempts are numbered 0 and 1.
    runPage(page.dropFiles({typed}));
    EXPECT_EQ(page.state().items().size(), 2);
    EXPECT_EQ(*asked, (QList<int>{0, 1}));
    ASSERT_EQ(PdfHistory::shared().pdfFiles().size(), 2);
    EXPECT_FALSE(PdfHistory::shared().pdfFiles().at(0).password.has_value());
    settle();
    EXPECT_FALSE(core::SecretStore::instance()
                     .cached(core::PdfHistoryDao::passwordKey(
                         core::kDefaultUserId, PdfHistory::shared().pdfFiles().at(0).path))
                     .has_value());

    // The whole database as text, through the shell: both files, neither password.
    const QString dump = qm::test::sqlite3(db(), QStringLiteral(".dump pdf_history\n"));
    // These two checks show that the dump really holds the rows. Without them an empty dump would
    // pass the search for passwords, where one word is enough because both passwords contain it.
    EXPECT_TRUE(dump.contains(QStringLiteral("kept.pdf")));
    EXPECT_TRUE(dump.contains(QStringLiteral("typed.pdf")));
    EXPECT_FALSE(dump.contains(QStringLiteral("secret"))) << dump.toStdString();
    // The dump lists live rows, while SQLite can leave old content in unused parts of its pages.
    // Searching the raw bytes of the file also finds a password that was written and later
    // removed.
    QFile raw(db());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.contains("kept-secret-71"));
    EXPECT_FALSE(bytes.contains("typed-secret-93"));
}

}  // namespace
}  // namespace qm::pages
