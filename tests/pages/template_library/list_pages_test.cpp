// The list pages against a fake cloud and a real database: caches, paging, reloads, the search
// panel and the sort menu, driven with QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "core/settings/api_response_cache_util.h"
#include "core/settings/file_paths.h"
#include "core/settings/language_service.h"
#include "library_fixture.h"
#include "pages/template_library/pattern_list_keys.h"
#include "pages/template_library/pattern_list_pages.h"
#include "pages/template_library/pattern_list_view.h"
#include "pages/template_library/pattern_refresh_notifiers.h"
#include "pages/template_library/pattern_search.h"
#include "pages/template_library/pattern_search_panel.h"
#include "pages/template_library/pattern_sort_button.h"
#include "pages/template_library/shared_pattern_screen.h"
#include "widgets/navigation/page_indicator.h"

namespace qm::library::test {
namespace {

// The markers are filled in turn and nothing is escaped: a quote or backslash in id or name would
// break the JSON, and a % followed by a digit would be taken by a later arg(). Width and height
// are written as numbers, the timestamp as a string.
QByteArray recordJson(const QString& id, const QString& name, int w = 60, int h = 40,
                      const QString& updated = QStringLiteral("1700000000000")) {
    return QStringLiteral(R"({"id":"%1","type":1,"name":"%2","width":%3,"height":%4,)"
                          R"("shapeType":2,"localId":"","updateTimestamp":"%5"})")
        .arg(id, name)
        .arg(w)
        .arg(h)
        .arg(updated)
        .toUtf8();
}

// total counts just the records passed in and is independent of pages, so a test can announce more
// pages than it serves: one record with current 1 and pages 3 gives total 1 in a list of three
// pages.
QByteArray pageJson(const QList<QByteArray>& records, int current, int pages) {
    QByteArray list = "[";
    for (int i = 0; i < records.size(); ++i) list += (i ? "," : "") + records[i];
    list += "]";
    return QStringLiteral(R"({"code":200,"data":{"records":%1,"total":%2,"size":10,)"
                          R"("current":%3,"pages":%4}})")
        .arg(QString::fromUtf8(list))
        .arg(records.size())
        .arg(current)
        .arg(pages)
        .toUtf8();
}

// An empty result means either that there is no list view or that the view shows nothing; a test
// that must tell the two apart asks listView() itself.
QStringList shownNames(SharedPatternBasePage& page) {
    QStringList out;
    if (!page.listView()) return out;
    for (const auto& r : page.listView()->shown()) out << r.name;
    return out;
}

const QString kTempInfo = QStringLiteral("/printer/template/getTempInfo");

class ListPagesTest : public LibraryTest {
protected:
    // Parent and owner of the pages made by show(). When an ASSERT ends a test early, the page it
    // did not delete goes with the window.
    std::unique_ptr<QWidget> window;
    // The response cache, the search state and the sort session are singletons that outlive a
    // test, so they are emptied here; a keyword or an order left by one test would otherwise
    // change the lists of the next.
    void SetUp() override {
        LibraryTest::SetUp();
        core::CacheFilePaths::init();
        core::ApiResponseCacheUtil::instance().reset();
        core::ApiResponseCacheUtil::instance().init();
        PatternSearchState::instance().resetForTests();
        PatternSortSession::instance().reset();
        // show() passes no services to a page, so the fixture's reach it through this factory. The
        // lambda holds this, which is why TearDown() must put another in its place before the
        // fixture goes.
        SharedPatternBasePage::defaultServices() = [this] { return services; };
        SharedPatternScreen::defaultServices() = [this] { return services; };
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
    }
    // The window goes first, so that pages still alive are destroyed while the fixture's services
    // exist. The factories are then pointed back at the program's services, and the base, which
    // SetUp() started first, is torn down last.
    void TearDown() override {
        window.reset();
        SharedPatternBasePage::defaultServices() = [] { return LibraryServices::program(); };
        SharedPatternScreen::defaultServices() = [] { return LibraryServices::program(); };
        core::ApiResponseCacheUtil::instance().reset();
        LibraryTest::TearDown();
    }
    // The arguments given come first and the window last, as the parent. A test may still delete
    // the page itself: a QWidget leaves its parent when destroyed, so the window does not delete
    // it again.
    template <class P, class... A>
    P* show(A... args) {
        auto* page = new P(args..., window.get());
        page->setGeometry(0, 0, 1200, 800);
        page->show();
        window->show();
        return page;
    }
    int tempInfoRequests() const { return requestsTo(kTempInfo); }
    // Searches from the newest request back, since a page may have asked several times. With no
    // request on that path it returns an empty one, so a test that needs a real one waits for the
    // count first.
    qm::test::RecordedRequest lastTempInfo() const {
        for (auto it = cloud->requests.rbegin(); it != cloud->requests.rend(); ++it)
            if (it->path == kTempInfo) return *it;
        return {};
    }
    QString lastPageNum() const { return lastTempInfo().queryValue("pageNum"); }
    // Keeps the event loop turning for up to five seconds until names and order both match. It
    // reports a timeout as false and fails nothing itself, so the caller has to check the result.
    bool waitNames(SharedPatternBasePage& page, const QStringList& names) {
        return QTest::qWaitFor([&] { return shownNames(page) == names; }, 5000);
    }
};

TEST_F(ListPagesTest, SharedListShowsItsCachedFirstPageThenTheCloudsAndCachesOnlyUnsearched) {
    // Built from the list type, type id 12, page 1, the current user and the current language. The
    // page must arrive at the same key by itself, or it would not find the list stored under it
    // below.
    const QString key = PatternListKeys::apiResponseCacheKey(PatternDataType::listCloudShare, 12, 1,
                                                             PatternListKeys::currentUuid(),
                                                             PatternListKeys::currentAppLanguage());
    // The cache of page 1, and a cloud that does not answer yet.
    Json cached = Json::array();
    // The cache holds the bare array of records, without the code and data wrapper that pageJson()
    // puts around a cloud answer.
    cached.push_back(json::parse(recordJson("s0", "Cached")));
    // The lambda is a temporary and its coroutine reads cached and key through it, so the task has
    // to finish within this statement; awaitTask() sees to that.
    qm::test::awaitTask([&]() -> QCoro::Task<int> {
        co_await core::ApiResponseCacheUtil::instance().storeCacheDataList(cached, key);
        co_return 0;
    }());
    // A held request is recorded but gets no answer, so the name "Cached" can only have come from
    // the cache.
    cloud->answer("GET", kTempInfo, {.hold = true});
    auto* held = show<SharedPatternInType>(std::int64_t(12));
    EXPECT_TRUE(waitNames(*held, {"Cached"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tempInfoRequests() == 1; }, 5000));
    EXPECT_EQ(lastTempInfo().queryValue("typeId"), "12");
    EXPECT_EQ(lastTempInfo().queryValue("pageNum"), "1");
    EXPECT_EQ(lastTempInfo().queryValue("pageSize"), "10");
    // Without a keyword the parameter is left out altogether, not sent empty.
    EXPECT_FALSE(lastTempInfo().query.hasQueryItem("search"));
    // Deleted with its request still unanswered, so that only the next page is there to take the
    // "Fresh" answer.
    delete held;

    cloud->answerJson("GET", kTempInfo, pageJson({recordJson("s1", "Fresh")}, 1, 3));
    auto* page = show<SharedPatternInType>(std::int64_t(12));
    EXPECT_TRUE(waitNames(*page, {"Fresh"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->pager()->isVisible(); }, 2000));
    // The key is the one seeded with "Cached" above: the cloud's answer has to replace that entry.
    // The result has two layers that can be empty, the task's and the cache's, and both are
    // checked before the double dereference.
    const auto stored =
        qm::test::awaitTask(core::ApiResponseCacheUtil::instance().getCacheDataList(key));
    ASSERT_TRUE(stored.value && *stored.value);
    EXPECT_EQ((**stored.value)[0]["name"], "Fresh");

    // Page 2 is fetched and never shown from a cache.
    cloud->answer("GET", kTempInfo, {.hold = true});
    // The answer is held again, so whatever appeared now would have to come from a cache. That
    // nothing appears cannot be waited for, hence the fixed 100 ms before looking.
    page->setPage(2);
    QTest::qWait(100);
    EXPECT_EQ(lastTempInfo().queryValue("pageNum"), "2");
    EXPECT_TRUE(shownNames(*page).isEmpty());
    delete page;
}

TEST_F(ListPagesTest, AnEmptiedPageStepsBackAndNotifiersReload) {
    cloud->answerJson("GET", kTempInfo, pageJson({recordJson("s1", "One")}, 1, 3));
    auto* page = show<SharedPatternInType>(std::int64_t(7));
    EXPECT_TRUE(waitNames(*page, {"One"}));
    // Page 3 comes back empty (its last template went): one step back to page 2.
    cloud->answerJson("GET", kTempInfo, pageJson({}, 3, 2));
    // The count is taken before the page changes, so that asked + 1 means the request for page 3
    // and no earlier one.
    const int asked = tempInfoRequests();
    page->setPage(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tempInfoRequests() == asked + 1; }, 5000));
    EXPECT_EQ(lastPageNum(), "3");
    // The answer is changed once the request for page 3 is recorded. With the empty one still in
    // place, the step back to page 2 would find nothing either.
    cloud->answerJson("GET", kTempInfo, pageJson({recordJson("s2", "Two")}, 2, 2));
    EXPECT_TRUE(waitNames(*page, {"Two"}));
    EXPECT_EQ(page->page(), 2);
    EXPECT_EQ(lastPageNum(), "2");

