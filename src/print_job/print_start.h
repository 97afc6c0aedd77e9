#pragma once
// What the preview's Print button builds: one print task per final page with the connected
// printer's stored settings, and the print record sent once the job has passed its check.

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "print_job/print_preview_bloc.h"
#include "print_job/print_task_list.h"

namespace qm::print {

// A task's settings from the printer's stored row (the fallbacks without one) and the page.
rj::models::PrinterSetting printerSettingFor(
    const std::optional<rj::models::PrinterSettingData>& row, const model::CanvasGeometry& page);

// The tasks of the final pages, in order; the row is looked up once per task.
QCoro::Task<std::vector<PrintTaskModel>> generatePrintTasks(
    PrintPreviewState state, std::optional<rj::models::PrinterDeviceModel> printer,
    std::function<QCoro::Task<rj::models::PrinterSettingData>(rj::models::PrinterDeviceModel)>
        printerSetting);

// The same tasks for the job runner, each made when the job reaches it: the printer's row is
// read once, and the list holds the pages of one copy, so the job keeps no task a page.
QCoro::Task<PrintTaskList> printTaskList(
    PrintPreviewState state, std::optional<rj::models::PrinterDeviceModel> printer,
    std::function<QCoro::Task<rj::models::PrinterSettingData>(rj::models::PrinterDeviceModel)>
        printerSetting);

struct PrintRecord {
    int canvasTypeId = 0;
    bool usb = false;
    int copies = 1;
    std::optional<QString> customerName;
    int pageNum = 0;
    double width = 0;
    double height = 0;
    int paperTypeCode = 0;
    std::optional<QString> printerName;
};

// The record of a job; none for an empty one.
std::optional<PrintRecord> printRecordFor(const std::vector<PrintTaskModel>& tasks,
                                          const PrintPreviewState& state,
                                          const std::optional<rj::models::PrinterDeviceModel>& p,
                                          bool usb);
std::optional<PrintRecord> printRecordFor(PrintTaskList& tasks, const PrintPreviewState& state,
                                          const std::optional<rj::models::PrinterDeviceModel>& p,
                                          bool usb);

}  // namespace qm::print
