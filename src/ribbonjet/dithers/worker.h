#pragma once
// Runs one piece of heavy work as a one-shot background job and awaits it. A failure inside
// the job is carried back and rethrown to the awaiting caller unchanged.
// Callers build the task before awaiting it (see foundation/async/await_built.h).

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace rj::dithers {

template <class F>
QCoro::Task<std::invoke_result_t<F>> runOnWorker(F work) {
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome o;
        try {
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
