#pragma once
// The PDF engine in a process of its own (the program quillmark_pdf_engine beside this one):
// Qt Pdf's engine never returns from some damaged files and may take memory without end, so
// it runs where the program can stop it. Each call has a time limit; the process limits its
// own address space. An engine that runs past the limit is killed, one that crashes is reaped,
// and the call fails with a PdfError; the next call starts a new process. Passwords travel in
// the requests over the socket pair, never on a command line or in the environment. An engine
// ends with the program, also when the program is killed.
// Blocking; used from one thread at a time (the PDF worker).

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <atomic>

namespace rj::dithers {

struct PdfEngineLimits {
    int callMs = 30000;   // one open or one page
    int memoryMb = 1536;  // the engine process's address space
};

// The user's cancel of engine calls, set from any thread: a call waiting for its answer ends
// at once (the engine is stopped, whatever it is doing: the page-tree check or the engine
// itself), and later calls with it end before they are sent.
class PdfCallCancel {
public:
    PdfCallCancel();
    ~PdfCallCancel();
    PdfCallCancel(const PdfCallCancel&) = delete;
    PdfCallCancel& operator=(const PdfCallCancel&) = delete;

    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Readable once cancelled, for a wait beside the engine's channel.
    int fd() const { return fd_; }

private:
    std::atomic<bool> cancelled_{false};
    int fd_ = -1;
};

class PdfEngineProcess {
public:
    explicit PdfEngineProcess(PdfEngineLimits limits);
    ~PdfEngineProcess();
    PdfEngineProcess(const PdfEngineProcess&) = delete;
    PdfEngineProcess& operator=(const PdfEngineProcess&) = delete;

    const PdfEngineLimits& limits() const { return limits_; }
    bool running() const { return pid_ > 0; }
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

    // The engine program: beside the running program, else the one of this build.
    static QString program();

    // Kills every engine process still running, busy or idle: the program's exit, so that
    // none outlives it. Calls in progress then fail as a stopped engine. Any thread.
    static void endAll();

private:
    void start();
    void stop();
    // Why the process ended, after it did.
    QString reap();

    PdfEngineLimits limits_;
    pid_t pid_ = -1;
    int fd_ = -1;
    // The endAll round the process was started in; one ended by a later round is not used.
    unsigned round_ = 0;
};

}  // namespace rj::dithers
