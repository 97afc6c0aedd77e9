#pragma once
// A scripted printer connection for the job runner, and label items drawn by a stand-in for
// the page renderer: a white page with a black bar across its top quarter.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <deque>

#include "print_job/ip_base_item.h"
#include "print_job/print_job_connection.h"
#include "ribbonjet/models/printer_disconnect_exception.h"

namespace qm::print::test {

using rj::commands::PrinterStates;
using rj::commands::ProgressInPrint;
using rj::enums::PrinterState;
using rj::enums::ProgressType;

class FakeConnection : public PrintJobConnection {
public:
    bool templateListsWifiAp() const override { return wifiAp; }
    bool hasStateQuery() const override { return stateQuery; }
    bool canPrint() const override { return printable; }
    QCoro::Task<std::optional<PrinterStates>> getPrinterState() override {
        ++stateQueries;
        if (!stateAnswers.empty()) {
            auto next = stateAnswers.front();
            if (stateAnswers.size() > 1) stateAnswers.pop_front();
            if (next.delayMs > 0) co_await delayMs(next.delayMs);
            if (next.error) std::rethrow_exception(next.error);
            if (next.throws) throw std::runtime_error("no answer");
            if (next.never) {
                const Pending<bool> never;
                co_await never;
            }
            co_return next.states;
        }
        co_return PrinterStates{PrinterState::normal};
    }
    QCoro::Task<bool> beforePrint(rj::models::PrinterSetting) override {
        ++beforePrints;
        beforePrintTimes.push_back(Clock::current().monotonicMs());
        if (beforePrintError) std::rethrow_exception(beforePrintError);
        co_return beforePrintResult;
    }
    QCoro::Task<bool> afterPrint() override {
        ++afterPrints;
        if (ipp) documentDone = true;
        co_return true;
    }
    qm::Stream<ProgressInPrint> printSizeFitDotsBytes(const rj::dithers::ImageAfterDither& image,
                                                      const rj::dithers::ImageOnPaperSetting&,
                                                      const rj::models::PrinterSetting&,
                                                      rj::models::PrintRotateType) override {
        images.push_back(image.copy());
        sendTimes.push_back(Clock::current().monotonicMs());
        StreamController<ProgressInPrint> c;
        if (holdTransfers) {
            held.push_back(c);
            return c.stream();
        }
        c.add({ProgressType::compress, 100, std::nullopt});
        c.add({ProgressType::dither, 100, std::nullopt});
        c.add({ProgressType::writeToPrinter, 50, bytesPerTask});
        // A failing transfer may end before its last byte.
        const bool failing = transferError && int(images.size()) > transferErrorFromTask;
        c.add({ProgressType::writeToPrinter, failing ? lastProgress : 100.0, bytesPerTask});
        if (transferError && int(images.size()) > transferErrorFromTask) c.addError(transferError);
        if (confirmAfterMs > 0) {
            // The printer confirms the page a while after its last byte.
            confirmations.push_back(
                Timer::singleShot(confirmAfterMs, [c]() mutable { c.close(); }));
            return c.stream();
        }
        c.close();
        return c.stream();
    }

    std::optional<double> pageDotsPerMm(const rj::models::PrinterSetting&) const override {
        return pageDots;
    }
    bool isIpp() const override { return ipp; }
    std::optional<int> streamedJobId() const override { return jobId; }
    bool hasSendDocumentDoneInAp() const override { return documentDone; }
    QCoro::Task<JobState> getJobState(int id) override {
        ++jobStateQueries;
        queriedJobIds.push_back(id);
        maxJobStatesOut = std::max(maxJobStatesOut, ++jobStatesOut);
        struct Out {
            int& n;
            ~Out() { --n; }
        } out{jobStatesOut};
        if (jobStateDelayMs > 0) co_await delayMs(jobStateDelayMs);
        if (jobStateNever) {
            const Pending<bool> never;
            co_await never;
        }
        if (jobStateThrows) throw std::runtime_error("connection refused");
        if (jobStates.empty()) co_return JobState{};
        const JobState next = jobStates.front();
        if (jobStates.size() > 1) jobStates.pop_front();
        co_return next;
    }
    QCoro::Task<std::optional<bool>> cancelPrintJobInAp(int id) override {
        cancelledJobs.push_back(id);
        co_return true;
    }

