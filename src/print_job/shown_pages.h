#pragma once
// The drawn pages a preview keeps for showing again: those shown last, together within a budget
// of bytes. A page pushed out lets go of its drawing and is drawn again when shown again, so
// viewing a job of many rows holds a few pages, not one a row.

#include <QtGlobal>
#include <list>
#include <memory>

#include "print_job/ip_base_item.h"

namespace qm::print {

class ShownPages {
public:
    explicit ShownPages(qint64 budgetBytes) : budget_(budgetBytes) {}

    // `item` is shown now. The pages shown longest ago let go of their drawings while the pages
    // kept are over the budget; the page shown now always stays. A page still being drawn is let
    // go once drawn, at a later call.
    void shown(const std::shared_ptr<IpBaseItem>& item);

    // The pages kept, and what their drawings hold together (a byte a dot at each page's dots).
    int pages() const { return int(order_.size()); }
    qint64 bytes() const;
    qint64 budget() const { return budget_; }

private:
    qint64 budget_;
    // Shown longest ago first. The preview owns its pages: a page it dropped is not kept here.
    std::list<std::weak_ptr<IpBaseItem>> order_;
};

}  // namespace qm::print
