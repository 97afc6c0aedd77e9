/*
 * Shows one template list, local, cloud or shared, as a widget that starts loading when first
 * shown. A refresh notice or a new keyword ends in rebuildList, which swaps in a loader chosen by
 * list kind and search state. Each loader's fetch runs as a coroutine on copied values, and its
 * builder turns the records into a PatternListView through listFor. The user's cloud list is kept
 * in whole_, so page turns and sorting can cut it again without a new request. generation_ makes
 * callbacks from lists built before the last reload do nothing.
 */
#include "pages/template_library/pattern_list_pages.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/records/pattern_data_json.h"
#include "core/settings/api_response_cache_util.h"
#include "core/settings/app_setting_storage_service.h"
#include "core/state/user_bloc.h"
#include "foundation/app_logger.h"
#include "pages/template_library/pattern_list_keys.h"
#include "pages/template_library/pattern_list_view.h"
#include "pages/template_library/pattern_refresh_notifiers.h"
#include "pages/template_library/pattern_search.h"
#include "pages/template_library/pattern_search_panel.h"
#include "pages/template_library/pattern_sort_button.h"
#include "widgets/holder_scope.h"
#include "widgets/loaders/refreshable_future_builder.h"
#include "widgets/navigation/page_indicator.h"

namespace qm::library {

namespace {

using Records = std::vector<core::PatternData>;
using Loader = widgets::RefreshableFutureBuilder<Records>;

// Gives nothing when the cache is not initialized or has no list for the key, which differs from a
// cached empty list. The key comes by value because the coroutine can outlive the caller's string.
QCoro::Task<std::optional<Records>> readCache(QString key) {
    auto& cache = core::ApiResponseCacheUtil::instance();
    if (!cache.isInitialized()) co_return std::nullopt;
    auto reading = cache.getCacheDataList(key);
    const auto list = co_await std::move(reading);
    if (!list) co_return std::nullopt;
    Records out;
    for (const Json& j : *list) out.push_back(core::PatternDataJsonExt::fromServerJson(j));
    co_return out;
}

// The records are taken by value, as the caller goes on to use its own. A failed store is only
// logged; let out into the awaiting fetch, it would turn a successful answer into a failed load.
QCoro::Task<void> writeCache(QString key, Records records) {
    auto& cache = core::ApiResponseCacheUtil::instance();
    if (!cache.isInitialized()) co_return;
    Json list = Json::array();
    for (const auto& r : records) list.push_back(core::PatternDataJsonExt::toServerJson(r));
    try {
        auto writing = cache.storeCacheDataList(std::move(list), key);
        co_await std::move(writing);
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("template list not cached: %1").arg(e.what()));
    }
}

QString currentLocale() {
    return PatternListKeys::currentAppLanguage();
}

}  // namespace

SharedPatternBasePage::SharedPatternBasePage(PatternDataType type, std::int64_t catId,
                                             QWidget* parent)
    : QWidget(parent), type_(type), catId_(catId), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("patternListPage_") + PatternDataTypeExt::name(type));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    if (type_ != PatternDataType::listCloudShare) {
        // Done before the connection to revisionChanged below, so this page does not react to its
        // own reset, and before lastKeyword_ is read, so the two agree.
        PatternSearchState::reset(type_, 0);
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(20, 12, 20, 12);
        h->setSpacing(12);
        searchBar_ = new PatternSearchBar(type_, 0, row);
        h->addWidget(searchBar_, 1);
        sortButton_ = new PatternSortButton(
            sortType(), [this](PatternSortType t) { onSortTypeChanged(t); }, row);
        h->addWidget(sortButton_);
        layout_->addWidget(row);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E5E6EB;"));
        layout_->addWidget(line);
    }
    pager_ = new widgets::PageIndicator(
        1, 1, [this](int p) { setPage(p); }, this);
    layout_->addStretch(1);
    layout_->addWidget(pager_, 0, Qt::AlignHCenter);
    pager_->hide();
    lastKeyword_ = searchKeyword();
    lastLocale_ = currentLocale();
    connect(&SharedPatternRefreshNotifier::instance(), &SharedPatternRefreshNotifier::changed, this,
            [this] { reload(); });
    connect(&SharedPatternRefreshToFirstPageNotifier::instance(),
            &SharedPatternRefreshToFirstPageNotifier::changed, this,
            [this] { resetToFirstPage(); });
    connect(&PatternSearchState::instance(), &PatternSearchState::revisionChanged, this,
            [this] { onKeywordChanged(); });
}

void SharedPatternBasePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // The local list reads the user's database: not before the stored user is known.
    auto* users = widgets::HolderScope::find<core::UserBloc>(this);
    if (type_ == PatternDataType::listLocalMine && users &&
        users->state().status == core::UserStatus::initial) {
        // Single shot: only the first userInitialized starts the list from here. started_ is
        // already true, so another show in the meantime does not connect twice.
        connect(
            users, &core::UserBloc::userInitialized, this, [this] { rebuildList(); },
            Qt::SingleShotConnection);
        return;
    }
    rebuildList();
}

SharedPatternBasePage::~SharedPatternBasePage() = default;

std::function<LibraryServices()>& SharedPatternBasePage::defaultServices() {
    static std::function<LibraryServices()> f = [] { return LibraryServices::program(); };
    return f;
}

// Search state is kept per list kind and category. The user's own lists use category 0, the same
// one their search bar was built with.
QString SharedPatternBasePage::searchKeyword() const {
    return PatternSearchState::keywordOf(
        type_, type_ == PatternDataType::listCloudShare ? int(catId_) : 0);
}

bool SharedPatternBasePage::isShareSearching() const {
    return type_ == PatternDataType::listCloudShare && !searchKeyword().isEmpty();
}

bool SharedPatternBasePage::isCloudSearching() const {
    return type_ == PatternDataType::listCloudMine && !searchKeyword().isEmpty();
}

PatternSortType SharedPatternBasePage::sortType() const {
    return PatternSortSession::instance().sortTypeOf(type_);
}

std::vector<core::PatternData> SharedPatternBasePage::filterPatternsBySearch(
    const std::vector<core::PatternData>& records) const {
    const QString k = searchKeyword().trimmed();
    if (k.isEmpty()) return records;
    std::vector<core::PatternData> out;
    const auto unit = core::AppSettingStorageService::getCurrentUnit();
    for (const auto& r : records)
        if (PatternSearchMatcher::matches(r, k, unit)) out.push_back(r);
    return out;
}

PatternListView* SharedPatternBasePage::listView() const {
    return list_.data();
}

bool SharedPatternBasePage::loading() const {
    auto* loader = dynamic_cast<Loader*>(content_.data());
    return loader && loader->isLoading();
}

// Before the first show only the number is kept, and showEvent loads that page. Setting the
// current page again does nothing, so a refresh has to go through reload.
void SharedPatternBasePage::setPage(int page) {
    if (page == page_) return;
    page_ = page;
    if (!started_) return;
    // Lists loaded whole are cut again; the shared list loads the page.
    if (type_ == PatternDataType::listCloudMine && list_) {
        showClientPage();
    } else {
        rebuildList();
    }
}

// The sort is kept in the session, not in the page. While a cloud list is still loading there is
// no list_ to sort, and the loader's builder reads the new sort itself.
void SharedPatternBasePage::onSortTypeChanged(PatternSortType type) {
    if (type == sortType()) return;
    PatternSortSession::instance().update(type_, type);
    if (sortButton_) sortButton_->setSortType(type);
    if (type_ == PatternDataType::listCloudMine) {
        page_ = 1;
        if (!isCloudSearching() && list_) {
            // whole_ is sorted before it is cut, so page 1 shows the first ten of the entire list
            // and not the ten on show in another order.
            whole_ = PatternSortTypeExt::sort(type, std::move(whole_));
            showClientPage();
        }
    } else if (list_) {
        list_->setPatterns(std::vector<core::PatternData>(list_->shown()), type);
        emit listShown();
    }
}

// Counting up first makes the callback of the present list stale, since listFor compares its own
// number with this one: a list that reports twice reloads the page once.
void SharedPatternBasePage::reload() {
    ++generation_;
    if (started_) rebuildList();
}

void SharedPatternBasePage::resetToFirstPage() {
    page_ = 1;
    reload();
}

// The signal handler is not told whose keyword moved, so the keyword is compared with the last one
// seen. Without that, a search in one list would reload the others and send them back to page 1.
void SharedPatternBasePage::onKeywordChanged() {
    const QString k = searchKeyword();
    if (k == lastKeyword_) return;
    lastKeyword_ = k;
    // Typed text such as "abc " is left alone when the keyword is "abc"; replacing it would take
    // away the blank while the user is typing.
    if (searchBar_ && searchBar_->field()->text().trimmed() != k && !k.isEmpty())
        searchBar_->field()->setText(k);
    page_ = 1;
    reload();
}

