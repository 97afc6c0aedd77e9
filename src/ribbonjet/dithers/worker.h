#pragma once
// Runs one piece of heavy picture work as a one-shot job on the picture pool and awaits it. A
// failure inside the job is carried back and rethrown to the awaiting caller unchanged. The
// cancel in effect where the job is queued goes with it: a job cancelled before it starts
// fails with PictureWorkCancelled, and the decodings inside it check it as they go.
// Callers build the task before awaiting it (see foundation/async/await_built.h).

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/async/thread_handover.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"

namespace rj::dithers {

// Runs work on the pool and awaits it: its value, or its failure rethrown. The job and its
// outcome are handed over as Qt hands them (see foundation/async/thread_handover.h).
template <class F>
QCoro::Task<std::invoke_result_t<F>> runOnPool(QThreadPool* pool, F work) {
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> future =
        QtConcurrent::run(pool, [first = qm::PoolJobMark(), work = std::move(work), outcome,
                                 last = qm::PoolJobMark()]() mutable {
            try {
                outcome->value.emplace(work());
            } catch (...) {
                outcome->error = std::current_exception();
            }
            qm::handOver(outcome.get());
        });
    co_await future;
    qm::takeOver(outcome.get());
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

template <class F>
QCoro::Task<std::invoke_result_t<F>> runOnWorker(F work) {
    const PictureCancel* queuedUnder = PictureCancel::current();
    std::optional<PictureCancel> cancel;
    if (queuedUnder) cancel = *queuedUnder;
    return runOnPool(&picturePool(), [work = std::move(work), cancel]() mutable {
        std::optional<PictureCancel::Scope> scope;
        if (cancel) scope.emplace(*cancel);
        throwIfPictureWorkCancelled();
        return work();
    });
}

}  // namespace rj::dithers