    cloud->answerJson("GET", kTempInfo, pageJson({recordJson("s2", "Two")}, 2, 2));
    // The reload brings the same name "Two", so the list cannot show that it happened; the number
    // of requests can.
    const int before = tempInfoRequests();
    SharedPatternRefreshNotifier::instance().notifyRefresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tempInfoRequests() == before + 1; }, 5000));
    EXPECT_EQ(lastPageNum(), "2");  // the current page again

    SharedPatternRefreshToFirstPageNotifier::instance().notifyRefresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastPageNum() == "1"; }, 5000));
    EXPECT_EQ(page->page(), 1);
    delete page;
}

TEST_F(ListPagesTest, LocalListFiltersByKeywordAndSortsWithTheSortMenu) {
    addLocal("L1", "banana");
    addLocal("L2", "Apple");
    addLocal("L3", "jar 30x50");
    // Newest first gives L1, L3, L2, which is neither the order of insertion nor that of the
    // names, so the time sort and the name sort below cannot be mistaken for one another.
    sql("UPDATE pattern SET l_update_timestamp='1700000000000003' WHERE local_id='L1';"
        "UPDATE pattern SET l_update_timestamp='1700000000000001' WHERE local_id='L2';"
        "UPDATE pattern SET l_update_timestamp='1700000000000002' WHERE local_id='L3';");
    auto* page = show<MineLocalPattern>();
    EXPECT_TRUE(waitNames(*page, {"banana", "jar 30x50", "Apple"}));  // newest first
    EXPECT_FALSE(page->pager()->isVisible());

    // The sort menu: opened by a tap, "Time descending" checked, placed 20 from the right.
    auto* button = page->sortButton();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* menu = window->findChild<PatternSortMenuPanel*>("patternSortMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->selected(), PatternSortType::timeDesc);
    EXPECT_EQ(menu->checkRect().top(), 1 * 28 + 12);  // second in the menu
    // QRect::right() is left + width - 1, so the 1 is added back to get the edge itself: 1200 - 20
    // = 1180, which puts the left side of the 200 wide menu at 980.
    EXPECT_EQ(menu->geometry().right() + 1, window->width() - 20);
    EXPECT_EQ(menu->size(), QSize(200, 124));
    // Choosing the order already chosen closes the menu and changes nothing.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(PatternSortType::timeDesc).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->menu(); }, 2000));
    EXPECT_EQ(shownNames(*page), QStringList({"banana", "jar 30x50", "Apple"}));
    // loads() is compared before and after the choice, which shows whether the new order came from
    // the records at hand.
    const int loads = page->loads();
    QTest::mouseClick(button, Qt::LeftButton);
    // Asked of the button anew, because the first menu has been closed and its pointer must not be
    // used again.
    menu = button->menu();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(PatternSortType::nameAsc).center());
    EXPECT_EQ(shownNames(*page), QStringList({"Apple", "banana", "jar 30x50"}));
    EXPECT_EQ(page->loads(), loads);  // re-sorted, not loaded again
    // The session keeps an order for each list type: the local list now sorts by name while the
    // cloud list still has the default.
    EXPECT_EQ(PatternSortSession::instance().sortTypeOf(PatternDataType::listLocalMine),
              PatternSortType::nameAsc);
    EXPECT_EQ(PatternSortSession::instance().sortTypeOf(PatternDataType::listCloudMine),
              PatternSortType::timeDesc);

    // A tap on the field opens the history panel; Enter applies the query.
    QLineEdit* field = page->searchBar()->field();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_NE(PatternSearchPanel::activePanel(), nullptr);
    auto* panel = PatternSearchPanel::activePanel();
    EXPECT_EQ(panel->height(), 80);            // no history yet
    QTest::mouseClick(field, Qt::LeftButton);  // a second tap opens no second panel
    EXPECT_EQ(PatternSearchPanel::activePanel(), panel);
    field->setFocus();
    // The blanks around the query are dropped before it is used: field, history and search state
    // all hold "50 30" below.
    QTest::keyClicks(field, "  50 30 ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([] { return !PatternSearchPanel::activePanel(); }, 2000));
    EXPECT_EQ(field->text(), QStringLiteral("50 30"));
    EXPECT_EQ(PatternSearchHistory::load(), QStringList({"50 30"}));
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), "50 30");
    // Every local card is 60 x 40: the size query finds none, a name query finds one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->loading() && !page->listView(); }, 5000));

    // Picking a history entry searches with it; the panel lists newest first.
    PatternSearchHistory::add("jar");
    QTest::mouseClick(field, Qt::LeftButton);
    panel = PatternSearchPanel::activePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->history(), QStringList({"jar", "50 30"}));
    EXPECT_EQ(panel->height(), PatternSearchPanel::heightFor(2));
    // "jar" is already the newest entry, so searching with it again must neither repeat it nor
    // change the order of the history.
    panel->applyKeyword("jar");
    EXPECT_TRUE(waitNames(*page, {"jar 30x50"}));
    EXPECT_EQ(PatternSearchHistory::load(), QStringList({"jar", "50 30"}));

    // Blanks change nothing and keep the panel open.
    QTest::mouseClick(field, Qt::LeftButton);
    panel = PatternSearchPanel::activePanel();
    ASSERT_NE(panel, nullptr);
    panel->applyKeyword("   ");
    EXPECT_EQ(PatternSearchPanel::activePanel(), panel);
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), "jar");
    // Manage mode: remove both entries; the empty panel keeps "Done" and disables "Delete All".
    panel->setManageMode(true);
    EXPECT_TRUE(panel->manageMode());
    // An entry leaves the panel some time after the call, so each removal is waited for before the
    // next one starts.
    panel->removeHistory("jar");
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->history().size() == 1; }, 2000));
    panel->removeHistory("50 30");
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->history().isEmpty(); }, 2000));
    EXPECT_EQ(panel->height(), 80);
    EXPECT_FALSE(panel->deleteAllButton()->isEnabled());
    EXPECT_TRUE(panel->doneButton()->isVisible());
    // A tap elsewhere closes it.
    QTest::mouseClick(page->listView() ? static_cast<QWidget*>(page->listView()) : window.get(),
                      Qt::LeftButton, {}, QPoint(5, 300));
    EXPECT_TRUE(QTest::qWaitFor([] { return !PatternSearchPanel::activePanel(); }, 2000));

    // Emptying the field ends the search at once.
    field->clear();
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), QString());
    EXPECT_TRUE(waitNames(*page, {"Apple", "banana", "jar 30x50"}));
    delete page;
}