// Qt sends LanguageChange whenever a translator is installed or removed, so the language tag is
// compared and only a real change drops the search.
void SharedPatternBasePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        const QString now = currentLocale();
        if (!lastLocale_.isEmpty() && now != lastLocale_) {
            if (searchBar_) searchBar_->field()->clear();
            if (!searchKeyword().isEmpty())
                PatternSearchState::setKeyword(
                    type_, type_ == PatternDataType::listCloudShare ? int(catId_) : 0, QString());
        }
        lastLocale_ = now;
    }
    QWidget::changeEvent(event);
}

// Searches are checked before the plain lists, because a cloud or shared list with a keyword loads
// in another way. The local list applies its keyword inside its own fetch.
void SharedPatternBasePage::rebuildList() {
    // Deleted later, not at once: the call can come from a callback of the list inside this very
    // widget, as through listFor.
    if (content_) content_->deleteLater();
    list_.clear();
    QWidget* w = nullptr;
    if (isCloudSearching()) {
        w = buildWholeCloudList(true);
    } else if (isShareSearching()) {
        w = buildShareSearch();
    } else if (type_ == PatternDataType::listCloudMine) {
        w = buildWholeCloudList(false);
    } else if (type_ == PatternDataType::listLocalMine) {
        w = buildLocalList();
    } else {
        w = buildSharedPage();
    }
    content_ = w;
    // The stretch is no widget, so its place is counted back from the pager. With search row,
    // line, stretch and pager at 0 to 3 this gives 2. An outgoing widget still in the layout comes
    // before the new one.
    const int at = layout_->indexOf(pager_) - 1;  // before the stretch
    layout_->insertWidget(at, w, 100);
    const bool searching = !searchKeyword().isEmpty();
    // A search in the cloud list can show the pager again once its builder has counted the pages.
    if (type_ == PatternDataType::listLocalMine || searching) pager_->hide();
}

// With sorted set, the view is given the current sort to apply itself. Without it no sort is
// passed, as pages cut from whole_ or by the server already have their order.
QWidget* SharedPatternBasePage::listFor(std::vector<core::PatternData> records, bool sorted) {
    const int gen = generation_;
    auto* view =
        new PatternListView(std::move(records), PatternDataTypeExt::showActionsButton(type_), type_,
                            sorted ? std::optional(sortType()) : std::nullopt, [this, gen] {
                                if (gen == generation_) reload();
                            });
    view->services = services;
    view->gridView()->baseFolder = services.files ? services.files->baseFolder() : QString();
    list_ = view;
    return view;
}

void SharedPatternBasePage::updatePager(int current, int pages) {
    pager_->setPage(current, pages);
    pager_->setVisible(pages > 1);
}

QWidget* SharedPatternBasePage::buildLocalList() {
    Loader::Config c;
    // The page may go while a load runs: nothing of it is touched after an await.
    QPointer<SharedPatternBasePage> self(this);
    const auto dao = services.dao;
    // Asked when the list is built. Without a database file the fetch returns before dao() is
    // called, so looking at an empty list does not make the file; a missing check counts as yes.
    const bool hasDb = !services.hasLocalDatabase || services.hasLocalDatabase();
    c.fetch = [self, dao, hasDb]() {
        // Coroutine captures live in the frame, not in a closure the loader may drop.
        return [](QPointer<SharedPatternBasePage> self, std::function<core::PatternDataDao()> dao,
                  bool hasDb) -> QCoro::Task<Records> {
            if (self) ++self->loads_;
            Records all;
            if (!hasDb) co_return all;
            // A failed read is logged and gives an empty list, unlike the cloud lists, whose
            // failures are thrown to the loader.
            try {
                auto reading = dao().queryPatternLocalLists();
                all = co_await std::move(reading);
            } catch (const std::exception& e) {
                AppLogger::warning(QStringLiteral("local templates not read: %1").arg(e.what()));
            }
            // Name keys are made on a worker as the records arrive.
            auto warming = PatternSortTypeExt::prepareNameKeys(all);
            co_await std::move(warming);
            co_return self ? self->filterPatternsBySearch(all) : Records{};
        }(self, dao, hasDb);
    };
    c.isEmpty = [](const Records& r) { return r.empty(); };
    c.builder = [this](const Records& r) -> QWidget* {
        QWidget* w = listFor(r, true);
        // Queued, so the signal goes out after the builder has returned its view to the loader;
        // with this as context it is dropped if the page goes first.
        QMetaObject::invokeMethod(
            this, [this] { emit listShown(); }, Qt::QueuedConnection);
        return w;
    };
    return new Loader(std::move(c), this);
}

