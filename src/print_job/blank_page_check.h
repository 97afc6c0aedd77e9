#pragma once
// A page goes out only carrying what its label shows: a page of no size is never sent, nor a
// page without a dot to print while the label's preview has some.

#include <QString>
#include <optional>

#include "print_job/ip_base_item.h"

namespace qm::print {

// Why the page must not be sent, for the log; none when it may go.
std::optional<QString> blankPageFault(const IpBaseItem& item,
                                      const rj::dithers::ImageAfterDither& page);

// What the user reads when a page was held back as blank; the job's count follows it.
QString blankPageText();

}  // namespace qm::print
