#pragma once
// The print preview's settings: direction, copies and collate, the page range of a label with
// serial numbers, the print range of a multi-item job, the page shown and the connected
// printer's stored settings. From them it builds the pages shown and the final pages to print,
// copies included; every copy of a page is the same item, so a page is rendered once.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "foundation/async/stream.h"
#include "foundation/p_direction_type.h"
#include "print_job/ip_base_item.h"
#include "ribbonjet/models/printer_device_model.h"
#include "ribbonjet/models/printer_setting_data.h"

namespace qm::print {

using ItemList = std::vector<std::shared_ptr<IpBaseItem>>;

struct PrintPreviewState {
    enum class Kind { initial, normal };
    Kind kind = Kind::initial;
    PDirectionType directionType = PDirectionType::d0();
    int printCount = 1;
    ItemList previewItems;
    ItemList finalPrintItems;
    int currentPreviewIndex = 0;
    int startPage = 1;
    int endPage = 1;
    int itemCount = 1;
    int printRangeStart = 1;
    int printRangeEnd = 1;
    bool printByCollate = true;
    std::optional<rj::models::PrinterSettingData> printerSettingData;
    bool isDynamicLabel = false;

    // Null when there is no page to show (start page after end page).
    std::shared_ptr<IpBaseItem> currentPreviewItem() const;
    // Pages of one copy.
    int printCountPerSheet() const;
    bool showPrintByCollate() const { return printCountPerSheet() > 1 && printCount > 1; }
    // The shown page's size in millimetres, turned with the direction.
    QSizeF paperSizeAfterRotate() const;
    // Wider than the printer's maximum paper width (none without a printer).
    bool isOverPrintWidth(std::optional<double> maxPaperWidthMm) const;

    bool operator==(const PrintPreviewState& o) const;
};

struct PrintPreviewInitialEvent {};
struct PrintPreviewDirectionChanged {
    PDirectionType directionType;
};
struct PrintPreviewPrintCountChanged {
    int printCount = 1;
};
struct PrintPreviewEventConnectedPrinterChanged {
    std::optional<int> dpi;
};
struct PrintPreviewEventUpdateStartEndPage {
    std::optional<int> startPage;
    std::optional<int> endPage;
};
struct PrintPreviewEventUpdatePrintRange {
    int start = 1;
    int end = 1;
};
struct PrintPreviewEventUpdatePrintByCollate {
    bool printByCollate = true;
};
struct PrintPreviewEventUpdateCurrentPreviewIndex {
    int index = 0;
};
struct PrintPreviewEventPrinterSettingChanged {};

using PrintPreviewEvent =
    std::variant<PrintPreviewInitialEvent, PrintPreviewDirectionChanged,
                 PrintPreviewPrintCountChanged, PrintPreviewEventConnectedPrinterChanged,
                 PrintPreviewEventUpdateStartEndPage, PrintPreviewEventUpdatePrintRange,
                 PrintPreviewEventUpdatePrintByCollate, PrintPreviewEventUpdateCurrentPreviewIndex,
                 PrintPreviewEventPrinterSettingChanged>;

// What the preview reads and writes outside itself.
struct PrintPreviewDeps {
    // The connected printer as the printer holder knows it.
    std::function<std::optional<rj::models::PrinterDeviceModel>()> connectedPrinter;
    // The printer's stored settings, created from its model's defaults when it has none.
    std::function<QCoro::Task<rj::models::PrinterSettingData>(rj::models::PrinterDeviceModel)>
        printerSetting;
    // The direction kept from the last preview, and keeping a new one.
    std::function<std::optional<PDirectionType>()> loadDirection;
    std::function<void(const PDirectionType&)> saveDirection;
};

class PrintPreviewBloc : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultEndPage = 5;

    PrintPreviewBloc(ItemList items, PrintPreviewDeps deps, QObject* parent = nullptr);
    ~PrintPreviewBloc() override;

    // Handled from the event loop, in the order added.
    void add(PrintPreviewEvent event);
    const PrintPreviewState& state() const { return state_; }
    Stream<PrintPreviewState> stream() const { return states_.stream(); }
    const ItemList& items() const { return items_; }
    bool isDynamicLabel() const;
    bool showPrintRange() const { return items_.size() > 1; }

signals:
    void stateChanged(const qm::print::PrintPreviewState& state);

private:
    void dispatch(PrintPreviewEvent event);
    QCoro::Task<void> handlePrinterSettingChanged();
    void rebuild();
    ItemList dynamicPages();
    void publish();

    ItemList items_;
    PrintPreviewDeps deps_;
    PrintPreviewState state_;
    StreamController<PrintPreviewState> states_{StreamKind::broadcast};

    PDirectionType directionType_ = PDirectionType::d0();
    int printCount_ = 1;
    int currentPreviewIndex_ = 0;
    int startPage_ = 1;
    int endPage_ = kDefaultEndPage;
    int printRangeStart_ = 1;
    int printRangeEnd_ = 1;
    bool printByCollate_ = true;
    ItemList previewItems_;
    ItemList finalPrintItems_;
    std::optional<rj::models::PrinterSettingData> printerSettingData_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::print

Q_DECLARE_METATYPE(qm::print::PrintPreviewState)
