/*
 * The category tree is loaded through a refreshable loader, from the cache or the cloud, and shown
 * as a tab bar over a stack with one page per category. Each category page has a row of chips over
 * its own stack, whose lists are made on first selection. Tabs drive the outer stack, so a
 * sideways scroll past the end chips only has to move the tabs. A language change rebuilds
 * everything, and leaving the enclosing home page clears the shared search.
 */
#include "pages/template_library/shared_pattern_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/settings/api_response_cache_util.h"
#include "foundation/app_logger.h"
#include "pages/main_tab/home_screen.h"
#include "pages/template_library/pattern_list_keys.h"
#include "pages/template_library/pattern_list_pages.h"
#include "pages/template_library/pattern_search.h"
#include "pages/template_library/pattern_search_panel.h"
#include "widgets/loaders/refreshable_future_builder.h"

namespace qm::library {

namespace {

using Categories = std::vector<services::PatternTabModel>;
using SharedPatternScreenLoader = widgets::RefreshableFutureBuilder<Categories>;

const char* kChipStyle =
    "QPushButton { border: 1px solid #E5E6EB; border-radius: 14px; padding: 4px 14px;"
    " background: #F7F8FA; color: #4E5969; font-size: 12px; }"
    "QPushButton:checked { border-color: #00B378; background: #E8F7F1; color: #00B378; }";

// Gives none for a cache that is not ready, a missing or empty list, or a list with any entry that
// cannot be parsed. The caller then goes on to its next key, so a half-read tree is not shown.
QCoro::Task<std::optional<Categories>> sharedPatternScreenReadCategories(QString key) {
    auto& cache = core::ApiResponseCacheUtil::instance();
    if (!cache.isInitialized()) co_return std::nullopt;
    auto reading = cache.getCacheDataList(key);
    const auto list = co_await std::move(reading);
    if (!list || list->empty()) co_return std::nullopt;
    Categories out;
    try {
        for (const Json& j : *list) out.push_back(services::PatternTabModel::fromJson(j));
    } catch (const std::exception& e) {
        AppLogger::warning(QStringLiteral("cached categories unreadable: %1").arg(e.what()));
        co_return std::nullopt;
    }
    co_return out;
}

}  // namespace

// Chips, stack pages and made lists share one index: chip 2 selects slot 2 and its list is entry
// 2. Code that adds or removes one must do the same to the other two.
SharedPatternSecondScreen::SharedPatternSecondScreen(services::PatternTabModel category,
                                                     QWidget* parent)
    : QWidget(parent), category_(std::move(category)), pages_(new QStackedWidget(this)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* chipArea = new QScrollArea(this);
    chipArea->setFrameShape(QFrame::NoFrame);
    chipArea->setFixedHeight(52);
    chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipArea->setWidgetResizable(true);
    auto* chipRow = new QWidget(chipArea);
    auto* h = new QHBoxLayout(chipRow);
    h->setContentsMargins(20, 10, 20, 10);
    h->setSpacing(10);
    for (int i = 0; i < int(category_.children.size()); ++i) {
        auto* chip = new QPushButton(category_.children[std::size_t(i)].name, chipRow);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QString::fromLatin1(kChipStyle));
        connect(chip, &QPushButton::clicked, this, [this, i] { select(i); });
        h->addWidget(chip);
        chips_.push_back(chip);
        // An empty slot per chip keeps the stack's indices equal to the chips' while the lists are
        // still to be made.
        auto* slot = new QWidget(pages_);
        auto* sv = new QVBoxLayout(slot);
        sv->setContentsMargins(0, 0, 0, 0);
        pages_->addWidget(slot);
    }
    h->addStretch();
    chipArea->setWidget(chipRow);
    v->addWidget(chipArea);
    v->addWidget(pages_, 1);
    // Must come before the first select, which reads this vector at the chosen index.
    made_.resize(category_.children.size());
    if (!chips_.empty()) select(0);
}

void SharedPatternSecondScreen::select(int index) {
    if (index < 0 || index >= int(chips_.size())) return;
    index_ = index;
    // The state is set on every chip, the clicked one included: a click on the chip that is
    // already checked would otherwise leave it unchecked.
    for (int i = 0; i < int(chips_.size()); ++i) chips_[std::size_t(i)]->setChecked(i == index);
    if (!made_[std::size_t(index)]) {
        // Each chip's list loads when it is first shown, not all at once.
        auto* slot = pages_->widget(index);
        auto* page = new SharedPatternInType(category_.children[std::size_t(index)].catId, slot);
        slot->layout()->addWidget(page);
        made_[std::size_t(index)] = page;
    }
    pages_->setCurrentIndex(index);
}

SharedPatternSecondScreen::~SharedPatternSecondScreen() = default;

