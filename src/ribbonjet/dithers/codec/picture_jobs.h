#pragma once
// Picture work (decoding, preparing, dithering, encoding) runs on a pool of its own with a few
// threads, so that pictures wait only behind other pictures: template reads, spreadsheets and
// the rest of the program's background work keep the shared pool.
//
// Work may carry a cancel, set when the template or view that asked for it goes away: work not
// yet started is dropped, and a decoding under way stops at its next check (every few rows).

#include <QThreadPool>
#include <atomic>
#include <memory>

#include "ribbonjet/dithers/dither_error.h"

namespace rj::dithers {

// Raised where picture work stops because its cancel was set.
class PictureWorkCancelled : public DitherError {
public:
    PictureWorkCancelled() : DitherError("the picture work was cancelled") {}
};

class PictureCancel {
public:
    PictureCancel() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return flag_->load(std::memory_order_relaxed); }
    // The same cancel (copies share one flag).
    bool operator==(const PictureCancel& other) const { return flag_ == other.flag_; }

    // While a scope lives, picture work queued from this thread carries the cancel; on a
    // worker, the work running there sees it. Scopes nest; the innermost counts.
    class Scope {
    public:
        explicit Scope(const PictureCancel& cancel);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const PictureCancel* previous_;
    };

    // The cancel of the innermost scope on this thread, or null.
    static const PictureCancel* current();

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// PictureWorkCancelled when the current cancel is set.
void throwIfPictureWorkCancelled();
// True when the current cancel is set (for code that cannot throw, such as a C callback).
bool pictureWorkCancelled();

// The picture pool: at most kPictureThreads threads. Owned by the application object, whose
// end waits for it, and found there by whoever must wait for all background work.
inline constexpr int kPictureThreads = 3;
QThreadPool& picturePool();

}  // namespace rj::dithers
