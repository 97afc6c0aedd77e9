/*
 * Offers pictures to pick, sorted by type into side tabs. An outer loader fetches the types and
 * categories builds the tabs; each tab has a loader of its own that fetches the items of its type
 * into a grid of tiles. Pressing a tile runs onPick_, waits for it and then closes the surrounding
 * window. Data and the remembered tab go through the functions in Sources, which program()
 * connects to the services, the settings and the file cache.
 */
#include "editor/panels/material_attach_widget.h"

#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/http/network_exception.h"
#include "core/http/network_file_cache.h"
#include "core/settings/app_setting_storage_service.h"
#include "services/content_services.h"
#include "widgets/helpers/small_views.h"
#include "widgets/loaders/refreshable_future_builder.h"
#include "widgets/navigation/side_tab_view.h"

namespace qm::panels {

using services::KELMaterialTypeItem;

MaterialAttachWidget::Sources MaterialAttachWidget::Sources::program() {
    Sources s;
    s.types = [](model::EditType kind) -> QCoro::Task<Types> {
        // Awaited here rather than returning the inner task: the service is a local of this
        // coroutine and has to live until the answer is there.
        services::EditService svc;
        co_return co_await svc.getTypeList(kind);
    };
    s.items = [](model::EditType kind, std::int64_t typeId) -> QCoro::Task<Items> {
        services::EditService svc;
        co_return co_await svc.getList(kind, typeId);
    };
    s.lastTypeId = [](model::EditType kind) {
        return core::AppSettingStorageService::getMaterialOrBorderLastTypeId(kind);
    };
    s.setLastTypeId = [](model::EditType kind, const QString& id) {
        core::AppSettingStorageService::setMaterialOrBorderLastTypeId(kind, id);
    };
    // Takes the address by value, so the closure keeps nothing between calls.
    s.pictureFile = [](QString url) { return core::CustomCacheManager::getFile(url); };
    return s;
}

// Finds the tab to open. Ids are compared as text, the form in which they are stored: with types
// 4, 7 and 9, "7" gives 1. Nothing stored, or an id no longer in the list, gives 0, and so does an
// empty list.
int MaterialAttachWidget::initialIndex(const std::vector<KELMaterialTypeItem>& types,
                                       const std::optional<QString>& stored) {
    if (!stored) return 0;
    for (int i = 0; i < int(types.size()); ++i)
        if (QString::number(types[i].id) == *stored) return i;
    return 0;
}

namespace {

// A failed answer is a failed load; the loader shows its error view with a retry.
// A failed request shows what the user can read: the network failure's details (else its
// message), not its text form with the code.
template <class T>
QCoro::Task<T> checked(QCoro::Task<T> t) {
    // Declared outside the try block so the answer outlives it; optional, so that T needs no
    // default constructor.
    std::optional<T> r;
    try {
        r = co_await std::move(t);
    } catch (const core::NetworkException& e) {
        // Only network failures are reworded; other exceptions pass through unchanged.
        throw std::runtime_error(e.details().value_or(e.message()).toStdString());
    }
    if (!r->success)
        throw std::runtime_error(r->msg.value_or(QStringLiteral("Unknown error")).toStdString());
    co_return std::move(*r);
}

}  // namespace

MaterialAttachWidget::MaterialAttachWidget(
    model::EditType kind, int maxHeight, int width,
    std::function<QCoro::Task<void>(model::KELMaterialItem)> onPick, Sources sources,
    QWidget* parent)
    : QWidget(parent), kind_(kind), sources_(std::move(sources)), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("materialAttachWidget"));
    // The width is fixed, but the height is only capped, so the widget may be lower than
    // maxHeight.
    setFixedWidth(width);
    setMaximumHeight(maxHeight);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    using Loader = widgets::RefreshableFutureBuilder<Types>;
    Loader::Config c;
    // A fresh request on every call, which a retry needs. The loader is a child of this widget, so
    // it does not outlive the captured pointer.
    c.fetch = [this] { return checked(sources_.types(kind_)); };
    c.builder = [this](const Types& t) {
        // An answer without data counts as an empty list and gives no tabs.
        return categories(t.data.value_or(std::vector<KELMaterialTypeItem>{}));
    };
    col->addWidget(new Loader(std::move(c), this));
}

