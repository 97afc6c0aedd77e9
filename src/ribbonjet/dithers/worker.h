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
#include <optional>
#include <type_traits>
#include <utility>

#include "ribbonjet/dithers/codec/picture_jobs.h"

namespace rj::dithers {

template <class F>
QCoro::Task<std::invoke_result_t<F>> runOnWorker(F work) {
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    const PictureCancel* queuedUnder = PictureCancel::current();
    std::optional<PictureCancel> cancel;
    if (queuedUnder) cancel = *queuedUnder;
    QFuture<Outcome> future =
        QtConcurrent::run(&picturePool(), [work = std::move(work), cancel]() mutable {
            Outcome o;
            try {
                std::optional<PictureCancel::Scope> scope;
                if (cancel) scope.emplace(*cancel);
                throwIfPictureWorkCancelled();
                o.value.emplace(work());
            } catch (...) {
                o.error = std::current_exception();
            }
            return o;
        });
    Outcome o = co_await future;
    if (o.error) std::rethrow_exception(o.error);
    co_return std::move(*o.value);
}

}  // namespace rj::dithers
