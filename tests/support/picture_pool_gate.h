#pragma once
// Holds every thread of the picture pool at a gate until released, so that a test sees what
// the window's thread does while a picture's decoding waits there.

#include <QSemaphore>
#include <memory>

#include "ribbonjet/dithers/codec/picture_jobs.h"

namespace qm::test {

class PicturePoolGate {
public:
    PicturePoolGate()
        : state_(std::make_shared<State>()), threads_(rj::dithers::picturePool().maxThreadCount()) {
        for (int i = 0; i < threads_; ++i) {
            // The state outlives the gate: a job that starts late still finds it, already open.
            rj::dithers::picturePool().start([state = state_] {
                state->held.release();
                state->open.acquire();
            });
        }
        // Bounded: a pool that never frees its threads fails the test, never hangs it.
        holding_ = state_->held.tryAcquire(threads_, 30000);
    }
    ~PicturePoolGate() { release(); }
    PicturePoolGate(const PicturePoolGate&) = delete;
    PicturePoolGate& operator=(const PicturePoolGate&) = delete;

    bool holding() const { return holding_; }
    void release() {
        if (released_) return;
        released_ = true;
        state_->open.release(threads_);
    }

private:
    struct State {
        QSemaphore held;
        QSemaphore open;
    };
    std::shared_ptr<State> state_;
    int threads_;
    bool released_ = false;
    bool holding_ = false;
};

}  // namespace qm::test