QWidget* SharedPatternBasePage::buildSharedPage() {
    Loader::Config c;
    // Page, keyword and key are fixed together here, so an answer that arrives after a page turn
    // is still cached under the page it was asked for.
    const int page = page_;
    const QString keyword = searchKeyword();
    const QString key = PatternListKeys::apiResponseCacheKey(
        type_, catId_, page, PatternListKeys::currentUuid(), PatternListKeys::currentAppLanguage());
    QPointer<SharedPatternBasePage> self(this);
    const auto cloud = services.cloud;
    const auto catId = catId_;
    c.fetch = [self, cloud, catId, page, keyword, key]() {
        // Coroutine captures live in the frame, not in a closure the loader may drop.
        return [](QPointer<SharedPatternBasePage> self,
                  std::shared_ptr<services::PatternInfoService> cloud, std::int64_t catId, int page,
                  QString keyword, QString key) -> QCoro::Task<Records> {
            if (self) ++self->loads_;
            auto asking = cloud->getCloudPatternDataList(
                catId, core::PageSizeModel{page, kPatternPageSize},
                keyword.isEmpty() ? std::nullopt : std::optional(keyword));
            const auto answer = co_await std::move(asking);
            if (!answer.success) {
                throw std::runtime_error(
                    answer.msg.value_or(QStringLiteral("failed")).toStdString());
            }
            if (!self) co_return Records{};
            const bool empty = !answer.data || answer.data->records.empty();
            if (empty && page > 1) {
                // The page emptied (its last template went): one step back.
                QMetaObject::invokeMethod(
                    self,
                    [self, page] {
                        // With page 3 empty this calls setPage(2), which rebuilds the list and
                        // discards the present loader. Queued, that happens outside the fetch that
                        // loader is running.
                        if (self) self->setPage(std::max(page - 1, 1));
                    },
                    Qt::QueuedConnection);
            }
            if (answer.data) self->updatePager(int(answer.data->current), int(answer.data->pages));
            Records records = answer.data ? answer.data->records : Records{};
            // The key names no keyword, so search results must stay out of the cache; empty pages
            // are not stored either.
            if (!records.empty() && keyword.isEmpty()) {
                auto writing = writeCache(key, records);
                co_await std::move(writing);
            }
            co_return records;
        }(self, cloud, catId, page, keyword, key);
    };
    if (page == 1 && keyword.isEmpty()) c.cacheLoader = [key] { return readCache(key); };
    c.isEmpty = [](const Records& r) { return r.empty(); };
    c.builder = [this](const Records& r) -> QWidget* {
        QWidget* w = listFor(r, false);
        QMetaObject::invokeMethod(
            this, [this] { emit listShown(); }, Qt::QueuedConnection);
        return w;
    };
    return new Loader(std::move(c), this);
}

// Matching is done here, not by the server: one request takes up to 200 templates of the category
// and the keyword is applied to them. The results form a single list, so the pager stays hidden as
// rebuildList left it.
QWidget* SharedPatternBasePage::buildShareSearch() {
    Loader::Config c;
    QPointer<SharedPatternBasePage> self(this);
    const auto cloud = services.cloud;
    const auto catId = catId_;
    const QString k = searchKeyword();
    c.fetch = [self, cloud, catId, k]() {
        // Coroutine captures live in the frame, not in a closure the loader may drop.
        return [](QPointer<SharedPatternBasePage> self,
                  std::shared_ptr<services::PatternInfoService> cloud, std::int64_t catId,
                  QString k) -> QCoro::Task<Records> {
            if (self) ++self->loads_;
            auto asking =
                cloud->getCloudPatternDataList(catId, core::PageSizeModel{1, kShareSearchPageSize});
            const auto answer = co_await std::move(asking);
            if (!answer.success) {
                throw std::runtime_error(
                    answer.msg.value_or(QStringLiteral("failed")).toStdString());
            }
            Records out;
            if (answer.data) {
                for (const auto& r : answer.data->records)
                    if (PatternSearchMatcher::matches(r, k)) out.push_back(r);
            }
            co_return out;
        }(self, cloud, catId, k);
    };
    c.isEmpty = [](const Records& r) { return r.empty(); };
    c.builder = [this](const Records& r) -> QWidget* {
        QWidget* w = listFor(r, false);
        QMetaObject::invokeMethod(
            this, [this] { emit listShown(); }, Qt::QueuedConnection);
        return w;
    };
    return new Loader(std::move(c), this);
}

