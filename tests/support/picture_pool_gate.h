#pragma once
// Holds every thread of the picture pool at a gate until released, so that a test sees what
// the window's thread does while a picture's decoding waits there.

#include <QSemaphore>

#include "ribbonjet/dithers/codec/picture_jobs.h"

namespace qm::test {

class PicturePoolGate {
public:
    PicturePoolGate() : threads_(rj::dithers::picturePool().maxThreadCount()) {
        for (int i = 0; i < threads_; ++i) {
            rj::dithers::picturePool().start([this] {
                held_.release();
                open_.acquire();
            });
        }
        // Bounded: a pool that never frees its threads fails the test, never hangs it.
        holding_ = held_.tryAcquire(threads_, 30000);
    }
    bool holding() const { return holding_; }
    ~PicturePoolGate() { release(); }
    PicturePoolGate(const PicturePoolGate&) = delete;
    PicturePoolGate& operator=(const PicturePoolGate&) = delete;

    void release() {
        if (released_) return;
        released_ = true;
        open_.release(threads_);
    }

private:
    int threads_;
    QSemaphore held_;
    QSemaphore open_;
    bool released_ = false;
    bool holding_ = false;
};

}  // namespace qm::test
