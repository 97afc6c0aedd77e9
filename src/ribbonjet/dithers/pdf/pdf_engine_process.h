#pragma once
// The PDF engine in a process of its own (the program quillmark_pdf_engine beside this one):
// Qt Pdf's engine never returns from some damaged files and may take memory without end, so
// it runs where the program can stop it. Each call has a time limit; the process limits its
// own address space. An engine that runs past the limit is killed, one that crashes is reaped,
// and the call fails with a PdfError; the next call starts a new process. Passwords travel in
// the requests over the socket pair, never on a command line or in the environment. An engine
// ends with the program, also when the program is killed.
// Blocking; used from one thread at a time (the PDF worker).

#include <QByteArray>
#include <QString>

#include "foundation/process/child_process.h"

namespace rj::dithers {

struct PdfEngineLimits {
    int callMs = 30000;   // one open or one page
    int memoryMb = 1536;  // the engine process's address space
};

// The user's cancel of engine calls, set from any thread: a call waiting for its answer ends
// at once (the engine is stopped, whatever it is doing: the page-tree check or the engine
// itself), and later calls with it end before they are sent.
using PdfCallCancel = qm::ChildCancel;

class PdfEngineProcess {
public:
    explicit PdfEngineProcess(PdfEngineLimits limits);
    ~PdfEngineProcess();
    PdfEngineProcess(const PdfEngineProcess&) = delete;
    PdfEngineProcess& operator=(const PdfEngineProcess&) = delete;

    const PdfEngineLimits& limits() const { return limits_; }
    bool running() const { return child_.running(); }
    // Whether the process is still there and may take calls: one that ended while idle (killed
    // from outside) is reaped here, and one endAll ended is not used again even before it has
    // gone; neither counts as running afterwards.
    bool alive();

    // Sends one request frame and returns the body of the answer, starting the process first
    // when none runs. PdfError when it cannot start, stops, or does not answer in time (it is
    // then ended); `what` names the call in that error. PdfCancelled when `cancel` is set
    // before the answer: the process is then ended, and the next call starts another.
    QByteArray call(const QByteArray& frame, const QString& what,
                    const PdfCallCancel* cancel = nullptr);

    // The engine program beside the running program (ChildProcess::program).
    static QString program();

    // Kills every engine process still running, busy or idle: the program's exit, so that
    // none outlives it. Calls in progress then fail as a stopped engine. Any thread.
    static void endAll();

private:
    void start();

    PdfEngineLimits limits_;
    qm::ChildProcess child_;
};

}  // namespace rj::dithers
