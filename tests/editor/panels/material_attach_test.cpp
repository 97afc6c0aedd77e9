// The material picker: its first tab from the stored category of the kind, storing a newly
// chosen category, and a tile handing its material over.

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "core/http/network_exception.h"
#include "editor/panels/material_attach_widget.h"
#include "panels_test_support.h"
#include "support/await_task.h"
#include "support/core_test_support.h"
#include "support/fake_cloud.h"
#include "widgets/helpers/small_views.h"
#include "widgets/loaders/default_error_tip_widget.h"
#include "widgets/navigation/side_tab_view.h"

namespace qm::panels::test {
namespace {

using services::KELMaterialTypeItem;

// Runs the material picker against sources held in memory, so category lists, stored choices,
// items and pictures are set by the test. FakeCatalogue keeps that state, and its sources() hands
// the picker callbacks that read and write it through a pointer, so the catalogue must outlive the
// pickers built on it. The tests build a picker, let the event loop turn until a tab view, tile or
// error view exists, and then look at child widgets found by object name. Some replace single
// sources to throw, to answer with a local file, or to put the program's own picture source in
// front of a fake server.
struct FakeCatalogue {
    std::vector<KELMaterialTypeItem> types{{7, "Animals"}, {9, "Food"}, {12, "Signs"}};
    // Read when the categories are asked for, not when sources() is called, so a test can set it
    // at any point before it builds a picker. While it is set the answer is success false with
    // code 500 and no data.
    bool failTypes = false;
    QMap<int, QString> stored;  // by the kind's stored code
    // Kept beside the map because the map alone could not show a second write of the same value;
    // this list gains an entry for every call.
    QList<std::pair<int, QString>> writes;
    QList<std::int64_t> itemRequests;

    // The callbacks capture this and copy nothing, so a later change to types, stored or failTypes
    // also reaches sources handed out earlier.
    MaterialAttachWidget::Sources sources() {
        MaterialAttachWidget::Sources s;
        // QCoro tasks start running when called, and this one never awaits, so its answer is
        // complete as soon as the call returns. Any delay before the tabs appear therefore comes
        // from the picker.
        s.types = [this](EditType) -> QCoro::Task<MaterialAttachWidget::Types> {
            MaterialAttachWidget::Types r;
            r.success = !failTypes;
            r.code = failTypes ? 500 : 200;
            if (!failTypes) r.data = types;
            co_return r;
        };
        s.items = [this](EditType,
                         std::int64_t typeId) -> QCoro::Task<MaterialAttachWidget::Items> {
            itemRequests << typeId;
            MaterialAttachWidget::Items r;
            r.success = true;
            r.code = 200;
            // One item per category, with an id that tells the category: type 12 gives item 120
            // named "m12". No picture path is set here, so tests about pictures bring their own
            // items source.
            r.data = std::vector<model::KELMaterialItem>{
                {.id = typeId * 10, .name = QStringLiteral("m%1").arg(typeId), .typeId = typeId}};
            co_return r;
        };
        s.lastTypeId = [this](EditType k) -> std::optional<QString> {
            const int code = model::editTypeCode(k);
            // Nothing stored and an empty text stored are different answers: the first is nullopt,
            // the second an optional holding an empty string.
            if (!stored.contains(code)) return std::nullopt;
            return stored.value(code);
        };
        // Updates the map as well as the log, so a picker built later from the same catalogue sees
        // the new choice.
        s.setLastTypeId = [this](EditType k, const QString& id) {
            stored[model::editTypeCode(k)] = id;
            writes << std::pair(model::editTypeCode(k), id);
        };
        return s;
    }
};

class MaterialAttach : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed, and this runs ahead
    // of each test body.
    void SetUp() override { qm::test::widgetApp(); }
    // A member of the fixture rather than a local, so it is destroyed after the pickers in the
    // test body whose callbacks point at it.
    FakeCatalogue cat;
};

TEST_F(MaterialAttach, InitialTabFollowsTheStoredCategory) {
    // The catalogue's ids 7, 9 and 12 sit at indexes 0, 1 and 2. An unknown id, an empty text and
    // no stored value all fall back to the first tab. "09" does too, which shows that the id is
    // compared as text: read as a number it would be 9 and give index 1.
    const std::pair<std::optional<QString>, int> cases[] = {{std::nullopt, 0}, {"9", 1}, {"12", 2},
                                                            {"8", 0},          {"", 0},  {"09", 0}};
    for (const auto& [stored, index] : cases)
        EXPECT_EQ(MaterialAttachWidget::initialIndex(cat.types, stored), index)
            << stored.value_or("none").toStdString();
}

TEST_F(MaterialAttach, ChoosingACategoryStoresItPerKindAndTilesAddTheirMaterial) {
    // Has to be stored before the picker is built, since the picker chooses its first tab from it.
    // "9" is the second category, hence index 1 below.
    cat.stored[model::editTypeCode(EditType::decal)] = QStringLiteral("9");
    QList<std::int64_t> picked;
    MaterialAttachWidget decal(
        EditType::decal, 400, 600,
        [&](model::KELMaterialItem m) -> QCoro::Task<void> {
            picked << m.id;
            co_return;
        },
        cat.sources());
    // tabs() stays null until the category list has been handled, so nothing may be read from it
    // before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return decal.tabs() != nullptr; }));
    EXPECT_EQ(decal.tabs()->currentIndex(), 1);
    // Tab 1 is already current, so selecting it is no new choice and must not be written.
    decal.tabs()->selectTab(1);
    EXPECT_TRUE(cat.writes.isEmpty());
    // A real change, from category 9 to 12. It is written once, as the text "12" under the code of
    // the decal kind.
    decal.tabs()->selectTab(2);
    ASSERT_EQ(cat.writes.size(), 1);
    EXPECT_EQ(cat.writes.first(), std::pair(model::editTypeCode(EditType::decal), QString("12")));

    // Borders keep their own category.
    MaterialAttachWidget border(EditType::border, 400, 600, {}, cat.sources());
    ASSERT_TRUE(QTest::qWaitFor([&] { return border.tabs() != nullptr; }));
    // By now the decal kind has "12" stored, which would open tab 2. Index 0 shows that the border
    // picker looked under its own code and found nothing.
    EXPECT_EQ(border.tabs()->currentIndex(), 0);

    // Tiles arrive after the tabs do. The search starts from the current page because other pages
    // may hold tiles with the same object name.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return decal.tabs()->pages()->currentWidget()->findChild<widgets::MaterialPreviewWidget*>(
            "materialTile");
    }));
    QTest::mouseClick(
        decal.tabs()->pages()->currentWidget()->findChild<widgets::MaterialPreviewWidget*>(
            "materialTile"),
        Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty(); }));
    // The tile came from category 12, whose single item has the id 12 * 10 = 120.
    EXPECT_EQ(picked, QList<std::int64_t>{120});
}

