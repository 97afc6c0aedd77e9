/*
 * Admits readers strictly in the order they asked, within a memory budget and a count of
 * processes. Each ask must be matched by a leave, since that is what returns a share and lets the
 * next turns in.
 */
#include "spreadsheet/readers/process/reader_queue.h"

#include <QThread>
#include <algorithm>
#include <vector>

#include "spreadsheet/readers/process/sheet_import.h"

namespace qm::sheets {

ReaderQueue& ReaderQueue::shared() {
    static ReaderQueue queue(readersMemoryMb(), std::max(1, QThread::idealThreadCount()));
    return queue;
}

// With a budget of 3,000 MB and readers of 1,536, the second waits, as 3,072 is too much; alone,
// even one of 4,000 runs.
bool ReaderQueue::fits(const Turn& turn) const {
    if (running_ == 0) return true;
    return running_ < most_ && usedMb_ + turn.memoryMb <= memoryMb_;
}

std::shared_ptr<ReaderQueue::Turn> ReaderQueue::ask(std::int64_t memoryMb) {
    auto turn = std::make_shared<Turn>();
    turn->memoryMb = memoryMb;
    waiting_.push_back(turn);
    admitWhatFits();
    return turn;
}

void ReaderQueue::admitWhatFits() {
    // In order: a large reader at the head is not overtaken by smaller ones behind it.
    std::vector<std::shared_ptr<Turn>> admitted;
    while (!waiting_.empty() && fits(*waiting_.front())) {
        auto turn = waiting_.front();
        waiting_.pop_front();
        turn->admitted = true;
        usedMb_ += turn->memoryMb;
        ++running_;
        admitted.push_back(std::move(turn));
    }
    // Resumed last: a waiter may ask or leave again from inside.
    for (auto& turn : admitted) turn->ready.complete();
}

// A smaller budget stops no running reader; it only holds back new ones until enough have left.
void ReaderQueue::setBudget(std::int64_t memoryMb, int most) {
    memoryMb_ = memoryMb;
    most_ = most;
    admitWhatFits();
}

void ReaderQueue::leave(const std::shared_ptr<Turn>& turn) {
    if (!turn || turn->left) return;
    turn->left = true;
    if (turn->admitted) {
        usedMb_ -= turn->memoryMb;
        --running_;
    } else {
        // A waiting turn was never counted as used, so it only leaves the line, which may unblock
        // those behind it.
        std::erase(waiting_, turn);
    }
    admitWhatFits();
}

}  // namespace qm::sheets