// Moves the outer tabs by one when the selected chip is the first or last in the scroll's
// direction. With the first chip selected on tab 2, an amount of 120 goes to tab 1 in a
// left-to-right layout. In a right-to-left layout the same amount counts as forward and needs the
// last chip. A category with one chip is at both ends at once.
bool SharedPatternSecondScreen::overscroll(double amount) {
    if (amount == 0 || chips_.empty() || !outer_ || !lock_) return false;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool backward = rtl ? amount < 0 : amount > 0;
    int target = -1;
    if (backward && index_ == 0 && outer_->currentIndex() >= 1) target = outer_->currentIndex() - 1;
    if (!backward && index_ == int(chips_.size()) - 1 &&
        outer_->currentIndex() < outer_->count() - 1)
        target = outer_->currentIndex() + 1;
    // The lock is checked after the target, so a scroll in the middle of the chips or at the
    // outermost tab does not use up the one move allowed per interval.
    if (target < 0 || !lock_->canSwitch) return false;
    lock_->canSwitch = false;
    // The timer lives inside the lock, so its callback holds only a weak pointer; a shared one
    // would let the lock keep itself alive until the timer fired.
    std::weak_ptr<SwitchLock> weak = lock_;
    lock_->rearm = Timer::singleShot(500, [weak] {
        if (auto l = weak.lock()) l->canSwitch = true;
    });
    // Only the tab bar is moved; the outer stack follows through the connection made in dataView.
    outer_->setCurrentIndex(target);
    return true;
}

void SharedPatternSecondScreen::wheelEvent(QWheelEvent* event) {
    // Only sideways scrolling counts; the lists keep the vertical one.
    const QPoint d = event->angleDelta();
    // A delta of 120 across and 40 down counts as sideways, while equal amounts do not. A scroll
    // that moves no tab goes on to the base class.
    if (std::abs(d.x()) > std::abs(d.y()) && overscroll(d.x())) {
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

// Null for an index out of range and for a chip that has not been selected yet.
SharedPatternInType* SharedPatternSecondScreen::page(int index) const {
    if (index < 0 || index >= int(made_.size())) return nullptr;
    return made_[std::size_t(index)].data();
}

// Returned by reference so that the factory can be replaced. Each screen calls it once, when its
// services member is initialised, so a replacement affects only screens constructed later.
std::function<LibraryServices()>& SharedPatternScreen::defaultServices() {
    static std::function<LibraryServices()> f = [] { return LibraryServices::program(); };
    return f;
}

SharedPatternScreen::SharedPatternScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sharedPatternScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // The services member already has its value here, since member initialisers run before the
    // constructor body.
    build();
}

SharedPatternSecondScreen* SharedPatternScreen::second(int index) const {
    // Null until the first data view exists, because the stack is made there and not in the
    // constructor.
    if (!stack_ || index < 0 || index >= stack_->count()) return nullptr;
    return qobject_cast<SharedPatternSecondScreen*>(stack_->widget(index));
}

void SharedPatternScreen::build() {
    // Deletion is deferred, so the old loader lives on until the event loop takes over again.
    if (body_) body_->deleteLater();
    language_ = PatternListKeys::currentAppLanguage();
    const QString uuid = PatternListKeys::currentUuid();
    const QString primary = PatternListKeys::classListKey(uuid, language_);
    // This key leaves out the language. It holds the categories stored last for the user and is
    // read only when the key with the language gives nothing.
    const QString fallback = PatternListKeys::classListFallbackKey(uuid);
    SharedPatternScreenLoader::Config c;
    // The service is copied out here, so the fetch does not depend on the screen staying alive.
    auto cloud = services.cloud;
    c.fetch = [cloud]() {
        // Coroutine captures live in the frame, not in a closure the loader may drop.
        return [](std::shared_ptr<services::PatternInfoService> cloud) -> QCoro::Task<Categories> {
            auto asking = cloud->getClassList();
            const auto answer = co_await std::move(asking);
            // A failed answer is turned into an exception, so the loader sees an error and not an
            // empty list. A successful answer without data counts as an empty list.
            if (!answer.success)
                throw std::runtime_error(
                    answer.msg.value_or(QStringLiteral("failed")).toStdString());
            co_return answer.data.value_or(Categories{});
        }(cloud);
    };
    c.cacheLoader = [primary, fallback]() {
        // Coroutine captures live in the frame, not in a closure the loader may drop.
        return [](QString primary, QString fallback) -> QCoro::Task<std::optional<Categories>> {
            auto reading = sharedPatternScreenReadCategories(primary);
            auto got = co_await std::move(reading);
            if (got) co_return got;
            auto second = sharedPatternScreenReadCategories(fallback);
            co_return co_await std::move(second);
        }(primary, fallback);
    };
    c.onDataLoaded = [primary, fallback](const Categories& list) {
        // Coroutine captures live in the frame, not in a closure the loader may drop.
        return [](QString primary, QString fallback, Categories list) -> QCoro::Task<void> {
            auto& cache = core::ApiResponseCacheUtil::instance();
            if (!cache.isInitialized()) co_return;
            Json arr = Json::array();
            for (const auto& m : list) arr.push_back(m.toJson());
            // The two writes run in order, and a failure of the first skips the second. Either
            // failure is only logged, as the categories are already loaded.
            try {
                auto first = cache.storeCacheDataList(arr, primary);
                co_await std::move(first);
                auto then = cache.storeCacheDataList(arr, fallback);
                co_await std::move(then);
            } catch (const std::exception& e) {
                AppLogger::warning(QStringLiteral("categories not cached: %1").arg(e.what()));
            }
        }(primary, fallback, list);
    };
    c.showErrorOverlay = false;
    c.showRefreshingOverlay = false;
    c.isEmpty = [](const Categories& l) { return l.empty(); };
    c.builder = [this](const Categories& l) { return dataView(l); };
    auto* loader = new SharedPatternScreenLoader(std::move(c), this);
    body_ = loader;
    layout()->addWidget(loader);
}

QWidget* SharedPatternScreen::dataView(const Categories& list) {
    // Read before tabs_ is replaced below, so a refresh that delivers new data keeps the selected
    // tab. It is 0 when no earlier tab bar is left.
    const int remembered = tabs_ ? tabs_->currentIndex() : 0;
    categories_ = list;
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* barRow = new QWidget(w);
    auto* bh = new QHBoxLayout(barRow);
    bh->setContentsMargins(20, 12, 20, 12);
    searchBar_ = new PatternSearchBar(PatternDataType::listCloudShare, 0, barRow);
    searchBar_->followSharedKeyword();
    bh->addWidget(searchBar_);
    v->addWidget(barRow);
    auto* line = new QFrame(w);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E5E6EB;"));
    v->addWidget(line);
    tabs_ = new QTabBar(w);
    tabs_->setObjectName(QStringLiteral("sharedCategoryTabs"));
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(false);
    tabs_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 10px 16px; border: none; color: #4E5969; font-size: 14px; }"
        "QTabBar::tab:selected { color: #1F2329; font-weight: bold;"
        " border-bottom: 2px solid #00B378; }"));
    stack_ = new QStackedWidget(w);
    // One lock is shared by all the categories of this view, so after a move the next category's
    // page is held back by the same interval.
    auto lock = std::make_shared<SharedPatternSecondScreen::SwitchLock>();
    for (const auto& cat : list) {
        tabs_->addTab(cat.name);
        auto* second = new SharedPatternSecondScreen(cat, stack_);
        // Without this call a category page has no outer tabs and no lock, and its overscroll does
        // nothing.
        second->setOuter(tabs_, lock);
        stack_->addWidget(second);
    }
    const int n = int(list.size());
    if (n > 0) {
        // The remembered tab is brought into range: 4 with three categories becomes 2, and the -1
        // of an empty tab bar becomes 0.
        const int index = std::min(remembered < 0 ? 0 : remembered, n - 1);
        tabs_->setCurrentIndex(index);
        // The stack is set by hand because the tab signal is connected only afterwards.
        stack_->setCurrentIndex(index);
    }
    connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
    auto* tabRow = new QWidget(w);
    auto* th = new QHBoxLayout(tabRow);
    th->setContentsMargins(12, 0, 12, 0);
    th->addWidget(tabs_);
    th->addStretch();
    v->addWidget(tabRow);
    v->addWidget(stack_, 1);
    // Queued, so that listeners hear of the categories only after this function has returned the
    // finished widget to the loader.
    QMetaObject::invokeMethod(
        this, [this] { emit categoriesShown(); }, Qt::QueuedConnection);
    return w;
}

void SharedPatternScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange &&
        PatternListKeys::currentAppLanguage() != language_) {
        // A new language: the shared search ends and the categories load again.
        if (!PatternSearchState::keywordOf(PatternDataType::listCloudShare, 0).isEmpty())
            PatternSearchState::setKeyword(PatternDataType::listCloudShare, 0, QString());
        // build also records the new language, so a further event for the same language does not
        // load the categories again.
        build();
    }
    QWidget::changeEvent(event);
}

void SharedPatternScreen::showEvent(QShowEvent* event) {
    // Looked up on showing and not in the constructor, because the screen may be placed under its
    // home scope only later.
    watchHomeScope();
    QWidget::showEvent(event);
}

void SharedPatternScreen::watchHomeScope() {
    // Set once a scope is found, so showing the screen again does not connect a second time. While
    // none is found, each showing searches again.
    if (watching_) return;
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* scope = qobject_cast<pages::HomeIndexScope*>(p)) {
            watching_ = true;
            // The starting state is taken from the scope, so a first signal of inactivity is
            // recognised as leaving only if the page was active.
            wasActive_ = scope->active();
            connect(scope, &pages::HomeIndexScope::activeChanged, this, [this](bool active) {
                // Leaving the page ends the shared search, one frame later.
                if (wasActive_ && !active) {
                    QPointer<SharedPatternScreen> self(this);
                    QTimer::singleShot(0, this, [self] {
                        if (self) PatternSearchState::clear();
                    });
                }
                wasActive_ = active;
            });
            return;
        }
    }
}

}  // namespace qm::library

#include "moc_shared_pattern_screen.cpp"
