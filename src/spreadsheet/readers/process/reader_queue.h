#pragma once
// One budget for every reader process the program runs: the memory the machine has for them,
// and its processors. An import takes its reader's share before the reader starts and gives it
// back when the reader has ended; beyond the budget, imports wait their turn in the order they
// came. A reader alone always runs, so a file that opens alone opens among others, later if it
// must. UI thread.

#include <cstdint>
#include <deque>
#include <memory>

#include "foundation/async/pending.h"

namespace qm::sheets {

class ReaderQueue {
public:
    // One import's turn: admitted at once or later (`ready` completes), or withdrawn.
    struct Turn {
        std::int64_t memoryMb = 0;
        Pending<void> ready;
        bool admitted = false;
        bool left = false;
    };

    ReaderQueue(std::int64_t memoryMb, int most) : memoryMb_(memoryMb), most_(most) {}
    // The program's queue: the machine's memory for readers (readersMemoryMb) and its
    // processors.
    static ReaderQueue& shared();

    // A turn for a reader that may take `memoryMb`: admitted at once when there is room and no
    // one waits before it.
    std::shared_ptr<Turn> ask(std::int64_t memoryMb);
    // The reader has ended, or the import no longer waits (cancelled): its share is given back
    // and the next turns that now fit are admitted. Once per turn; later calls do nothing.
    void leave(const std::shared_ptr<Turn>& turn);

    // Another budget (tests; a machine whose memory changed): turns that now fit are admitted.
    void setBudget(std::int64_t memoryMb, int most);

    int running() const { return running_; }
    int waiting() const { return int(waiting_.size()); }
    std::int64_t memoryMb() const { return memoryMb_; }
    int most() const { return most_; }
    std::int64_t usedMb() const { return usedMb_; }

private:
    bool fits(const Turn& turn) const;
    void admitWhatFits();

    std::int64_t memoryMb_;
    int most_;
    std::int64_t usedMb_ = 0;
    int running_ = 0;
    std::deque<std::shared_ptr<Turn>> waiting_;
};

}  // namespace qm::sheets