TEST_F(MaterialAttach, TilesShowTheirPictureOnceItArrives) {
    QTemporaryDir dir;
    const QString star = dir.filePath(QStringLiteral("star.svg"));
    {
        // The inner scope closes the file, which flushes the text to disk before a picker tries to
        // read it.
        QFile f(star);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
            "<rect width='10' height='10' fill='#000'/></svg>");
    }
    // A copy of the callbacks, so replacing pictureFile and items here leaves the catalogue itself
    // as it was.
    auto sources = cat.sources();
    QStringList fetched;
    // A fresh value each time: the task's co_return takes what it is given.
    sources.pictureFile = [&fetched, star](QString url) -> QCoro::Task<std::optional<QString>> {
        fetched << url;
        co_return std::optional<QString>(star);
    };
    QString imagePath = QStringLiteral("http://127.0.0.1:9/star.svg");
    // Captures imagePath by reference. That holds because the picker is declared further down and
    // so is destroyed before the string.
    sources.items = [&](EditType, std::int64_t typeId) -> QCoro::Task<MaterialAttachWidget::Items> {
        MaterialAttachWidget::Items r;
        r.success = true;
        r.code = 200;
        r.data = std::vector<model::KELMaterialItem>{
            {.id = 5, .name = "star", .imagePath = imagePath, .typeId = typeId}};
        co_return r;
    };
    QList<std::int64_t> picked;
    MaterialAttachWidget w(
        EditType::decal, 400, 600,
        [&](model::KELMaterialItem m) -> QCoro::Task<void> {
            picked << m.id;
            co_return;
        },
        sources);
    // Each category's page loads its own items and pictures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched.size() == 3; }));
    // The three categories each ask once, and a count of 3 for this path proves that no other path
    // was among the requests.
    EXPECT_EQ(fetched.count(imagePath), 3);
    // Which page's tile is found does not matter: the items source gives the same item, id 5, for
    // whatever category is asked.
    auto* tile = w.findChild<widgets::MaterialPreviewWidget*>("materialTile");
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tile->image()->state() == widgets::NetworkCacheImage::State::shown; }));
    // The drawing fills the middle of the tile: black where the square is.
    const QImage drawn = tile->image()->rendered(QSize(20, 20));
    // Pixel (10, 10) is the middle of the 20 by 20 rendering, well away from edges that smoothing
    // could lighten.
    EXPECT_EQ(drawn.pixelColor(10, 10), QColor(Qt::black));
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked, QList<std::int64_t>{5});
}

