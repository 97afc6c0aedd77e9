// The spreadsheet dialog's cloud file list over a recording source: the texts of sizes and
// times, which rows carry ticks and delete buttons, ticks kept across refreshes and deletes,
// drops, and the toasts of failed opens and uploads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/http/network_exception.h"
#include "core/settings/supported_language.h"
#include "editor/panels/excel/excel_file_list_page.h"
#include "editor/panels/excel/excel_tick_mark.h"
#include "foundation/async/pending.h"
#include "l10n/translate_keys.h"
#include "spreadsheet/excel_error_text.h"
#include "spreadsheet/readers/excel_parse_exception.h"
#include "support/await_task.h"
#include "support/person_keys.h"
#include "support/scoped_time_zone.h"
#include "support/widget_app.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/drop_target_guard.h"
#include "widgets/navigator.h"
#include "widgets/smart_dialog_utils.h"
#include "widgets/square_loading_widget.h"

using qm::panels::ExcelFileListPage;
using qm::panels::ExcelFileListSource;
using qm::services::ExcelFileModel;
using qm::test::Running;

namespace {

const bool kAppForExcelFileListTest = (qm::test::widgetApp(), true);

ExcelFileModel file(std::optional<std::int64_t> id, std::optional<QString> name,
                    std::optional<double> size = 10) {
    ExcelFileModel f;
    f.id = id;
    f.fileName = name;
    f.fileSize = size;
    f.createTime = QStringLiteral("2024-05-06T07:08:09Z");
    return f;
}

// Records every call; lists what `files` holds; fails where told.
struct FakeSource {
    std::vector<ExcelFileModel> files;
    // Set: an open or upload waits until the page's Cancel ends it.
    std::optional<qm::Pending<void>> reading;
    bool busy = false;
    bool refreshOk = true;
    bool failLoad = false;
    QString uploadError;
    bool uploadUnreadable = false;  // the file is refused when read, before any upload
    qm::sheets::ExcelParseException::Reason unreadableAs =
        qm::sheets::ExcelParseException::Reason::passwordProtected;
    std::int64_t leftOut = 0;
    QStringList calls;
    // Runs when the read is cancelled, before it ends (the dialog rebuilds its list then).
    std::function<void()> onCancel;
    // Whether the read waits for the readers ahead of it, and who watches that (while their
    // context lives, as a connection would).
    bool waiting = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> watchers;

    void setWaiting(bool on) {
        waiting = on;
        const auto now = watchers;
        for (const auto& [context, onChange] : now)
            if (context) onChange(on);
    }

