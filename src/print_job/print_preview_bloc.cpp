/*
 * Turns changes to the preview's settings into states that listeners receive. An event given to
 * add() waits in the Qt event loop; dispatch() then updates the private fields, calls rebuild()
 * when the page lists may change, and ends in publish(), which copies the fields into a new state.
 * A handler must follow that order, or the state would carry old pages. The state's own methods
 * work out copies, page order and paper size on request from the shared lists.
 */
#include "print_job/print_preview_bloc.h"

#include <QMetaObject>
#include <map>

#include "foundation/app_logger.h"
#include "print_job/print_task_list.h"

namespace qm::print {

namespace {

const ItemList& listOf(const SharedItems& items) {
    static const ItemList none;
    return items ? *items : none;
}

// The pointer test settles the usual case of one shared list at once. Otherwise the lists are
// compared item by item by pointer, so an item altered in place still counts as the same.
bool sameItems(const SharedItems& a, const SharedItems& b) {
    return a == b || listOf(a) == listOf(b);
}

}  // namespace

const ItemList& PrintPreviewState::shownPages() const {
    return listOf(previewItems);
}

const ItemList& PrintPreviewState::pagesOfOneCopy() const {
    return listOf(printPages);
}

std::shared_ptr<IpBaseItem> PrintPreviewState::currentPreviewItem() const {
    const ItemList& shown = shownPages();
    if (currentPreviewIndex < 0 || currentPreviewIndex >= int(shown.size())) return nullptr;
    return shown[std::size_t(currentPreviewIndex)];
}

// A count below one is taken as one copy: 3 pages with a count of 2 give 6, with a count of 0 they
// give 3.
int PrintPreviewState::finalPageCount() const {
    return printCountPerSheet() * std::max(1, printCount);
}

std::shared_ptr<IpBaseItem> PrintPreviewState::finalPrintItem(int index) const {
    if (index < 0 || index >= finalPageCount()) return nullptr;
    // An empty page list makes the final count zero, so the check above has already returned and
    // pageOfCopy gets at least one page and one copy.
    const int page =
        pageOfCopy(index, printCountPerSheet(), std::max(1, printCount), printByCollate);
    return pagesOfOneCopy()[std::size_t(page)];
}

QSizeF PrintPreviewState::paperSizeAfterRotate() const {
    const auto item = currentPreviewItem();
    if (!item) return {};
    const QSizeF size(item->geometry().width, item->geometry().height);
    return directionType.isFlipped() ? size.transposed() : size;
}

// Without a limit the answer is false. A 100 x 150 mm page turned on its side is 150 wide, so a
// limit of 104 is exceeded.
bool PrintPreviewState::isOverPrintWidth(std::optional<double> maxPaperWidthMm) const {
    return maxPaperWidthMm && paperSizeAfterRotate().width() > *maxPaperWidthMm;
}

// publish() drops a state that compares equal to the last one, so a new field must be compared
// here too or a change to it alone would not reach listeners.
bool PrintPreviewState::operator==(const PrintPreviewState& o) const {
    return kind == o.kind && directionType.value() == o.directionType.value() &&
           printCount == o.printCount && sameItems(previewItems, o.previewItems) &&
           sameItems(printPages, o.printPages) && currentPreviewIndex == o.currentPreviewIndex &&
           startPage == o.startPage && endPage == o.endPage && itemCount == o.itemCount &&
           printRangeStart == o.printRangeStart && printRangeEnd == o.printRangeEnd &&
           printByCollate == o.printByCollate && printerSettingData == o.printerSettingData &&
           isDynamicLabel == o.isDynamicLabel;
}

// The budget is read from deps_, not from the parameter already moved from; this relies on deps_
// being declared before shown_.
PrintPreviewBloc::PrintPreviewBloc(ItemList items, PrintPreviewDeps deps, QObject* parent)
    : QObject(parent),
      items_(std::make_shared<const ItemList>(std::move(items))),
      deps_(std::move(deps)),
      shown_(deps_.shownPagesBytes) {}

PrintPreviewBloc::~PrintPreviewBloc() {
    *alive_ = false;
}

bool PrintPreviewBloc::isDynamicLabel() const {
    // The size check also guards front() against an empty list.
    if (items_->size() != 1) return false;
    const auto* label = dynamic_cast<const IpLabelItem*>(items_->front().get());
    return label && label->isDynamic();
}

void PrintPreviewBloc::add(PrintPreviewEvent event) {
    // Queuing lets the current handler finish before the next event starts, even when a handler
    // itself calls add(). Qt discards calls still queued when this object is destroyed.
    QMetaObject::invokeMethod(
        this, [this, e = std::move(event)]() mutable { dispatch(std::move(e)); },
        Qt::QueuedConnection);
}

void PrintPreviewBloc::dispatch(PrintPreviewEvent event) {
    std::visit(
        [this](auto&& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, PrintPreviewInitialEvent>) {
                // The range starts out covering the whole job, so rebuild() can share items_ as
                // the pages of one copy.
                printRangeEnd_ = int(items_->size());
                rebuild();
                if (deps_.loadDirection) {
                    if (const auto d = deps_.loadDirection()) directionType_ = *d;
                }
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewDirectionChanged>) {
                // Only the picture turns; the printer applies the direction when printing.
                directionType_ = e.directionType;
                if (deps_.saveDirection) deps_.saveDirection(directionType_);
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewPrintCountChanged>) {
                // The copies are a count: the pages stay as they are.
                printCount_ = e.printCount;
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventConnectedPrinterChanged>) {
                if (e.dpi) {
                    // The items are changed in place, so the rebuild must follow: dynamicPages()
                    // compares each kept page's resolution with the label's new one.
                    for (const auto& item : *items_) item->setDpi(*e.dpi);
                    rebuild();
                }
                publish();
                add(PrintPreviewEventPrinterSettingChanged{});
            } else if constexpr (std::is_same_v<E, PrintPreviewEventUpdateStartEndPage>) {
                if (e.startPage) startPage_ = *e.startPage;
                if (e.endPage) endPage_ = *e.endPage;
                rebuild();
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventUpdatePrintRange>) {
                // At least 1, so that the clamps below have valid bounds for an empty job too.
                const int n = std::max(1, int(items_->size()));
                printRangeStart_ = std::clamp(e.start, 1, n);
                // Clamped against the start already corrected, so the range is never reversed:
                // with 5 items, 4 to 2 becomes 4 to 4, and 0 to 9 becomes 1 to 5.
                printRangeEnd_ = std::clamp(e.end, printRangeStart_, n);
                rebuild();
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventUpdatePrintByCollate>) {
                if (e.printByCollate == printByCollate_) return;
                printByCollate_ = e.printByCollate;
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventUpdateCurrentPreviewIndex>) {
                if (e.index < 0 || e.index >= int(listOf(previewItems_).size())) return;
                currentPreviewIndex_ = e.index;
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventPrinterSettingChanged>) {
                // The coroutine runs on after its task object is dropped, and publishes by itself
                // when the read ends.
                QCoro::Task<void> t = handlePrinterSettingChanged();
                Q_UNUSED(t);
            }
        },
        event);
}

