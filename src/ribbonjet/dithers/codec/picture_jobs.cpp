/*
 * Keeps a per-thread pointer to the innermost cancel, which the checks read, and builds the shared
 * picture pool on first use. Scopes save and restore that pointer, so they must end in reverse
 * order, on the thread that opened them.
 */
#include "ribbonjet/dithers/codec/picture_jobs.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <algorithm>

namespace rj::dithers {

namespace {

thread_local const PictureCancel* currentCancel = nullptr;

}  // namespace

PictureCancel::Scope::Scope(const PictureCancel& cancel) : previous_(currentCancel) {
    // Only the address is kept: the cancel must outlive the scope.
    currentCancel = &cancel;
}

PictureCancel::Scope::~Scope() {
    currentCancel = previous_;
}

const PictureCancel* PictureCancel::current() {
    return currentCancel;
}

bool pictureWorkCancelled() {
    return currentCancel && currentCancel->isCancelled();
}

void throwIfPictureWorkCancelled() {
    if (pictureWorkCancelled()) throw PictureWorkCancelled();
}

QThreadPool& picturePool() {
    static QMutex mutex;
    static QPointer<QThreadPool> pool;
    QMutexLocker lock(&mutex);
    if (!pool) {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("pictures"));
        // One core gives 2 threads, eight give 3.
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 2, kPictureThreads));
        // A child of the application: its end waits for the pool's work, while the libraries
        // that work uses are still loaded.
        if (auto* app = QCoreApplication::instance()) {
            // Qt wants parent and child on the same thread.
            if (p->thread() != app->thread()) p->moveToThread(app->thread());
            p->setParent(app);
        }
        pool = p;
    }
    return *pool;
}

}  // namespace rj::dithers