// A picture that cannot be had, or is not a drawing, leaves the grey tile without a picture.
TEST_F(MaterialAttach, TilesWithoutAPictureKeepTheGreyBox) {
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.svg"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a drawing");
    }
    // Three ways to have no picture: no file is offered, a file is there but holds no SVG, and a
    // path is given to a file that was never written.
    const std::vector<std::optional<QString>> answers{std::nullopt, junk,
                                                      dir.filePath(QStringLiteral("gone.svg"))};
    for (const auto& answer : answers) {
        auto sources = cat.sources();
        // Takes the answer by value, and co_return copies it because the capture is const, so the
        // same callback can serve all three category pages.
        sources.pictureFile = [answer](QString) -> QCoro::Task<std::optional<QString>> {
            co_return answer;
        };
        sources.items = [](EditType, std::int64_t id) -> QCoro::Task<MaterialAttachWidget::Items> {
            MaterialAttachWidget::Items r;
            r.success = true;
            r.code = 200;
            r.data = std::vector<model::KELMaterialItem>{
                {.id = 1, .name = "x", .imagePath = "http://127.0.0.1:9/x.svg", .typeId = id}};
            co_return r;
        };
        MaterialAttachWidget w(EditType::decal, 400, 600, {}, sources);
        widgets::MaterialPreviewWidget* tile = nullptr;
        // Waits for the end of pending rather than for failed, so a picture wrongly shown is
        // reported by the state check below and not as a timeout. The tile is looked up on each
        // poll because it does not exist until the items are in.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tile = w.findChild<widgets::MaterialPreviewWidget*>("materialTile");
            return tile && tile->image()->state() != widgets::NetworkCacheImage::State::pending;
        }));
        EXPECT_EQ(tile->image()->state(), widgets::NetworkCacheImage::State::failed);
        // A null image means there is nothing to paint over the grey box.
        EXPECT_TRUE(tile->image()->rendered(QSize(20, 20)).isNull());
    }
}

// Separates two outcomes that could look alike: an empty but successful list still builds a tab
// view, with no pages, while a failed request builds no tab view and puts up the error view.
TEST_F(MaterialAttach, EmptyAndFailedCategoryLists) {
    cat.types.clear();
    MaterialAttachWidget empty(EditType::decal, 400, 600, {}, cat.sources());
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty.tabs() != nullptr; }));
    EXPECT_EQ(empty.tabs()->pages()->count(), 0);

    cat.failTypes = true;
    MaterialAttachWidget failed(EditType::decal, 400, 600, {}, cat.sources());
    // A fixed wait, because the next check is that something does not appear and there is no event
    // to wait for.
    QTest::qWait(20);
    EXPECT_EQ(failed.tabs(), nullptr);
    EXPECT_NE(failed.findChild<QWidget*>("networkErrorView"), nullptr);
}

// Offline, the error view says what the network failure says, never its coded text form.
TEST_F(MaterialAttach, AFailedRequestShowsTheFailuresDetails) {
    MaterialAttachWidget::Sources s = cat.sources();
    // The co_return after the throw makes this lambda a coroutine although it is not reached. The
    // exception is then kept in the task and raised where the task is awaited; without co_return
    // it would leave the call itself.
    s.types = [](EditType) -> QCoro::Task<MaterialAttachWidget::Types> {
        throw core::NetworkException(-1006, QStringLiteral("Network Connect Error"),
                                     QStringLiteral("Network cannot connect"));
        co_return MaterialAttachWidget::Types{};
    };
    MaterialAttachWidget failed(EditType::border, 400, 600, {}, s);
    QWidget* view = nullptr;
    // The predicate stores the pointer it finds, so view is certain to be set once the assertion
    // has passed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (view = failed.findChild<QWidget*>("networkErrorView")); }));
    QStringList texts;
    for (auto* label : view->findChildren<QLabel*>()) texts << label->text();
    // On a string list, contains compares whole entries, so one label must carry exactly this
    // text. The check below searches inside each label instead.
    EXPECT_TRUE(texts.contains(QStringLiteral("Network cannot connect")))
        << texts.join('|').toStdString();
    for (const QString& t : texts) EXPECT_FALSE(t.contains(QStringLiteral("NetworkException")));
}

