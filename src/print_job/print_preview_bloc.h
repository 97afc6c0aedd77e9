#pragma once
// The print preview's settings: direction, copies and collate, the page range of a label with
// serial numbers, the print range of a multi-item job, the page shown and the connected
// printer's stored settings. From them it builds the pages shown and the pages of one copy; the
// copies stay a count, so a state costs the same whatever the count, and every copy of a page is
// the same item, rendered once. The pages it has shown keep their drawings within a byte budget.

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
#include "print_job/shown_pages.h"
#include "ribbonjet/models/printer_device_model.h"
#include "ribbonjet/models/printer_setting_data.h"

namespace qm::print {

using ItemList = std::vector<std::shared_ptr<IpBaseItem>>;
// A list of pages the states share: never changed once made, so a state copies in a few words
// however many pages it names. Null reads as empty.
using SharedItems = std::shared_ptr<const ItemList>;

struct PrintPreviewState {
    enum class Kind { initial, normal };
    Kind kind = Kind::initial;
    PDirectionType directionType = PDirectionType::d0();
    int printCount = 1;
    // The pages shown, and the pages of one copy in their order (the print range, the serial
    // numbers' pages). Each is printed printCount times, as printByCollate orders them.
    SharedItems previewItems;
    SharedItems printPages;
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
    const ItemList& shownPages() const;
    int previewCount() const { return int(shownPages().size()); }
    const ItemList& pagesOfOneCopy() const;
    // Pages of one copy.
    int printCountPerSheet() const { return int(pagesOfOneCopy().size()); }
    // The pages the job prints, copies included, and the one it prints at 0 <= index < that.
    int finalPageCount() const;
    std::shared_ptr<IpBaseItem> finalPrintItem(int index) const;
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

// The bytes the pages the preview drew may hold together: some thirty labels of 100 x 150 mm at
// 8 dots a millimetre, three at 600 dpi.
inline constexpr qint64 kPreviewPagesBytes = 32 * 1024 * 1024;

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
    // The budget of the drawn pages kept for showing again.
    qint64 shownPagesBytes = kPreviewPagesBytes;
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
    const ItemList& items() const { return *items_; }
    bool isDynamicLabel() const;
    bool showPrintRange() const { return items_->size() > 1; }
    // The pages shown lately whose drawings are kept.
    const ShownPages& shownPages() const { return shown_; }

signals:
    void stateChanged(const qm::print::PrintPreviewState& state);

private:
    void dispatch(PrintPreviewEvent event);
    QCoro::Task<void> handlePrinterSettingChanged();
    // The pages shown and those of one copy, made again after a change of range or resolution.
    void rebuild();
    ItemList dynamicPages() const;
    void publish();

    SharedItems items_;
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
    SharedItems previewItems_;
    SharedItems printPages_;
    ShownPages shown_;
    std::optional<rj::models::PrinterSettingData> printerSettingData_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qm::print

Q_DECLARE_METATYPE(qm::print::PrintPreviewState)
