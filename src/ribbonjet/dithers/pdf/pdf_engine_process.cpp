#include "ribbonjet/dithers/pdf/pdf_engine_process.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"

namespace rj::dithers {

namespace protocol = pdf_engine;

PdfEngineProcess::PdfEngineProcess(PdfEngineLimits limits) : limits_(limits) {}

// A closed channel ends an idle engine by itself; one still busy is stopped.
PdfEngineProcess::~PdfEngineProcess() = default;

bool PdfEngineProcess::alive() {
    return child_.alive();
}

void PdfEngineProcess::endAll() {
    qm::ChildProcess::endAll();
}

QString PdfEngineProcess::program() {
    return qm::ChildProcess::program(protocol::kProgramName);
}

void PdfEngineProcess::start() {
    const QString exe = program();
    if (exe.isEmpty()) {
        throw PdfError(std::string("the PDF engine program ") + protocol::kProgramName +
                       " is missing beside the program");
    }
    try {
        child_.start(exe, {QByteArray("--memory-mb"), QByteArray::number(limits_.memoryMb),
                           QByteArray("--parent"), QByteArray::number(qint64(::getpid()))});
    } catch (const std::runtime_error& e) {
        throw PdfError(std::string("cannot start the PDF engine: ") + e.what());
    }
}

QByteArray PdfEngineProcess::call(const QByteArray& frame, const QString& what,
                                  const PdfCallCancel* cancel) {
    using Got = qm::ChildProcess::Got;
    if (cancel && cancel->cancelled()) throw PdfCancelled();
    if (!child_.running()) start();
    const auto fail = [&](const QString& why) {
        return PdfError((what + QStringLiteral(": ") + why).toStdString());
    };
    const auto stopped = [&] {
        return fail(QStringLiteral("the PDF engine stopped: ") +
                    child_.reap().text(limits_.memoryMb));
    };
    const auto late = [&] {
        child_.stop();
        return fail(QStringLiteral("the PDF engine gave no answer within %1 s and was stopped")
                        .arg(limits_.callMs / 1000.0));
    };
    // The engine is stopped mid-call, whatever it does: nothing else ends its page-tree
    // check or a file the engine is stuck in.
    const auto cancelled = [&] {
        child_.stop();
        return PdfCancelled();
    };
    const auto check = [&](Got got) {
        switch (got) {
            case Got::late:
                throw late();
            case Got::closed:
                throw stopped();
            case Got::cancelled:
                throw cancelled();
            case Got::all:
                break;
        }
    };
    // The request goes within the call's deadline and the cancel, as the answer comes: an
    // engine that stops taking it holds no one.
    QElapsedTimer timer;
    timer.start();
    check(child_.send(frame.constData(), std::size_t(frame.size()), timer, limits_.callMs, cancel));
    unsigned char header[4];
    check(child_.read(header, 4, timer, limits_.callMs, cancel));
    const std::uint32_t n = protocol::frameLength(header);
    if (n > protocol::kMaxFrameBytes) {
        child_.stop();
        throw fail(QStringLiteral("the PDF engine gave an answer too large to take"));
    }
    QByteArray body(qsizetype(n), Qt::Uninitialized);
    check(child_.read(body.data(), n, timer, limits_.callMs, cancel));
    return body;
}

}  // namespace rj::dithers