// Offline in a short pop-up the error card and the empty-state view under it never overlap:
// the view shows whole below the card where it fits and is left out where it does not, and
// neither reaches past the pop-up's bottom.
TEST_F(MaterialAttach, OfflineTheErrorCardAndTheEmptyViewNeverOverlap) {
    MaterialAttachWidget::Sources s = cat.sources();
    s.types = [](EditType) -> QCoro::Task<MaterialAttachWidget::Types> {
        throw core::NetworkException(-1006, QStringLiteral("Network Connect Error"),
                                     QStringLiteral("Network cannot connect"));
        co_return MaterialAttachWidget::Types{};
    };
    QSet<bool> seen;
    // The heights run from too short for both parts to tall enough, and the set records which
    // outcomes occurred so that neither branch goes untested.
    for (const int height : {200, 240, 280, 320, 400, 500}) {
        SCOPED_TRACE(height);
        QWidget popup;
        auto* col = new QVBoxLayout(&popup);
        col->setContentsMargins(0, 0, 0, 0);
        auto* picker = new MaterialAttachWidget(EditType::border, height, 700, {}, s, &popup);
        col->addWidget(picker);
        popup.resize(700, height);
        popup.show();
        QWidget* view = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (view = picker->findChild<QWidget*>("networkErrorView")); }));
        // The error view exists now, but its geometry may still be changing, so the event loop
        // gets time to finish the layout before anything is measured.
        QTest::qWait(20);
        auto* tip = view->findChild<widgets::DefaultErrorTipWidget*>();
        ASSERT_NE(tip, nullptr);
        // The card and the labels have different parents, so their own coordinates cannot be
        // compared. Both are brought into the pop-up's.
        const auto inPopup = [&](const QWidget* w) {
            return QRect(w->mapTo(&popup, QPoint(0, 0)), w->size());
        };
        const QRect card = inPopup(tip->findChild<QWidget*>("errorCard"));
        // A layout can force a window to grow to its minimum size, so asking for this height does
        // not by itself prove that the content fits it.
        EXPECT_LE(popup.height(), height);
        EXPECT_TRUE(popup.rect().contains(card));
        QWidget* empty = tip->emptyView();
        ASSERT_NE(empty, nullptr);
        seen << empty->isVisible();
        // With the view left out there are no labels to compare with the card, and the card itself
        // has been checked already.
        if (!empty->isVisible()) continue;
        for (auto* label : empty->findChildren<QLabel*>()) {
            if (!label->isVisible()) continue;
            const QRect r = inPopup(label);
            EXPECT_FALSE(r.intersects(card)) << label->text().toStdString();
            EXPECT_TRUE(popup.rect().contains(r)) << label->text().toStdString();
        }
    }
    // Both ways seen: tall enough for both, and too short for the view.
    EXPECT_EQ(seen, QSet<bool>({true, false}));
}

// The program's thumbnails come through the network file cache: a picker opened again shows
// them without fetching them again.
class MaterialThumbnails : public qm::test::TempHome {};

TEST_F(MaterialThumbnails, APickerOpenedAgainShowsItsTilesWithoutFetchingThemAgain) {
    // This fixture is not derived from MaterialAttach, so the application object is made here.
    qm::test::widgetApp();
    qm::test::FakeCloud cdn;
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                           R"(<rect width="4" height="4" fill="#000"/></svg>)";
    cdn.answer("GET", QStringLiteral("/m/star.svg"),
               {.status = 200, .body = svg, .contentType = "image/svg+xml"});
    const QString url = cdn.baseUrl() + QStringLiteral("/m/star.svg");
    FakeCatalogue cat;
    cat.types = {{7, "Animals"}};
    // Starts from the program's own sources and replaces the categories, the stored choice and the
    // items. The picture source stays the real one, which is what this test is about.
    auto sources = MaterialAttachWidget::Sources::program();
    const auto fake = cat.sources();
    sources.types = fake.types;
    sources.lastTypeId = fake.lastTypeId;
    sources.setLastTypeId = fake.setLastTypeId;
    sources.items = [url](EditType, std::int64_t id) -> QCoro::Task<MaterialAttachWidget::Items> {
        MaterialAttachWidget::Items r;
        r.success = true;
        r.code = 200;
        r.data = std::vector<model::KELMaterialItem>{
            {.id = 1, .name = "star", .imagePath = url, .typeId = id}};
        co_return r;
    };
    // Each picker is destroyed at the end of its turn, so the second has no widget state to draw
    // on and must get the picture again from outside itself.
    for (int opening = 0; opening < 2; ++opening) {
        MaterialAttachWidget picker(EditType::decal, 400, 600, {}, sources);
        widgets::MaterialPreviewWidget* tile = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tile = picker.findChild<widgets::MaterialPreviewWidget*>("materialTile");
            return tile && tile->image()->state() != widgets::NetworkCacheImage::State::pending;
        })) << opening;
        EXPECT_EQ(tile->image()->state(), widgets::NetworkCacheImage::State::shown) << opening;
        EXPECT_EQ(tile->image()->rendered(QSize(8, 8)).pixelColor(4, 4), QColor(Qt::black));
    }
    int fetched = 0;
    // Adds 1 for a request to this path and 0 for others. Two openings with a single request mean
    // that the second picture came from the cache.
    for (const auto& r : cdn.requests) fetched += r.path == QStringLiteral("/m/star.svg");
    EXPECT_EQ(fetched, 1);
}

}  // namespace
}  // namespace qm::panels::test
