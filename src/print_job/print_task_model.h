#pragma once
// One print task: one final page of a job with the printer's settings and the direction.

#include <memory>

#include "foundation/p_direction_type.h"
#include "print_job/ip_base_item.h"
#include "ribbonjet/models/printer_setting.h"

namespace qm::print {

struct PrintTaskModel {
    rj::models::PrinterSetting printerSetting;
    PDirectionType directionType = PDirectionType::d0();
    std::shared_ptr<IpBaseItem> imagePrintPreviewModel;

    bool operator==(const PrintTaskModel& o) const {
        return printerSetting == o.printerSetting &&
               directionType.value() == o.directionType.value() &&
               imagePrintPreviewModel == o.imagePrintPreviewModel;
    }
};

}  // namespace qm::print
