// Pictures of the font chooser for review: run under Xvfb, pictures go to QM_SHOT_DIR (else
// /tmp). Not a test; nothing is checked. An uploaded font named in Chinese is registered from
// a real face, so its row draws the name in that face; a second row of the same name whose
// file is missing draws it in the default font beside it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "cjk_font_fixture.h"
#include "editor/panels/font_manage_dialog.h"
#include "editor/panels/font_name_item_widget.h"
#include "editor/panels/font_selector_dropdown.h"
#include "editor/panels/font_upload_panel.h"
#include "fonts/font_file_store.h"
#include "support/await_task.h"
#include "support/widget_app.h"

using namespace qm;
using namespace qm::panels;

namespace {

// Initialised before main() runs, so widgetApp() has been called by the time a test body creates
// its first widget. The comma discards the call's result and gives the constant a value to hold.
const bool kAppForFontChooserShots = (qm::test::widgetApp(), true);

// qgetenv() returns an empty array for an unset variable, so unset and empty both fall back to
// /tmp.
QString outDir() {
    const QByteArray dir = qgetenv("QM_SHOT_DIR");
    return dir.isEmpty() ? QStringLiteral("/tmp") : QString::fromUtf8(dir);
}

// Keeps the event loop turning instead of sleeping, so paints, timers and resumed coroutines get
// their chance to run. The 20 ms limits a single pass, not the whole wait.
void settle(int ms = 300) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The directory must already exist, since save() does not create it. The .png suffix selects the
// image format.
void snap(QWidget& w, const char* name) {
    settle();
    w.grab().save(QDir(outDir()).filePath(QString::fromLatin1(name) + ".png"));
}

// The path serves twice, as fontPath and as the tail of the fontImage address.
core::FontNameItemData row(std::int64_t id, const QString& name, const QString& path,
                           const QString& value = {}) {
    core::FontNameItemData d;
    d.id = id;
    d.name = name;
    d.fontPath = path;
    d.value = value;
    d.fontImage = QStringLiteral("https://cloud.example/u/") + path;
    return d;
}

TEST(FontChooserShots, ChineseNameInItsOwnFace) {
    QTemporaryDir dir;
    const auto font = panels::test::extractZenHei(dir);
    ASSERT_TRUE(font) << "needs fonts-wqy-zenhei and python3-fonttools";
    fonts::FontFileStore store(dir.path());
    ASSERT_TRUE(qm::test::awaitTask(store.loadIntoEngine(font->fileName, font->bytes)).value);
    // left(64) makes the start of the file name the first row's value; the other two rows keep an
    // empty one.
    const QString digest = font->fileName.left(64);

    // One row for each answer of the probe below: row 1 is present, row 2 missing, row 3 has
    // invalid content.
    const FontRows uploaded = {row(1, QStringLiteral("文泉驿正黑"), font->fileName, digest),
                               row(2, QStringLiteral("文泉驿正黑"), QStringLiteral("missing.ttf")),
                               row(3, QStringLiteral("Handwriting"), QStringLiteral("hand.ttf"))};
    FontChooserEnv env;
    env.fontTypeList =
        []() -> QCoro::Task<core::ApiResponse<std::vector<services::FontNamePageConfig>>> {
        co_return core::ApiResponse<std::vector<services::FontNamePageConfig>>::ok(
            std::vector<services::FontNamePageConfig>{
                {.id = 11, .name = QStringLiteral("中文")},
                {.id = 12, .name = QStringLiteral("English")}});
    };
    env.fontList = [](std::int64_t) -> QCoro::Task<core::ApiResponse<FontRows>> {
        co_return core::ApiResponse<FontRows>::ok(FontRows{});
    };
    // Captures live in the closure, not in the coroutine frame. QCoro starts a task at once and
    // this body never suspends, so the list is copied during the call; a co_await placed before
    // the copy would need the closure to outlive it.
    env.recentFonts = [uploaded]() -> QCoro::Task<FontRows> {
        FontRows copy = uploaded;
        co_return copy;
    };
    env.preloadFonts = [](FontRows) -> QCoro::Task<void> { co_return; };
    const QString present = font->fileName;
    // "hand.ttf" counts as downloaded here while the probe calls its content invalid, which gives
    // a file that exists but cannot be used. "missing.ttf" fails both.
    env.hasDownloaded = [present](core::FontNameItemData r) -> QCoro::Task<bool> {
        co_return r.fontPath == present || r.fontPath == QStringLiteral("hand.ttf");
    };
    // Copies the callable, so it has to follow the assignment above.
    env.isFontDownloaded = env.hasDownloaded;
    env.probe = [present](QString path) -> QCoro::Task<fonts::FontFileProbeState> {
        co_return path == QStringLiteral("hand.ttf") ? fonts::FontFileProbeState::invalidContent
        : path == present                            ? fonts::FontFileProbeState::present
                                                     : fonts::FontFileProbeState::missing;
    };
    env.isLoggedIn = [] { return true; };
    env.listUploaded = [uploaded]() -> QCoro::Task<FontRows> {
        FontRows copy = uploaded;
        co_return copy;
    };
    env.showUploadTab = [] { return true; };
    // Ignores the path asked for and answers with row 1.
    env.rowsOfFontPath = [uploaded](QString) -> QCoro::Task<FontRows> {
        FontRows copy{uploaded.front()};
        co_return copy;
    };
    env.loadLocal = [](QString) -> QCoro::Task<bool> { co_return true; };
    // Installed by copy once the callbacks are filled in and before the first widget is built;
    // later changes to env would not reach the installed one.
    FontChooserEnv::current() = env;

    FontSelectorDropdown chooser({.currentFontPath = font->fileName});
    chooser.resize(420, 300);
    chooser.show();
    // tabView() can still be null after show(), and it is dereferenced below.
    qm::test::pumpUntil([&] { return chooser.tabView() != nullptr; });
    snap(chooser, "1_recently_chinese_name");
    chooser.tabView()->selectTab(1);
    snap(chooser, "2_upload_tab");

    FontManageDialog dialog;
    dialog.resize(1000, 600);
    dialog.QWidget::show();
    // Selection waits for loading to end, so that it acts on the loaded list.
    qm::test::pumpUntil([&] { return !dialog.loading(); });
    dialog.toggleSelection(1);
    snap(dialog, "3_management_dialog");

    // The two rows of the same name enlarged, with the faces they resolve to.
    QWidget pair;
    auto* column = new QVBoxLayout(&pair);
    QFont big = pair.font();
    big.setPixelSize(34);
    // Indexes 0 and 1 are the two rows sharing a name. addWidget() hands each widget to pair,
    // which deletes it.
    for (int i : {0, 1}) {
        auto* r = new FontNameItemWidget({.item = uploaded[size_t(i)], .isUploadFont = true});
        r->setFont(big);
        r->setMinimumHeight(60);
        column->addWidget(r);
    }
    auto* caption = new QLabel(&pair);
    column->addWidget(caption);
    pair.resize(560, 220);
    pair.show();
    // Gives pending work 300 ms before the label fonts are read for the caption.
    settle();
    // Children come back in the order they were added, so rows[0] is the row whose file is
    // present.
    const auto rows = pair.findChildren<FontNameItemWidget*>();
    // QFontInfo reports the family actually matched, where QFont would only repeat the one
    // requested, so a fallback shows up in the caption.
    caption->setText(QStringLiteral("row 1 (file present): %1\nrow 2 (file missing): %2")
                         .arg(QFontInfo(rows[0]->labelFont()).family(),
                              QFontInfo(rows[1]->labelFont()).family()));
    snap(pair, "5_own_face_against_default");

    QWidget field;
    auto* box = new QVBoxLayout(&field);
    box->addWidget(new FontPlaceholder(font->fileName, {}));
    field.resize(240, 40);
    field.show();
    snap(field, "4_closed_field");
}

}  // namespace
