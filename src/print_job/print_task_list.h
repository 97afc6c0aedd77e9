#pragma once
// A job's tasks in order. Made beforehand, the list holds every task; made on demand, it holds
// only the pages the job is working on: a page's task is made from its index when the job
// reaches it and let go once sent, so a job of many rows keeps no item a row.

#include <functional>
#include <map>
#include <vector>

#include "print_job/print_task_model.h"

namespace qm::print {

// The page the job's task `index` prints when `pages` pages go out `copies` times: one whole set
// after another when collated, else each page's copies together.
int pageOfCopy(int index, int pages, int copies, bool collate);

class PrintTaskList {
public:
    using Make = std::function<PrintTaskModel(int page)>;

    PrintTaskList() = default;
    // Every task made beforehand; the copies of a page share its item.
    PrintTaskList(std::vector<PrintTaskModel> tasks);  // NOLINT: a list of tasks is a job
    // `pages` pages printed `copies` times: one whole set after another when collated, else
    // each page's copies together. `make` makes a page's task, its item not yet drawn.
    PrintTaskList(int pages, int copies, bool collate, Make make);

    int size() const;
    bool empty() const { return size() == 0; }
    // The page a task prints: its index among the tasks made beforehand.
    int pageOf(int index) const;
    // The task at 0 <= index < size(); a page made on demand is made now unless held. The
    // reference holds until the task is released.
    const PrintTaskModel& at(int index);
    // The job is done with the task at `index`. After a page's last copy its drawings are let
    // go; a page made on demand is let go whole, unless one of the next `window` tasks prints
    // it again (copies near at hand are drawn once).
    void release(int index, int window);
    // The pages made on demand and held now.
    int heldPages() const { return int(held_.size()); }

private:
    std::vector<PrintTaskModel> made_;
    bool onDemand_ = false;
    int pages_ = 0;
    int copies_ = 1;
    bool collate_ = true;
    Make make_;
    std::map<int, PrintTaskModel> held_;
};

}  // namespace qm::print