TEST_F(ListPagesTest, CloudListLoadsWholeSortsAndPagesWithoutAsking) {
    // The names are padded to two digits, so that order by name equals order by number, and each
    // timestamp is one higher than the last. By time the list therefore runs from n24 to n00, by
    // name from n00 to n24.
    QList<QByteArray> records;
    for (int i = 0; i < 25; ++i)
        records << recordJson(QStringLiteral("c%1").arg(i),
                              QStringLiteral("n%1").arg(i, 2, 10, QChar('0')), 60, 40,
                              QString::number(1700000000000LL + i));
    // All 25 records come in a single cloud page. The list cuts them into pages of 10 itself, here
    // 10, 10 and 5.
    cloud->answerJson("GET", kTempInfo, pageJson(records, 1, 1));
    auto* page = show<MineCloudPattern>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownNames(*page).size() == 10; }, 5000));
    EXPECT_EQ(shownNames(*page).first(), "n24");  // newest first
    EXPECT_EQ(lastTempInfo().queryValue("typeId"), "0");
    EXPECT_EQ(lastTempInfo().queryValue("pageSize"), "50");
    EXPECT_TRUE(page->pager()->isVisible());
    const int asked = tempInfoRequests();
    page->setPage(3);
    // Checked without waiting, since the page is cut from records already loaded: page 3 starts at
    // the 21st, and newest first that is n04.
    EXPECT_EQ(shownNames(*page), QStringList({"n04", "n03", "n02", "n01", "n00"}));
    page->onSortTypeChanged(PatternSortType::nameAsc);
    EXPECT_EQ(page->page(), 1);
    EXPECT_EQ(shownNames(*page).first(), "n00");
    EXPECT_EQ(tempInfoRequests(), asked);  // no request for a page or an order
    // The whole list is cached for the next start.
    const auto stored = qm::test::awaitTask(core::ApiResponseCacheUtil::instance().getCacheDataList(
        PatternListKeys::allCloudResponseCacheKey(0, PatternListKeys::currentUuid())));
    ASSERT_TRUE(stored.value && *stored.value);
    // All 25 records are stored, not just the ten of the page on show.
    EXPECT_EQ((**stored.value).size(), 25u);
    delete page;
}

TEST_F(ListPagesTest, ANewLanguageEndsTheSearchOfEveryListThatNoticesIt) {
    addLocal("L1", "jar");
    auto* local = show<MineLocalPattern>();
    auto* shared = show<SharedPatternInType>(std::int64_t(4));
    local->searchBar()->submit("jar");
    PatternSearchState::setKeyword(PatternDataType::listCloudShare, 0, "tea");
    EXPECT_EQ(local->searchBar()->field()->text(), "jar");
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::german);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers before it returns, so the results can be checked at once.
    QCoreApplication::sendEvent(local, &change);
    QCoreApplication::sendEvent(shared, &change);
    EXPECT_EQ(local->searchBar()->field()->text(), QString());
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), QString());
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listCloudShare, 4), QString());
    // The same language again changes nothing.
    local->searchBar()->submit("jar");
    QCoreApplication::sendEvent(local, &change);
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), "jar");
    // SetUp() of this class does not touch the language, so it is set back here for the tests that
    // follow.
    core::LanguageService::instance().setLanguage(core::SupportedLanguage::english);
    delete local;
    delete shared;
}

}  // namespace
}  // namespace qm::library::test