ItemList PrintPreviewBloc::dynamicPages() const {
    // Pages already made at this resolution are kept, so each is rendered once.
    const auto& first = items_->front();
    // The unchecked cast holds only because rebuild() calls this after isDynamicLabel() has
    // confirmed a single label.
    auto* label = static_cast<IpLabelItem*>(first.get());
    std::map<int, std::shared_ptr<IpBaseItem>> made;
    for (const auto& p : listOf(previewItems_)) {
        if (p->dpi() == label->dpi() && p != first) made.emplace(p->pageOrZero(), p);
    }
    ItemList pages;
    // With a start page of 5 and an end page of 3 the count is -1, which would become a huge size
    // without the lower bound of 0.
    pages.reserve(std::size_t(std::max(0, endPage_ - startPage_ + 1)));
    for (int i = startPage_; i <= endPage_; ++i) {
        // Items number their pages from 0. Moving the range from 1-5 to 3-7 finds pages 2, 3 and 4
        // here and makes only 5 and 6.
        if (const auto found = made.find(i - 1); found != made.end()) {
            pages.push_back(found->second);
            continue;
        }
        auto page =
            std::make_shared<IpLabelItem>(label->drawList(), label->geometry(), label->renderer());
        page->copyWith(*label);
        page->setPage(i - 1);
        pages.push_back(std::move(page));
    }
    return pages;
}

void PrintPreviewBloc::rebuild() {
    if (isDynamicLabel()) {
        previewItems_ = std::make_shared<const ItemList>(dynamicPages());
        printPages_ = previewItems_;
    } else {
        previewItems_ = items_;
        const int n = int(items_->size());
        if (!showPrintRange() || (printRangeStart_ <= 1 && printRangeEnd_ >= n)) {
            printPages_ = items_;
        } else {
            // The range is 1-based and includes its end: 2 to 4 becomes offsets 1 up to but not
            // including 4, which is three items.
            printPages_ = std::make_shared<const ItemList>(items_->begin() + (printRangeStart_ - 1),
                                                           items_->begin() + printRangeEnd_);
        }
    }
    const int shown = int(previewItems_->size());
    // If 5 pages shrink to 3, index 4 becomes 2. No pages give 0, as clamp needs an upper bound
    // not below the lower.
    currentPreviewIndex_ = shown == 0 ? 0 : std::clamp(currentPreviewIndex_, 0, shown - 1);
}

QCoro::Task<void> PrintPreviewBloc::handlePrinterSettingChanged() {
    const std::weak_ptr<bool> alive = alive_;
    std::optional<rj::models::PrinterSettingData> setting;
    const auto printer = deps_.connectedPrinter ? deps_.connectedPrinter() : std::nullopt;
    if (printer && deps_.printerSetting) {
        try {
            auto reading = deps_.printerSetting(*printer);
            setting = co_await std::move(reading);
        } catch (const std::exception& e) {
            AppLogger::error(QStringLiteral("🖨️ printer settings not read"),
                             QString::fromUtf8(e.what()));
        }
    }
    // The bloc may be destroyed during the wait, so this check must come before any member is
    // touched.
    if (alive.expired()) co_return;
    // Without a printer, or after a failed read, this clears the previous printer's settings.
    printerSettingData_ = setting;
    publish();
}

void PrintPreviewBloc::publish() {
    PrintPreviewState s;
    s.kind = PrintPreviewState::Kind::normal;
    s.directionType = directionType_;
    s.printCount = printCount_;
    s.previewItems = previewItems_;
    s.printPages = printPages_;
    s.currentPreviewIndex = currentPreviewIndex_;
    s.startPage = startPage_;
    s.endPage = endPage_;
    s.itemCount = int(items_->size());
    s.printRangeStart = printRangeStart_;
    s.printRangeEnd = printRangeEnd_;
    s.printByCollate = printByCollate_;
    s.printerSettingData = printerSettingData_;
    s.isDynamicLabel = isDynamicLabel();
    if (s == state_) return;
    // Stored before it is sent, so a listener that calls state() already gets the new one.
    state_ = std::move(s);
    // The page about to be shown joins the drawn pages kept; the oldest past the budget go.
    shown_.shown(state_.currentPreviewItem());
    states_.add(state_);
    emit stateChanged(state_);
}

}  // namespace qm::print

#include "moc_print_preview_bloc.cpp"
