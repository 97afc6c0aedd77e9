/*
 * Turns the preview's state into print tasks and into the record that describes the job. Both task
 * builders look up the printer's stored row, when there is a printer and a lookup to ask, and
 * merge it with each page's geometry in one shared function. One builder makes every task up
 * front; the other reads the row once and hands the list a maker that builds a page's task on
 * demand. The record is drawn from the first task and the state's counts.
 */
#include "print_job/print_start.h"

namespace qm::print {

rj::models::PrinterSetting printerSettingFor(
    const std::optional<rj::models::PrinterSettingData>& row, const model::CanvasGeometry& page) {
    rj::models::PrinterSetting s;
    s.speed = row ? row->speed : 4.0;
    s.density = row ? row->density : 8;
    s.paperType = row ? row->paperType : rj::models::PaperType::gap;
    // The size comes from the page even when a row is stored.
    s.paperWidth = page.width;
    s.paperHeight = page.height;
    s.xOffset = 0;
    s.yOffset = 0;
    // The row's offsets go out as the reference point, while the plain offsets stay 0.
    s.xReference = row ? row->offsetX : 0;
    s.yReference = row ? row->offsetY : 0;
    s.feedLengthBeforePrintTattoo = 0;
    s.autoDottedType = row ? row->autoDottedType : rj::models::AutoDottedType::off;
    return s;
}

QCoro::Task<std::vector<PrintTaskModel>> generatePrintTasks(
    PrintPreviewState state, std::optional<rj::models::PrinterDeviceModel> printer,
    std::function<QCoro::Task<rj::models::PrinterSettingData>(rj::models::PrinterDeviceModel)>
        printerSetting) {
    std::vector<PrintTaskModel> tasks;
    const int count = state.finalPageCount();
    tasks.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<IpBaseItem> item = state.finalPrintItem(i);
        // Starts empty for each page, so without a printer or a lookup every task gets the
        // fallbacks, such as speed 4.0 and density 8.
        std::optional<rj::models::PrinterSettingData> row;
        if (printer && printerSetting) {
            auto reading = printerSetting(*printer);
            row = co_await std::move(reading);
        }
        tasks.push_back({printerSettingFor(row, item->geometry()), state.directionType, item});
    }
    co_return tasks;
}

// The parameters are taken by value because the coroutine may be suspended at the lookup after the
// caller's own objects are gone.
QCoro::Task<PrintTaskList> printTaskList(
    PrintPreviewState state, std::optional<rj::models::PrinterDeviceModel> printer,
    std::function<QCoro::Task<rj::models::PrinterSettingData>(rj::models::PrinterDeviceModel)>
        printerSetting) {
    const int copies = std::max(1, state.printCount);
    const int pages = state.printCountPerSheet();
    if (pages <= 0) co_return PrintTaskList();
    std::optional<rj::models::PrinterSettingData> row;
    if (printer && printerSetting) {
        auto reading = printerSetting(*printer);
        row = co_await std::move(reading);
    }
    // The pages of one copy, shared with the preview's state.
    const SharedItems items = state.printPages;
    const PDirectionType direction = state.directionType;
    // The maker captures by value since it outlives this coroutine. It gets a page of one copy,
    // not a task index: 3 pages printed twice make 6 tasks, but it only sees pages 0 to 2.
    co_return PrintTaskList(pages, copies, state.printByCollate,
                            [items, row, direction](int page) -> PrintTaskModel {
                                const auto& item = (*items)[std::size_t(page)];
                                return {printerSettingFor(row, item->geometry()), direction, item};
                            });
}

std::optional<PrintRecord> printRecordFor(PrintTaskList& tasks, const PrintPreviewState& state,
                                          const std::optional<rj::models::PrinterDeviceModel>& p,
                                          bool usb) {
    if (tasks.empty()) return std::nullopt;
    // Reading task 0 makes its page if it is not held yet, and it stays held until released. One
    // task is enough, as the other overload reads only the front.
    return printRecordFor(std::vector<PrintTaskModel>{tasks.at(0)}, state, p, usb);
}

std::optional<PrintRecord> printRecordFor(const std::vector<PrintTaskModel>& tasks,
                                          const PrintPreviewState& state,
                                          const std::optional<rj::models::PrinterDeviceModel>& p,
                                          bool usb) {
    if (tasks.empty()) return std::nullopt;
    const PrintTaskModel& first = tasks.front();
    const model::CanvasGeometry& g = first.imagePrintPreviewModel->geometry();
    PrintRecord r;
    r.canvasTypeId = static_cast<int>(g.shapeType);
    r.usb = usb;
    r.copies = state.printCount;
    if (p) {
        r.customerName = p->printerInfoTemplate().fields().customerName;
        r.printerName = p->deviceName();
    }
    // Pages of one copy: 3 pages printed twice are recorded as 3 here and 2 in copies.
    r.pageNum = state.printCountPerSheet();
    r.width = g.width;
    r.height = g.height;
    r.paperTypeCode = rj::models::paperTypeCode(first.printerSetting.paperType);
    return r;
}

}  // namespace qm::print