    // A printer whose pages are drawn again at its own dots per millimetre.
    std::optional<double> pageDots;
    // An access-point printer's streamed job.
    bool ipp = false;
    std::optional<int> jobId;
    bool documentDone = false;
    std::deque<JobState> jobStates;    // the last one repeats
    std::int64_t jobStateDelayMs = 0;  // every job poll answered this much later
    bool jobStateThrows = false;       // every job poll fails
    bool jobStateNever = false;        // no job poll is ever answered
    int jobStatesOut = 0;              // job polls asked and not yet answered
    int maxJobStatesOut = 0;
    int jobStateQueries = 0;
    std::vector<int> queriedJobIds;
    std::vector<int> cancelledJobs;

    struct Answer {
        std::optional<PrinterStates> states;
        bool throws = false;
        bool never = false;        // no answer at all: the query times out
        std::int64_t delayMs = 0;  // a slow printer: the answer comes this much later
        std::exception_ptr error;  // the query fails with this
    };
    // Answers in order; the last one repeats.
    std::deque<Answer> stateAnswers;
    bool wifiAp = false;
    bool stateQuery = true;
    bool printable = true;
    bool beforePrintResult = true;
    std::exception_ptr beforePrintError;
    bool holdTransfers = false;
    qsizetype bytesPerTask = 2048;
    double lastProgress = 100;  // how far a failing transfer got
    // Above 0: each page's stream ends (the printer confirms it) this long after its last byte.
    std::int64_t confirmAfterMs = 0;
    std::vector<Timer> confirmations;
    std::vector<std::int64_t> sendTimes;
    std::exception_ptr transferError;
    int transferErrorFromTask = 0;  // the first task (0-based) whose transfer fails
    int stateQueries = 0;
    int beforePrints = 0;
    std::vector<std::int64_t> beforePrintTimes;
    int afterPrints = 0;
    std::vector<rj::dithers::ImageAfterDither> images;
    std::vector<StreamController<ProgressInPrint>> held;
};

// A request's page, white, at its dots.
inline QImage whitePage(const LabelPageRequest& r) {
    QImage page(dotsFor(r.geometry.width, r.dpi), dotsFor(r.geometry.height, r.dpi),
                QImage::Format_Grayscale8);
    page.fill(Qt::white);
    return page;
}

// The stand-in page renderer; counts its renders.
inline LabelPageRenderer barRenderer(std::shared_ptr<int> renders) {
    return [renders](LabelPageRequest r) -> QCoro::Task<QImage> {
        ++*renders;
        QImage page = whitePage(r);
        QPainter p(&page);
        p.fillRect(QRect(0, 0, page.width(), page.height() / 4), Qt::black);
        p.end();
        co_return page;
    };
}

inline std::shared_ptr<IpLabelItem> labelItem(double w, double h, std::shared_ptr<int> renders) {
    return std::make_shared<IpLabelItem>(std::make_shared<model::DrawList>(),
                                         model::CanvasGeometry::rectangle(QSizeF(w, h)),
                                         barRenderer(std::move(renders)));
}

// A label of 4 x 2 mm, 32 x 16 dots at 8 dots/mm: its page number in 14 bits across the top
// half, two dots a bit (black for a one), and the bottom half black.
constexpr int kNumberBits = 14;

inline LabelPageRenderer numberRenderer(std::shared_ptr<int> renders) {
    return [renders](LabelPageRequest r) -> QCoro::Task<QImage> {
        ++*renders;
        QImage page = whitePage(r);
        QPainter p(&page);
        for (int bit = 0; bit < kNumberBits; ++bit) {
            if (r.page & (1 << bit)) p.fillRect(QRect(bit * 2, 0, 2, page.height() / 2), Qt::black);
        }
        p.fillRect(QRect(0, page.height() / 2, page.width(), page.height() / 2), Qt::black);
        p.end();
        co_return page;
    };
}

// The number a page of numberRenderer carries.
inline int numberOn(const rj::dithers::ImageAfterDither& image) {
    int n = 0;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        if (image.mat().at<uchar>(2, bit * 2) == 0) n |= 1 << bit;
    }
    return n;
}

}  // namespace qm::print::test
