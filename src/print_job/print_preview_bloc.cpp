#include "print_job/print_preview_bloc.h"

#include <QMetaObject>

#include "foundation/app_logger.h"

namespace qm::print {

std::shared_ptr<IpBaseItem> PrintPreviewState::currentPreviewItem() const {
    if (currentPreviewIndex < 0 || currentPreviewIndex >= int(previewItems.size())) return nullptr;
    return previewItems[std::size_t(currentPreviewIndex)];
}

int PrintPreviewState::printCountPerSheet() const {
    return printCount > 0 ? int(finalPrintItems.size()) / printCount : 0;
}

QSizeF PrintPreviewState::paperSizeAfterRotate() const {
    const auto item = currentPreviewItem();
    if (!item) return {};
    const QSizeF size(item->geometry().width, item->geometry().height);
    return directionType.isFlipped() ? size.transposed() : size;
}

bool PrintPreviewState::isOverPrintWidth(std::optional<double> maxPaperWidthMm) const {
    return maxPaperWidthMm && paperSizeAfterRotate().width() > *maxPaperWidthMm;
}

bool PrintPreviewState::operator==(const PrintPreviewState& o) const {
    return kind == o.kind && directionType.value() == o.directionType.value() &&
           printCount == o.printCount && previewItems == o.previewItems &&
           finalPrintItems == o.finalPrintItems && currentPreviewIndex == o.currentPreviewIndex &&
           startPage == o.startPage && endPage == o.endPage && itemCount == o.itemCount &&
           printRangeStart == o.printRangeStart && printRangeEnd == o.printRangeEnd &&
           printByCollate == o.printByCollate && printerSettingData == o.printerSettingData &&
           isDynamicLabel == o.isDynamicLabel;
}

PrintPreviewBloc::PrintPreviewBloc(ItemList items, PrintPreviewDeps deps, QObject* parent)
    : QObject(parent), items_(std::move(items)), deps_(std::move(deps)) {}

PrintPreviewBloc::~PrintPreviewBloc() {
    *alive_ = false;
}

bool PrintPreviewBloc::isDynamicLabel() const {
    if (items_.size() != 1) return false;
    const auto* label = dynamic_cast<const IpLabelItem*>(items_.front().get());
    return label && label->isDynamic();
}

void PrintPreviewBloc::add(PrintPreviewEvent event) {
    QMetaObject::invokeMethod(
        this, [this, e = std::move(event)]() mutable { dispatch(std::move(e)); },
        Qt::QueuedConnection);
}

void PrintPreviewBloc::dispatch(PrintPreviewEvent event) {
    std::visit(
        [this](auto&& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, PrintPreviewInitialEvent>) {
                printRangeEnd_ = int(items_.size());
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
                printCount_ = e.printCount;
                rebuild();
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventConnectedPrinterChanged>) {
                if (e.dpi) {
                    for (const auto& item : items_) item->setDpi(*e.dpi);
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
                const int n = std::max(1, int(items_.size()));
                printRangeStart_ = std::clamp(e.start, 1, n);
                printRangeEnd_ = std::clamp(e.end, printRangeStart_, n);
                rebuild();
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventUpdatePrintByCollate>) {
                if (e.printByCollate == printByCollate_) return;
                printByCollate_ = e.printByCollate;
                rebuild();
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventUpdateCurrentPreviewIndex>) {
                if (e.index < 0 || e.index >= int(previewItems_.size())) return;
                currentPreviewIndex_ = e.index;
                publish();
            } else if constexpr (std::is_same_v<E, PrintPreviewEventPrinterSettingChanged>) {
                QCoro::Task<void> t = handlePrinterSettingChanged();
                Q_UNUSED(t);
            }
        },
        event);
}

ItemList PrintPreviewBloc::dynamicPages() {
    // Pages already made at this resolution are kept, so each is rendered once.
    auto* first = static_cast<IpLabelItem*>(items_.front().get());
    ItemList pages;
    for (int i = startPage_; i <= endPage_; ++i) {
        std::shared_ptr<IpBaseItem> found;
        for (const auto& p : previewItems_) {
            if (p->pageOrZero() == i - 1 && p->dpi() == first->dpi() && p != items_.front()) {
                found = p;
                break;
            }
        }
        if (!found) {
            auto page = std::make_shared<IpLabelItem>(first->drawList(), first->geometry(),
                                                      first->renderer());
            page->copyWith(*first);
            page->setPage(i - 1);
            found = page;
        }
        pages.push_back(found);
    }
    return pages;
}

void PrintPreviewBloc::rebuild() {
    ItemList base;
    if (isDynamicLabel()) {
        previewItems_ = dynamicPages();
        base = previewItems_;
    } else {
        previewItems_ = items_;
        if (showPrintRange()) {
            base.assign(items_.begin() + (printRangeStart_ - 1), items_.begin() + printRangeEnd_);
        } else {
            base = items_;
        }
    }
    currentPreviewIndex_ = previewItems_.empty()
                               ? 0
                               : std::clamp(currentPreviewIndex_, 0, int(previewItems_.size()) - 1);
    if (printCount_ < 2) {
        finalPrintItems_ = base;
        return;
    }
    finalPrintItems_.clear();
    finalPrintItems_.reserve(base.size() * std::size_t(printCount_));
    if (printByCollate_) {
        for (int c = 0; c < printCount_; ++c) {
            finalPrintItems_.insert(finalPrintItems_.end(), base.begin(), base.end());
        }
    } else {
        for (const auto& item : base) {
            for (int c = 0; c < printCount_; ++c) finalPrintItems_.push_back(item);
        }
    }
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
    if (alive.expired()) co_return;
    printerSettingData_ = setting;
    publish();
}

void PrintPreviewBloc::publish() {
    PrintPreviewState s;
    s.kind = PrintPreviewState::Kind::normal;
    s.directionType = directionType_;
    s.printCount = printCount_;
    s.previewItems = previewItems_;
    s.finalPrintItems = finalPrintItems_;
    s.currentPreviewIndex = currentPreviewIndex_;
    s.startPage = startPage_;
    s.endPage = endPage_;
    s.itemCount = int(items_.size());
    s.printRangeStart = printRangeStart_;
    s.printRangeEnd = printRangeEnd_;
    s.printByCollate = printByCollate_;
    s.printerSettingData = printerSettingData_;
    s.isDynamicLabel = isDynamicLabel();
    if (s == state_) return;
    state_ = std::move(s);
    states_.add(state_);
    emit stateChanged(state_);
}

}  // namespace qm::print

#include "moc_print_preview_bloc.cpp"
