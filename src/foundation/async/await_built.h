#pragma once
// g++ 12 destroys a closure or a brace-built object made inside a co_await expression twice:
// `co_await db->run([row] { ... })` frees the captured row a second time. The awaitable is
// therefore built in a statement of its own and then awaited, either as two lines with a
// named local or through awaitBuilt, which builds it inside its own frame:
//
//     co_return co_await awaitBuilt([&] { return db->run([row](QSqlDatabase& db) { ... }); });
//
// The builder may capture by reference only: a closure without a destructor can be destroyed
// twice harmlessly, and it runs before the caller's locals go away.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QFuture>
#include <concepts>
#include <type_traits>
#include <utility>

namespace qm {

namespace detail {
template <class A>
struct AwaitedOf;
template <class T>
struct AwaitedOf<QCoro::Task<T>> {
    using type = T;
};
template <class T>
struct AwaitedOf<QFuture<T>> {
    using type = T;
};
}  // namespace detail

// What a builder of an awaitable must be: trivially destroyed, and giving a task or a future.
template <class F>
concept AwaitBuilder = std::is_trivially_destructible_v<F> && std::invocable<F&> && requires {
    typename detail::AwaitedOf<std::invoke_result_t<F&>>::type;
};

// Builds the awaitable with make() and awaits it: its value, or its failure rethrown.
template <AwaitBuilder F>
auto awaitBuilt(F make) -> QCoro::Task<typename detail::AwaitedOf<std::invoke_result_t<F&>>::type> {
    auto awaitable = make();
    co_return co_await std::move(awaitable);
}

}  // namespace qm
