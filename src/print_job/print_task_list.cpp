/*
 * Maps a job's task indexes to pages and hands out their tasks, either from a ready vector or from
 * a map filled by the maker. The job reads a task, then releases it in ascending order, since a
 * release looks only at later tasks to decide whether the page is still needed.
 */
#include "print_job/print_task_list.h"

#include <algorithm>

namespace qm::print {

int pageOfCopy(int index, int pages, int copies, bool collate) {
    if (pages <= 0) return 0;
    // With 3 pages and 2 copies, index 4 is page 4 % 3 = 1 collated, else page 4 / 2 = 2.
    return collate ? index % pages : index / std::max(1, copies);
}

PrintTaskList::PrintTaskList(std::vector<PrintTaskModel> tasks) : made_(std::move(tasks)) {}

PrintTaskList::PrintTaskList(int pages, int copies, bool collate, Make make)
    : onDemand_(true),
      pages_(make ? std::max(0, pages) : 0),
      copies_(std::max(1, copies)),
      collate_(collate),
      make_(std::move(make)) {}

int PrintTaskList::size() const {
    return onDemand_ ? pages_ * copies_ : int(made_.size());
}

int PrintTaskList::pageOf(int index) const {
    if (!onDemand_) return index;
    return pageOfCopy(index, pages_, copies_, collate_);
}

const PrintTaskModel& PrintTaskList::at(int index) {
    if (!onDemand_) return made_[std::size_t(index)];
    const int page = pageOf(index);
    auto found = held_.find(page);
    if (found == held_.end()) found = held_.emplace(page, make_(page)).first;
    return found->second;
}

void PrintTaskList::release(int index, int window) {
    if (!onDemand_) {
        const auto& item = made_[std::size_t(index)].imagePrintPreviewModel;
        for (std::size_t i = std::size_t(index) + 1; i < made_.size(); ++i) {
            if (made_[i].imagePrintPreviewModel == item) return;
        }
        // Whoever else holds the item draws the page again when asked.
        item->forgetDrawings();
        return;
    }
    const int page = pageOf(index);
    const auto found = held_.find(page);
    if (found == held_.end()) return;
    // With 3 collated pages, 2 copies and index 0, a window of 3 reaches index 3 and keeps page 0;
    // a window of 2 drops it.
    const int last = std::min(size() - 1, index + std::max(1, window));
    for (int i = index + 1; i <= last; ++i) {
        if (pageOf(i) == page) return;
    }
    // A maker may hand out an item held elsewhere too: its drawings go all the same.
    if (found->second.imagePrintPreviewModel)
        found->second.imagePrintPreviewModel->forgetDrawings();
    held_.erase(found);
}

}  // namespace qm::print