    ExcelFileListSource source() {
        ExcelFileListSource s;
        s.remoteFiles = [this] { return files; };
        s.loading = [this] { return busy; };
        s.refreshWithRetry = [this]() -> QCoro::Task<bool> {
            calls << "refresh";
            co_return refreshOk;
        };
        s.downloadAndLoad = [this](ExcelFileModel f) -> QCoro::Task<void> {
            calls << "open " + f.fileName.value_or("?");
            if (failLoad) throw std::runtime_error("broken");
            if (reading) co_await *reading;
        };
        s.uploadAndLoad = [this](QString path, QString name) -> QCoro::Task<void> {
            calls << "upload " + path + " as " + name;
            if (!uploadError.isEmpty()) throw qm::core::NetworkException(500, uploadError);
            if (uploadUnreadable)
                throw qm::sheets::ExcelParseException(QStringLiteral("encrypted"), unreadableAs);
            if (reading) co_await *reading;
        };
        s.deleteRemoteFiles = [this](QList<std::int64_t> ids) -> QCoro::Task<void> {
            QStringList t;
            for (auto id : ids) t << QString::number(id);
            calls << "delete " + t.join(',');
            std::erase_if(files,
                          [&](const ExcelFileModel& f) { return f.id && ids.contains(*f.id); });
            co_return;
        };
        s.cancelLoading = [this] {
            calls << "cancel";
            busy = false;
            if (onCancel) onCancel();
            if (reading) reading->completeError(qm::sheets::ExcelImportCancelled());
        };
        s.applyFirstRow = [this] { calls << "row 0"; };
        s.cellsLeftOut = [this] { return leftOut; };
        s.readerWaiting = [this] { return waiting; };
        s.watchReaderWaiting = [this](QObject* context, std::function<void(bool)> onChange) {
            watchers.emplace_back(context, std::move(onChange));
        };
        return s;
    }
};

struct Host {
    qm::widgets::Navigator navigator;
    QWidget* home = new QWidget;
    Host() {
        navigator.resize(1200, 800);
        navigator.setHome(home);
        navigator.show();
        qm::widgets::AppNavigator::globalNavigatorKey().attach(&navigator);
    }
    ~Host() { qm::widgets::AppNavigator::globalNavigatorKey().detach(); }
};

// Runs a task without a value to its end.
QCoro::Task<bool> finished(QCoro::Task<void> t) {
    co_await std::move(t);
    co_return true;
}
void run(QCoro::Task<void> t) {
    Running<bool>(finished(std::move(t))).wait();
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(ExcelFileList, SizeTimeAndNameTexts) {
    struct SizeCase {
        std::optional<double> size;
        const char* want;
    };
    const SizeCase sizes[] = {
        {std::nullopt, ""},     {0, ""},           {-3, ""},          {512, "512.0 KB"},
        {1023.96, "1024.0 KB"}, {1024, "1.00 MB"}, {2560, "2.50 MB"}, {0.04, "0.0 KB"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(ExcelFileListPage::formatSize(c.size), QString::fromUtf8(c.want))
            << c.size.value_or(-99);

    qm::test::ScopedTimeZone tz("Asia/Tokyo");
    struct TimeCase {
        std::optional<QString> text;
        const char* want;
    };
    const TimeCase times[] = {
        {QStringLiteral("2024-05-06T07:08:09Z"), "2024-05-06 16:08:09"},
        {QStringLiteral("2024-05-06T07:08:09.250+02:00"), "2024-05-06 14:08:09"},
        {QStringLiteral("yesterday"), "yesterday"},
        {QString(), ""},
        {std::nullopt, ""},
    };
    for (const auto& c : times)
        EXPECT_EQ(ExcelFileListPage::formatCreateTime(c.text), QString::fromUtf8(c.want))
            << c.text.value_or("none").toStdString();

    struct PathCase {
        const char* path;
        bool excel;
        const char* name;
    };
    const PathCase paths[] = {
        {"/home/a/prices.xlsx", true, "prices.xlsx"},
        {"C:\\data\\OLD.XLS", true, "OLD.XLS"},
        {"mixed/dir\\list.ods", true, "list.ods"},
        {"table.CSV", true, "table.CSV"},
        {"/home/a/report.pdf", false, "report.pdf"},
        {"notes.xlsx.txt", false, "notes.xlsx.txt"},
        {"xlsx", false, "xlsx"},
    };
    for (const auto& c : paths) {
        EXPECT_EQ(ExcelFileListPage::isExcelFile(QString::fromUtf8(c.path)), c.excel) << c.path;
        EXPECT_EQ(ExcelFileListPage::lastSegment(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.name));
    }
}

TEST(ExcelFileList, ARecordWithoutAnIdHasNoTickOrDeleteAndKeepsTheHeaderUnticked) {
    Host host;
    FakeSource fake;
    fake.files = {file(1, "a.xlsx", 2560), file(std::nullopt, std::nullopt, 0)};
    int loaded = 0;
    ExcelFileListPage page("tab", fake.source(), [&] { ++loaded; });
    page.resize(1000, 600);
    page.show();
    settle();
    EXPECT_EQ(fake.calls, QStringList{"refresh"});

    const auto rows = page.findChildren<QWidget*>("excelFileRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->findChildren<qm::panels::ExcelTickBox*>().size(), 1);
    EXPECT_NE(rows[0]->findChild<QToolButton*>("deleteFileButton"), nullptr);
    EXPECT_EQ(rows[0]->findChild<QLabel*>("fileSize")->text(), "2.50 MB");
    EXPECT_TRUE(rows[1]->findChildren<qm::panels::ExcelTickBox*>().isEmpty());
    EXPECT_EQ(rows[1]->findChild<QToolButton*>("deleteFileButton"), nullptr);
    EXPECT_EQ(rows[1]->findChild<QLabel*>("fileSize")->text(), "-");
    EXPECT_EQ(rows[1]->findChild<QLabel*>("fileName")->text(),
              qm::l10n::translate(QStringLiteral("Untitled.xlsx")));

    page.toggleCheckAll();
    EXPECT_EQ(page.tickedFileIds(), QSet<std::int64_t>{1});
    EXPECT_FALSE(page.allChecked());  // the record without an id keeps it unticked
    EXPECT_TRUE(page.deleteButton()->config().enabled);

    // It can still be opened: row 0 applied, then the data table shown.
    QTest::mouseClick(page.findChildren<QWidget*>("excelFileRow")[1], Qt::LeftButton, {},
                      QPoint(400, 20));
    settle();
    EXPECT_EQ(fake.calls, (QStringList{"refresh", "open ?", "row 0"}));
    EXPECT_EQ(loaded, 1);
}

TEST(ExcelFileList, TicksFollowRefreshesAndDeletes) {
    Host host;
    FakeSource fake;
    fake.files = {file(1, "a.xlsx"), file(2, "b.xlsx"), file(3, "c.xlsx")};
    ExcelFileListPage page("tab", fake.source(), [] {});
    page.show();
    settle();
    page.toggleCheckAll();
    EXPECT_TRUE(page.allChecked());
    page.toggleCheckAll();
    EXPECT_TRUE(page.tickedFileIds().isEmpty());
    page.toggleChecked(2, true);
    page.toggleChecked(3, true);

    // A refresh that no longer lists 3 drops its tick; a failed one keeps the ticks.
    fake.files.pop_back();
    run(page.refreshFiles());
    EXPECT_EQ(page.tickedFileIds(), QSet<std::int64_t>{2});
    fake.refreshOk = false;
    fake.files.clear();
    run(page.refreshFiles());
    EXPECT_EQ(page.tickedFileIds(), QSet<std::int64_t>{2});
    fake.refreshOk = true;
    fake.files = {file(1, "a.xlsx"), file(2, "b.xlsx")};
    page.sourceChanged();

    // Deleting the only ticked file: asked first, then gone from list and ticks.
    Running<bool> deleting(finished(page.confirmDelete({2})));
    settle();
    auto* confirm = host.navigator.findChild<QWidget*>("confirmButton");
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, QPoint(5, 5));
    deleting.wait();
    EXPECT_TRUE(page.tickedFileIds().isEmpty());
    EXPECT_EQ(fake.calls.last(), "delete 2");
    EXPECT_EQ(page.findChildren<QWidget*>("excelFileRow").size(), 1);
    EXPECT_FALSE(page.deleteButton()->config().enabled);

    // Nothing is asked for no ids or while loading.
    const qsizetype before = fake.calls.size();
    run(page.confirmDelete({}));
    fake.busy = true;
    run(page.confirmDelete({1}));
    EXPECT_EQ(fake.calls.size(), before);
}

TEST(ExcelFileList, DropsUploadTheFirstSpreadsheetOnly) {
    Host host;
    struct Case {
        QStringList dropped;
        const char* upload;  // empty: a warning and nothing uploaded
    };
    const Case cases[] = {
        {{"/t/a.pdf", "/t/b.xlsx", "/t/c.csv"}, "upload /t/b.xlsx as b.xlsx"},
        {{"C:\\in\\PRICES.XLSX"}, "upload C:\\in\\PRICES.XLSX as PRICES.XLSX"},
        {{"/t/a.pdf", "/t/b.png"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        FakeSource fake;
        int loaded = 0;
        ExcelFileListPage page("tab", fake.source(), [&] { ++loaded; });
        settle();
        fake.calls.clear();
        page.handleDrop(c.dropped);
        settle();
        if (*c.upload) {
            EXPECT_EQ(fake.calls, (QStringList{QString::fromUtf8(c.upload), "row 0"}));
            EXPECT_EQ(loaded, 1);
        } else {
            EXPECT_TRUE(fake.calls.isEmpty());
            auto* toast = qm::widgets::AppToast::current();
            ASSERT_NE(toast, nullptr);
            EXPECT_EQ(toast->text(), qm::l10n::translate(QStringLiteral(
                                         "Please drag an Excel file in .xlsx / .xls / .ods / "
                                         ".csv format")));
        }
    }
}

TEST(ExcelFileList, FailedOpensAndUploadsStayOnTheListWithTheirToast) {
    Host host;
    FakeSource fake;
    fake.failLoad = true;
    fake.uploadError = QStringLiteral("quota exceeded");
    int loaded = 0;
    ExcelFileListPage page("tab", fake.source(), [&] { ++loaded; });
    settle();
    run(page.openRemoteFile(file(4, "d.xlsx")));
    ASSERT_NE(qm::widgets::AppToast::current(), nullptr);
    EXPECT_EQ(qm::widgets::AppToast::current()->text(),
              qm::l10n::translate(
                  QStringLiteral("Failed to parse the Excel file. Please check the file format.")));
    run(page.uploadFromPath("/t/e.xlsx"));
    EXPECT_EQ(qm::widgets::AppToast::current()->text(),
              qm::l10n::translateWithArgs(QStringLiteral("Upload failed: %s"),
                                          {QStringLiteral("quota exceeded")}));
    EXPECT_EQ(loaded, 0);
    EXPECT_FALSE(fake.calls.contains("row 0"));
    // Refused when read, before anything went up: said by its reason, a whole sentence that
    // says the file was not read, once.
    fake.uploadError.clear();
    fake.uploadUnreadable = true;
    run(page.uploadFromPath("/t/locked.xlsx"));
    EXPECT_EQ(qm::widgets::AppToast::current()->text(),
              qm::l10n::translate(
                  QStringLiteral("The workbook is password-protected and cannot be read")));
}

// In every language a spreadsheet refused when read is said once: the reason's own sentence,
// never wrapped in another "could not be read".
TEST(ExcelFileList, AnUnreadSpreadsheetIsSaidOnceInEveryLanguage) {
    using Reason = qm::sheets::ExcelParseException::Reason;
    Host host;
    const auto before = qm::l10n::currentLocalizations();
    for (const auto language : qm::core::supportedLanguages()) {
        qm::l10n::setCurrentLocalizations(qm::core::appLocalizations(language));
        SCOPED_TRACE(qm::core::code(language).toStdString());
        const QString wrapper =
            qm::l10n::translate(QStringLiteral("The file could not be read: %s"))
                .section(QStringLiteral("%s"), 0, 0)
                .trimmed();
        for (const Reason reason : {Reason::unreadable, Reason::passwordProtected,
                                    Reason::memoryLimit, Reason::readerStopped}) {
            FakeSource fake;
            fake.uploadUnreadable = true;
            fake.unreadableAs = reason;
            ExcelFileListPage page("tab", fake.source(), [] {});
            settle();
            run(page.uploadFromPath("/t/damaged.xlsx"));
            ASSERT_NE(qm::widgets::AppToast::current(), nullptr);
            const QString shown = qm::widgets::AppToast::current()->text();
            EXPECT_EQ(shown, qm::spreadsheet::excelErrorText(
                                 qm::sheets::ExcelParseException(QStringLiteral("x"), reason)))
                << int(reason);
            EXPECT_FALSE(!wrapper.isEmpty() && shown.contains(wrapper))
                << int(reason) << ": " << shown.toStdString();
        }
    }
    qm::l10n::setCurrentLocalizations(before);
}

// The progress of an open or upload has a Cancel: it stops the reading, the page says nothing
// of it and stays, and the overlay goes.
TEST(ExcelFileList, CancelOnTheProgressStopsTheReading) {
    Host host;
    for (const bool upload : {false, true}) {
        FakeSource fake;
        fake.reading.emplace();
        int loaded = 0;
        ExcelFileListPage page("tab", fake.source(), [&] { ++loaded; });
        settle();
        const auto* toastBefore = qm::widgets::AppToast::current();
        Running<bool> reading(finished(upload ? page.uploadFromPath("/t/big.xlsx")
                                              : page.openRemoteFile(file(4, "big.xlsx"))));
        settle();
        ASSERT_FALSE(reading.finished()) << upload;
        QWidget* overlay = qm::widgets::ZNSmartDialogUtils::loadingOverlay();
        ASSERT_NE(overlay, nullptr) << upload;
        auto* cancel = overlay->findChild<QPushButton*>(QStringLiteral("loadingCancel"));
        ASSERT_NE(cancel, nullptr) << upload;
        QTest::mouseClick(cancel, Qt::LeftButton);
        reading.wait();
        EXPECT_TRUE(fake.calls.contains("cancel")) << upload;
        EXPECT_EQ(qm::widgets::AppToast::current(), toastBefore) << upload;  // no new toast
        EXPECT_FALSE(qm::widgets::ZNSmartDialogUtils::isLoading()) << upload;
        EXPECT_EQ(loaded, 0) << upload;
        EXPECT_FALSE(fake.calls.contains("row 0")) << upload;
    }
}

// A read that waits for the readers ahead of it says so on its progress until its turn
// comes, and again should it wait again; its Cancel stops it all the same.
TEST(ExcelFileList, TheProgressSaysWhileTheReadWaitsForItsTurn) {
    Host host;
    FakeSource fake;
    fake.reading.emplace();
    fake.waiting = true;
    ExcelFileListPage page("tab", fake.source(), [] {});
    settle();
    const QString waits =
        qm::l10n::translate(QStringLiteral("Waiting for the spreadsheets opened earlier…"));
    const auto saysItWaits = [&] {
        QWidget* overlay = qm::widgets::ZNSmartDialogUtils::loadingOverlay();
        if (!overlay) return false;
        for (const auto* square : overlay->findChildren<qm::widgets::SquareLoadingWidget*>())
            if (square->message() == waits) return true;
        for (const QLabel* label : overlay->findChildren<QLabel*>())
            if (label->text() == waits) return true;
        return false;
    };
    Running<bool> reading(finished(page.openRemoteFile(file(4, "big.xlsx"))));
    settle();
    EXPECT_TRUE(saysItWaits());
    fake.setWaiting(false);
    settle();
    EXPECT_TRUE(qm::widgets::ZNSmartDialogUtils::isLoading());
    EXPECT_FALSE(saysItWaits());
    fake.setWaiting(true);
    settle();
    EXPECT_TRUE(saysItWaits());
    QWidget* overlay = qm::widgets::ZNSmartDialogUtils::loadingOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* cancel = overlay->findChild<QPushButton*>(QStringLiteral("loadingCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    reading.wait();
    EXPECT_TRUE(fake.calls.contains("cancel"));
    EXPECT_FALSE(qm::widgets::ZNSmartDialogUtils::isLoading());
}

// Cancel on the progress, pressed from the keyboard: the focus goes back where it was before
// the progress came, not to the first button of the window behind it, and the next key goes
// there too.
TEST(ExcelFileList, CancelOnTheProgressGivesTheFocusBack) {
    Host host;
    auto* menuButton = new QPushButton(QStringLiteral("menu"), host.home);  // first in the chain
    int menuPresses = 0;
    QObject::connect(menuButton, &QPushButton::clicked, [&] { ++menuPresses; });
    FakeSource fake;
    fake.reading.emplace();
    auto* page = new ExcelFileListPage(
        "tab", fake.source(), [] {}, host.home);
    auto* column = new QVBoxLayout(host.home);
    column->addWidget(menuButton);
    column->addWidget(page);
    auto* here = new QPushButton(QStringLiteral("here"), page);  // where the user was
    int herePresses = 0;
    QObject::connect(here, &QPushButton::clicked, [&] { ++herePresses; });
    here->show();
    QApplication::setActiveWindow(&host.navigator);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.navigator));
    here->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), here);
    Running<bool> reading(finished(page->uploadFromPath("/t/big.xlsx")));
    settle();
    QWidget* overlay = qm::widgets::ZNSmartDialogUtils::loadingOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* cancel = overlay->findChild<QPushButton*>(QStringLiteral("loadingCancel"));
    ASSERT_NE(cancel, nullptr);
    // The person reaches Cancel with Tab and presses it with Space.
    for (int i = 0; i < 20 && QApplication::focusWidget() != cancel; ++i)
        qm::test::keyLikeAPerson(&host.navigator, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cancel);
    qm::test::keyLikeAPerson(&host.navigator, Qt::Key_Space);
    reading.wait();
    settle();
    EXPECT_TRUE(fake.calls.contains("cancel"));
    EXPECT_FALSE(qm::widgets::ZNSmartDialogUtils::isLoading());
    EXPECT_EQ(QApplication::focusWidget(), here);
    qm::test::keyLikeAPerson(&host.navigator, Qt::Key_Space);
    EXPECT_EQ(herePresses, 1);
    EXPECT_EQ(menuPresses, 0);
    delete page;
}

// The file list as the spreadsheet dialog shows it: in a dialog over the window, under its
// title row with the close button. Behind it, the window's first button.
struct DialogHost {
    Host host;
    QPushButton* menuButton = new QPushButton(QStringLiteral("menu"), host.home);
    int menuPresses = 0;
    FakeSource fake;
    QPointer<ExcelFileListPage> page;
    QPointer<QToolButton> close;
    std::optional<Running<QVariant>> shown;

    DialogHost() {
        QObject::connect(menuButton, &QPushButton::clicked, [this] { ++menuPresses; });
        menuButton->show();
        fake.files = {file(1, "a.xlsx"), file(2, "b.xlsx"), file(3, "c.xlsx")};
        fake.onCancel = [this] {
            if (page) page->sourceChanged();
        };
        qm::widgets::CustomDialogOptions o;
        o.title = std::nullopt;
        o.showCloseButton = false;
        o.barrierDismissible = true;
        o.dialogWidth = 900;
        o.dialogHeight = 600;
        shown.emplace(qm::widgets::PDialog::showCustomDialog(
            host.home,
            [this](QWidget* dialogContext, QWidget*) -> QWidget* {
                auto* shell = new QWidget;
                shell->setObjectName(QStringLiteral("excelDataDialog"));
                auto* column = new QVBoxLayout(shell);
                close = new QToolButton;
                close->setObjectName(QStringLiteral("excelDialogClose"));
                close->setText(QStringLiteral("x"));
                QPointer<QWidget> context(dialogContext);
                QObject::connect(close, &QToolButton::clicked, [context] {
                    if (context) qm::widgets::DialogRoute::close(context);
                });
                column->addWidget(close, 0, Qt::AlignRight);
                page = new ExcelFileListPage("tab", fake.source(), [] {});
                column->addWidget(page, 1);
                return shell;
            },
            o));
        QApplication::setActiveWindow(&host.navigator);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host.navigator));
        settle();
    }
    ~DialogHost() {
        if (shown && !shown->finished()) {
            if (auto* route = qobject_cast<qm::widgets::DialogRoute*>(dialog()))
                qm::widgets::DialogRoute::close(route);
            shown->wait();
        }
        drain();
    }
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;
    QWidget* dialog() const { return host.navigator.topRoute(); }
    bool inDialog(QWidget* w) const { return w && dialog() && dialog()->isAncestorOf(w); }
    void drain() {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
};

// Cancel on the progress of a read started in the dialog: the list the dialog rebuilt meanwhile
// gets the focus back where it was (the same button of the same row), nothing behind the
// dialog takes it, and Shift+Tab then Enter from there, or from nowhere, stay in the dialog.
TEST(ExcelFileList, CancelInTheDialogKeepsTheFocusInIt) {
    DialogHost d;
    ASSERT_NE(d.page, nullptr);
    QList<QWidget*> deletes;
    for (auto* w : d.page->findChildren<QWidget*>(QStringLiteral("deleteFileButton")))
        if (w->isVisible()) deletes << w;
    ASSERT_EQ(deletes.size(), 3);
    // The person tabs to the second row's delete button.
    for (int i = 0; i < 40 && QApplication::focusWidget() != deletes[1]; ++i)
        qm::test::keyLikeAPerson(&d.host.navigator, Qt::Key_Tab, Qt::NoModifier, 20);
    ASSERT_EQ(QApplication::focusWidget(), deletes[1]);
    d.fake.reading.emplace();
    d.fake.busy = true;
    Running<bool> reading(finished(d.page->uploadFromPath("/t/big.xlsx")));
    settle();
    QWidget* overlay = qm::widgets::ZNSmartDialogUtils::loadingOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* cancel = overlay->findChild<QPushButton*>(QStringLiteral("loadingCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    reading.wait();
    d.drain();
    EXPECT_TRUE(d.fake.calls.contains("cancel"));
    EXPECT_FALSE(qm::widgets::ZNSmartDialogUtils::isLoading());
    QWidget* back = QApplication::focusWidget();
    ASSERT_TRUE(d.inDialog(back)) << (back ? back->objectName().toStdString() : "none");
    EXPECT_EQ(back->objectName(), QStringLiteral("deleteFileButton"));
    QList<QWidget*> rebuilt;
    for (auto* w : d.page->findChildren<QWidget*>(QStringLiteral("deleteFileButton")))
        if (w->isVisible()) rebuilt << w;
    ASSERT_EQ(rebuilt.size(), 3);
    EXPECT_EQ(back, rebuilt[1]);
    // Shift+Tab, Enter: the menu behind stays shut.
    qm::test::keyLikeAPerson(&d.host.navigator, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(d.inDialog(QApplication::focusWidget()));
    qm::test::keyLikeAPerson(&d.host.navigator, Qt::Key_Return);
    d.drain();
    EXPECT_EQ(d.menuPresses, 0);
    // The same from nowhere: with no focus at all, Tab and Shift+Tab go into the dialog.
    for (const auto& [key, mods] :
         {std::pair{Qt::Key_Backtab, Qt::ShiftModifier}, std::pair{Qt::Key_Tab, Qt::NoModifier}}) {
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
        qm::test::keyLikeAPerson(&d.host.navigator, key, mods);
        EXPECT_TRUE(d.inDialog(QApplication::focusWidget())) << int(key);
        EXPECT_NE(QApplication::focusWidget(), d.menuButton);
    }
    // Nor does code give it behind the dialog.
    d.menuButton->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(d.inDialog(QApplication::focusWidget()));
    EXPECT_EQ(d.menuPresses, 0);
}

// While a file is read, the dialog's close button stays within the pointer's reach over the
// progress; it and Escape both close the dialog and end the read as the progress's Cancel
// does: no toast, no progress left, nothing loaded.
TEST(ExcelFileList, ClosingTheDialogWhileReadingEndsTheRead) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close button");
        DialogHost d;
        ASSERT_NE(d.page, nullptr);
        d.fake.reading.emplace();
        d.fake.busy = true;
        const auto* toastBefore = qm::widgets::AppToast::current();
        // The person is in the list when the read starts.
        QWidget* inList = d.page->findChild<QWidget*>(QStringLiteral("deleteFileButton"));
        ASSERT_NE(inList, nullptr);
        inList->setFocus(Qt::TabFocusReason);
        Running<bool> reading(finished(d.page->uploadFromPath("/t/big.xlsx")));
        settle();
        ASSERT_TRUE(qm::widgets::ZNSmartDialogUtils::isLoading());
        ASSERT_NE(d.close, nullptr);
        if (escape) {
            qm::test::keyLikeAPerson(&d.host.navigator, Qt::Key_Escape);
        } else {
            // A click where the button shows lands on it, through the progress.
            const QPoint at = d.close->mapTo(&d.host.navigator, d.close->rect().center());
            EXPECT_EQ(d.host.navigator.childAt(at), d.close.data());
            QTest::mouseClick(d.host.navigator.windowHandle(), Qt::LeftButton, {}, at);
        }
        d.drain();
        reading.wait();
        d.drain();
        EXPECT_TRUE(d.shown->finished());
        EXPECT_TRUE(d.fake.calls.contains("cancel"));
        EXPECT_FALSE(qm::widgets::ZNSmartDialogUtils::isLoading());
        EXPECT_EQ(qm::widgets::AppToast::current(), toastBefore);
        EXPECT_FALSE(d.fake.calls.contains("row 0"));
    }
}

TEST(ExcelFileList, OpeningAFileWithCellsLeftOutSaysHowMany) {
    Host host;
    const QString said = qm::l10n::translateWithArgs(
        QStringLiteral("Cells beyond row 1048576 or column XFD, the most a worksheet can hold, "
                       "were left out: %s"),
        {qlonglong(5)});
    EXPECT_TRUE(said.contains(u"5"));
    // Nothing left out, then five cells: the word comes only then, after either way in.
    for (const std::int64_t leftOut : {0, 5}) {
        for (const bool upload : {false, true}) {
            FakeSource fake;
            fake.leftOut = leftOut;
            int loaded = 0;
            ExcelFileListPage page("tab", fake.source(), [&] { ++loaded; });
            settle();
            run(upload ? page.uploadFromPath("/t/far.xlsx")
                       : page.openRemoteFile(file(4, "f.xlsx")));
            EXPECT_EQ(loaded, 1);
            const auto* toast = qm::widgets::AppToast::current();
            if (leftOut) {
                ASSERT_NE(toast, nullptr) << upload;
                EXPECT_EQ(toast->text(), said) << upload;
            } else {
                EXPECT_TRUE(!toast || toast->text() != said) << upload;
            }
        }
    }
}

TEST(ExcelFileList, TheDropZoneTakesDropsOnlyWhileTheDialogOwnsThem) {
    namespace Guard = qm::widgets::DropTargetGuard;
    Guard::reset();
    auto release = Guard::push(QStringLiteral("fontManageDialog"));
    FakeSource fake;
    ExcelFileListPage blocked("tab", fake.source(), [] {});
    EXPECT_FALSE(blocked.dropZone()->acceptDrops());
    release();
    auto releaseOwn = Guard::push(Guard::kExcelDataDialog);
    ExcelFileListPage owned("tab", fake.source(), [] {});
    EXPECT_TRUE(owned.dropZone()->acceptDrops());
    EXPECT_EQ(owned.dropZone()->lineText(), qm::l10n::translate(QStringLiteral("Click to upload")));
    releaseOwn();
    Guard::reset();
}

}  // namespace
