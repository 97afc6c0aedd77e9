// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "ribbonjet/connector/ble/ble_central.h"

#include <stdexcept>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"

namespace rj::connector {

namespace {

// Runs one write to its end and hands the outcome on; it may outlive the caller's wait.
QCoro::Task<void> runPieceWrite(BleCentral* central, QString deviceId, BleCharacteristic c,
                                QByteArray bytes, bool withResponse, qm::Pending<void> done) {
    try {
        QCoro::Task<void> w = central->write(deviceId, c, std::move(bytes), withResponse);
        co_await std::move(w);
        qm::znCompleteSafe(done);
    } catch (...) {
        qm::znCompleteErrorSafe(done, std::current_exception());
    }
}

}  // namespace

QCoro::Task<void> BleCentral::writeWithin(QString deviceId, BleCharacteristic c, QByteArray bytes,
                                          bool withResponse, int limitMs) {
    qm::Pending<void> done;
    auto lost = [done]() mutable {
        qm::znCompleteErrorSafe(done, std::runtime_error("device disconnected"));
    };
    qm::StreamSubscription link = connectionStream(deviceId).listen(
        [lost](const bool& up) mutable {
            if (!up) lost();
        },
        [](std::exception_ptr) {}, lost);
    qm::Timer limit = qm::Timer::singleShot(limitMs, [done]() mutable {
        qm::znCompleteErrorSafe(done, std::runtime_error("write timed out"));
    });
    runPieceWrite(this, deviceId, std::move(c), std::move(bytes), withResponse, done);
    co_await done;
}

}  // namespace rj::connector