QWidget* SharedPatternBasePage::buildWholeCloudList(bool searching) {
    Loader::Config c;
    const QString key =
        PatternListKeys::allCloudResponseCacheKey(0, PatternListKeys::currentUuid());
    QPointer<SharedPatternBasePage> self(this);
    const auto cloud = services.cloud;
    const QString k = searchKeyword();
    c.fetch = [self, cloud, searching, key, k]() {
        // Coroutine captures live in the frame, not in a closure the loader may drop.
        return [](QPointer<SharedPatternBasePage> self,
                  std::shared_ptr<services::PatternInfoService> cloud, bool searching, QString key,
                  QString k) -> QCoro::Task<Records> {
            if (self) ++self->loads_;
            auto asking = cloud->getAllCloudPatternDataList(0);
            const auto answer = co_await std::move(asking);
            if (!answer.success) {
                throw std::runtime_error(
                    answer.msg.value_or(QStringLiteral("failed")).toStdString());
            }
            Records all = answer.data.value_or(Records{});
            // Search results return before the cache is written: the key stands for the complete
            // list, and the matches would otherwise be shown as the whole list at the next start
            // from the cache.
            if (searching) {
                Records out;
                for (const auto& r : all)
                    if (PatternSearchMatcher::matches(r, k)) out.push_back(r);
                co_return out;
            }
            auto writing = writeCache(key, all);
            co_await std::move(writing);
            auto warming = PatternSortTypeExt::prepareNameKeys(all);
            co_await std::move(warming);
            co_return all;
        }(self, cloud, searching, key, k);
    };
    if (!searching) c.cacheLoader = [key] { return readCache(key); };
    c.isEmpty = [](const Records& r) { return r.empty(); };
    c.builder = [this, searching](const Records& r) -> QWidget* {
        // Search results keep the cloud's order; the whole list follows the sort.
        whole_ = searching ? r : PatternSortTypeExt::sort(sortType(), r);
        // The page and the sort are read when the records arrive, not when the load began. With 23
        // records and page 3, the cut runs from 20 to 23; a page of 9 is clamped to 3 and gives
        // the same cut.
        const auto pd = ClientPageData::of(int(whole_.size()), page_);
        const auto from = std::size_t((pd.current - 1) * kPatternPageSize);
        const auto to = std::min(whole_.size(), from + kPatternPageSize);
        QWidget* w =
            listFor(Records(whole_.begin() + long(from), whole_.begin() + long(to)), false);
        updatePager(pd.current, pd.pages);
        QMetaObject::invokeMethod(
            this, [this] { emit listShown(); }, Qt::QueuedConnection);
        return w;
    };
    return new Loader(std::move(c), this);
}

// Cuts the page from whole_ into the view already on show, with no request and no new loader. No
// sort is passed because whole_ is already in its final order, and listShown goes out directly
// because the view is in place.
void SharedPatternBasePage::showClientPage() {
    if (!list_) return;
    const auto pd = ClientPageData::of(int(whole_.size()), page_);
    const auto from = std::size_t((pd.current - 1) * kPatternPageSize);
    const auto to = std::min(whole_.size(), from + kPatternPageSize);
    list_->setPatterns(Records(whole_.begin() + long(from), whole_.begin() + long(to)),
                       std::nullopt);
    updatePager(pd.current, pd.pages);
    emit listShown();
}

// The user's own lists belong to no category: 0 is also the id of their search state.
MineLocalPattern::MineLocalPattern(QWidget* parent)
    : SharedPatternBasePage(PatternDataType::listLocalMine, 0, parent) {}

MineCloudPattern::MineCloudPattern(QWidget* parent)
    : SharedPatternBasePage(PatternDataType::listCloudMine, 0, parent) {}

SharedPatternInType::SharedPatternInType(std::int64_t catId, QWidget* parent)
    : SharedPatternBasePage(PatternDataType::listCloudShare, catId, parent) {}

}  // namespace qm::library

#include "moc_pattern_list_pages.cpp"
