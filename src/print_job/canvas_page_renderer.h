#pragma once
// The program's label page renderer for print items: the painters' print variant with the
// pictures pasted at whole dots and the threshold applied.

#include "print_job/ip_base_item.h"

namespace qm::print {
LabelPageRenderer canvasPageRenderer();
}
