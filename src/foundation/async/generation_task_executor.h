#pragma once
// GenerationTaskExecutor: runs asynchronous work over a list of items, or over one item, so
// that only the latest request stays alive. Every run takes a new generation; a run whose
// generation is no longer the latest visits no further item (a task under way is never
// interrupted). No queue, no lock: the generation is the only coordination.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "foundation/app_logger.h"
#include "foundation/async/clock.h"

namespace qm {

class GenerationTaskExecutor {
public:
    GenerationTaskExecutor() : gen_(std::make_shared<int>(0)) {}

    // The generation of the latest run; 0 before the first.
    int gen() const { return *gen_; }
    int nextGen() { return ++*gen_; }

    // Runs body with a new generation between a start and an end line. A failing body ends the
    // run: the end line is not written and the failure reaches the caller.
    QCoro::Task<void> runExclusive(std::function<QCoro::Task<void>(int gen)> body, QString label) {
        const int g = nextGen();
        AppLogger::debug(QStringLiteral("[Executor] start %1 gen=%2").arg(label).arg(g));
        co_await body(g);
        AppLogger::debug(QStringLiteral("[Executor] end %1 gen=%2").arg(label).arg(g));
    }

    QCoro::Task<void> runSingle(int index,
                                std::function<QCoro::Task<void>(int index, int gen)> task) {
        return runExclusive([index, task](int g) { return task(index, g); },
                            QStringLiteral("cropCurrent"));
    }

    // Visits the items from startIndex to the end, then from the start up to startIndex. The
    // list is read live and must outlive the run: an item is read when its turn comes, items
    // added after the start are not visited, and an item removed in between is skipped.
    template <typename T>
    QCoro::Task<void> runSequentialFromIndex(
        int startIndex, QString label, const QList<T>& items,
        std::function<QCoro::Task<void>(const T& item, int index, int gen)> task) {
        const QList<T>* list = &items;
        return runExclusive(
            [this, list, task, startIndex](int g) {
                return runSequentialWithGen<T>(g, *list, task, startIndex);
            },
            std::move(label));
    }

    template <typename T>
    QCoro::Task<void> runSequentialWithGen(
        int g, const QList<T>& items,
        std::function<QCoro::Task<void>(const T& item, int index, int gen)> task, int startIndex) {
        auto gen = gen_;
        const qsizetype n = items.size();
        auto runAt = [&](qsizetype i) -> QCoro::Task<void> {
            if (*gen != g) co_return;
            if (i < 0 || i >= n) co_return;
            co_await delayMs(0);               // let pending events be handled first
            if (i >= items.size()) co_return;  // the list shrank meanwhile
            co_await task(items.at(i), int(i), g);
        };
        co_await runAt(startIndex);
        for (qsizetype i = qsizetype(startIndex) + 1; i < n; ++i) co_await runAt(i);
        for (qsizetype j = 0; j < startIndex && j < n; ++j) co_await runAt(j);
    }

private:
    std::shared_ptr<int> gen_;
};

}  // namespace qm