// Null until the types have been loaded and categories has built the tabs.
widgets::SideTabView* MaterialAttachWidget::tabs() const {
    return findChild<widgets::SideTabView*>();
}

QWidget* MaterialAttachWidget::categories(const std::vector<KELMaterialTypeItem>& types) {
    widgets::SideTabViewConfig c;
    const int initial =
        initialIndex(types, sources_.lastTypeId ? sources_.lastTypeId(kind_) : std::nullopt);
    for (const auto& t : types) {
        c.titles << t.typeName;
        using Loader = widgets::RefreshableFutureBuilder<Items>;
        Loader::Config lc;
        // Copied, because t refers into a list that may be gone when the tab fetches its items.
        const std::int64_t typeId = t.id;
        lc.fetch = [this, typeId] { return checked(sources_.items(kind_, typeId)); };
        lc.builder = [this](const Items& items) -> QWidget* {
            auto* scroll = new QScrollArea();
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* grid = new QWidget();
            auto* g = new QGridLayout(grid);
            const auto list = items.data.value_or(std::vector<model::KELMaterialItem>{});
            for (int i = 0; i < int(list.size()); ++i) {
                // Picking can outlast the widget, so the tile gets a guarded pointer instead of
                // this.
                QPointer<MaterialAttachWidget> self(this);
                const model::KELMaterialItem m = list[i];
                auto pick = [self, m] {
                    if (!self || !self->onPick_) return;
                    // Captures nothing and takes its values as parameters, which are copied into
                    // the coroutine and so last across the wait; captures would be lost with the
                    // closure.
                    auto run = [](QPointer<MaterialAttachWidget> w,
                                  model::KELMaterialItem m) -> QCoro::Task<void> {
                        co_await w->onPick_(m);
                        // The picker closes once the add has finished.
                        if (w && w->window() != w.data()) w->window()->close();
                    };
                    auto t = run(self, m);
                    Q_UNUSED(t);
                };
                // The tile shows its picture through the cache once the file is there.
                auto* tile = new widgets::MaterialPreviewWidget(m.imagePath, pick,
                                                                sources_.pictureFile, grid);
                tile->setObjectName(QStringLiteral("materialTile"));
                tile->setToolTip(m.name);
                tile->setFixedSize(72, 72);
                // Eight tiles to a row: item 10 goes to row 1, column 2.
                g->addWidget(tile, i / 8, i % 8);
            }
            // The first row after the tiles takes the spare height: 10 items fill rows 0 and 1,
            // and row 2 stretches, which keeps the tiles at the top.
            g->setRowStretch(g->rowCount(), 1);
            scroll->setWidget(grid);
            return scroll;
        };
        c.tabPages.push_back(new Loader(std::move(lc)));
    }
    c.initialIndex = initial;
    // Keeps its own copy of the types, since it is called long after this method returns. The last
    // index is behind a shared pointer, so copies of the callback agree on it. It starts at the
    // initial tab, which is therefore not stored again on opening.
    c.onTabChanged = [this, types, last = std::make_shared<int>(initial)](int i) {
        // Selecting the tab already selected stores nothing.
        if (i == *last || i < 0 || i >= int(types.size())) return;
        *last = i;
        // Stored as text under this kind, the form initialIndex compares with.
        if (sources_.setLastTypeId) sources_.setLastTypeId(kind_, QString::number(types[i].id));
    };
    return new widgets::SideTabView(std::move(c));
}

}  // namespace qm::panels

#include "moc_material_attach_widget.cpp"
