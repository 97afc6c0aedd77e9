// The PDF engine in its own process: files that keep Qt Pdf's engine busy for good (page trees
// that lead back to themselves in ways a look at the text does not see, a tree of 2,000
// levels) fail their open within the time limit, the engine process is replaced, and the
// next file opens. The files are the seeds of the PDF fuzz target. A password reaches the
// engine over its channel only. The engine ends with the program, also mid-call.
//
// Only the hanging files get a short limit: they never answer, so they fail at it however busy
// the machine is. Every file that must open gets a limit no loaded machine reaches.

#include "ribbonjet/dithers/pdf/pdf_engine_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <thread>

#include "pdf_fixtures.h"
#include "ribbonjet/dithers/pdf/pdf_engine_protocol.h"
#include "ribbonjet/dithers/pdf/pdf_utils.h"
#include "support/await_task.h"
#include "support/gui_app.h"

using namespace rj::dithers;
using namespace rj::dithers::test_support;
using qm::test::awaitTask;

namespace {

const bool kGuiForPdfEngineProcessTest = (qm::test::guiApp(), true);

// Short, so that a hang costs the test little; used only on files that never answer.
constexpr PdfEngineLimits kQuick{.callMs = 500, .memoryMb = 1536};
// For files that must open and draw: starting the engine and a page on a busy machine.
constexpr PdfEngineLimits kAmple{.callMs = 120000, .memoryMb = 1536};

QString pdfEngineProcessCorpus(const char* name) {
    return QStringLiteral(QM_SOURCE_DIR "/tests/fuzz/corpus/fuzz_pdf_pages/") +
           QString::fromLatin1(name);
}

QCoro::Task<std::optional<QString>> pdfEngineProcessGivePassword(std::optional<QString> password) {
    co_return password;
}

// The engine processes the given process started, by their process ids.
std::vector<pid_t> pdfEngineProcessEngineProcesses(pid_t parent = getpid()) {
    std::vector<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != parent) continue;
        if (text.contains("(quillmark_pdf_e")) out.push_back(pid);
    }
    return out;
}

// Whether the process has ended (gone, or a zombie no one has reaped yet).
bool pdfEngineProcessEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Polls until the condition holds or a minute passes: there is no signal for another process's
// state. The minute is for a loaded machine; what is awaited otherwise never happens.
template <class F>
bool pdfEngineProcessWithin(F condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) QThread::msleep(20);
    return condition();
}

QByteArray pdfEngineProcessProcFile(pid_t pid, const char* name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PdfEngineProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        good_ = dir_.filePath(QStringLiteral("good.pdf"));
        ASSERT_TRUE(writePdf(good_, {{QPageSize(QPageSize::A6), [](QPainter& p) {
                                          p.fillRect(mm(10, 10, 40, 20), Qt::black);
                                      }}}));
    }
    // The good file opens and draws after whatever came before.
    void expectGoodFileOpens(const std::string& after) {
        PdfUtils pdf(good_, {}, kAmple);
        auto pages = awaitTask(pdf.renderAllPdfPages());
        const auto error = pages.errorAs<PdfError>();
        ASSERT_TRUE(pages.value) << "after " << after << ": " << (error ? error->what() : "");
        ASSERT_EQ(pages.value->size(), 1u);
        EXPECT_FALSE(pages.value->front().image.fileBytes.isEmpty());
    }

    QTemporaryDir dir_;
    QString good_;
};

TEST_F(PdfEngineProcessTest, FilesThatHangTheEngineFailWithinTheLimit) {
    for (const char* name : {"loop-name-escape.pdf", "loop-string-stream.pdf", "loop-comment.pdf",
                             "loop-objstm-plain.pdf", "loop-objstm-decodeparms.pdf",
                             "loop-objstm-asciihex.pdf", "deep-tree.pdf", "self-kids.pdf"}) {
        ASSERT_TRUE(QFile::exists(pdfEngineProcessCorpus(name))) << name;
        QElapsedTimer timer;
        timer.start();
        PdfUtils pdf(pdfEngineProcessCorpus(name), {}, kQuick);
        auto pages = awaitTask(pdf.renderAllPdfPages());
        // A tree that comes back to itself has no pages to give; one that ends after 2,000
        // levels may open where the engine copes with it. Either way the call comes back: the
        // limit ended the hang, or the file was refused before the engine tried it.
        if (!pages.value) {
            const auto error = pages.errorAs<PdfError>();
            ASSERT_TRUE(error) << name;
            const std::string what = error->what();
            EXPECT_TRUE(what.find("no answer within 0.5 s") != std::string::npos ||
                        what.find("refers to itself") != std::string::npos ||
                        what.find("damaged") != std::string::npos)
                << name << ": " << what;
        }
        // Each engine call has the limit; an open then a page are two calls at most. Without
        // the limit the call would never come back; the margin is for a loaded machine.
        EXPECT_LT(timer.elapsed(), 2 * kQuick.callMs + 90000) << name;
        expectGoodFileOpens(name);
    }
}

TEST_F(PdfEngineProcessTest, HangingOpenNamesTheLimitAndTheNextOpenWorks) {
    PdfUtils pdf(pdfEngineProcessCorpus("loop-name-escape.pdf"), {}, kQuick);
    auto count = awaitTask(pdf.pageCount());
    const auto error = count.errorAs<PdfError>();
    ASSERT_TRUE(error);
    const std::string what = error->what();
    EXPECT_NE(what.find("loop-name-escape.pdf"), std::string::npos) << what;
    EXPECT_NE(what.find("no answer within 0.5 s"), std::string::npos) << what;
    // The same object tries again with a new engine process, and fails the same way.
    EXPECT_TRUE(awaitTask(pdf.pageCount()).errorAs<PdfError>());
    expectGoodFileOpens("a hang");
}

TEST_F(PdfEngineProcessTest, EngineThatDiesIsReportedAndReplaced) {
    // An engine whose address space cannot hold a page: the engine ends, not the program.
    PdfUtils starved(good_, {}, PdfEngineLimits{.callMs = kAmple.callMs, .memoryMb = 1});
    auto pages = awaitTask(starved.renderAllPdfPages());
    const auto error = pages.errorAs<PdfError>();
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find("the PDF engine stopped"), std::string::npos)
        << error->what();
    expectGoodFileOpens("a starved engine");

    // Killed from outside between two calls: the next call reports it, the one after that
    // gets a new engine.
    PdfUtils pdf(good_, {}, kAmple);
    ASSERT_TRUE(awaitTask(pdf.pageCount()).value);
    for (pid_t pid : pdfEngineProcessEngineProcesses()) ::kill(pid, SIGKILL);
    auto page = awaitTask(pdf.getPdfPage(0));
    ASSERT_TRUE(page.errorAs<PdfError>());
    EXPECT_NE(std::string(page.errorAs<PdfError>()->what()).find("killed from outside"),
              std::string::npos)
        << page.errorAs<PdfError>()->what();
    EXPECT_TRUE(awaitTask(pdf.getPdfPage(0)).value);
}

// An engine whose limit cannot hold the page asked for says so in the words of its memory
// limit, whatever the limit and wherever it runs short (starting, opening, drawing): not a
// failed page, nor a crash. It is replaced, and the good file opens after it.
TEST_F(PdfEngineProcessTest, AnEngineShortOfMemorySaysItsLimit) {
    const struct {
        int memoryMb;
        bool drawn;  // the page fits
    } cases[] = {{60, false}, {90, false}, {120, false}, {400, true}};
    for (const auto& c : cases) {
        PdfUtils pdf(good_, {}, PdfEngineLimits{.callMs = kAmple.callMs, .memoryMb = c.memoryMb});
        // 8000 x 8000, shrunk to the engine's 16 megapixels: 64 MB a copy.
        for (const bool colour : {false, true}) {
            auto pixels = awaitTask(pdf.getPdfPixelsAt(0, QSize(8000, 8000), QRect(), colour));
            if (c.drawn) {
                EXPECT_TRUE(pixels.value) << c.memoryMb << " MB";
                continue;
            }
            ASSERT_FALSE(pixels.value) << c.memoryMb << " MB";
            const auto error = pixels.errorAs<PdfError>();
            ASSERT_TRUE(error) << c.memoryMb << " MB";
            const std::string words = QStringLiteral("needed more memory than its limit of %1 MB")
                                          .arg(c.memoryMb)
                                          .toStdString();
            EXPECT_NE(std::string(error->what()).find(words), std::string::npos)
                << c.memoryMb << " MB, colour " << colour << ": " << error->what();
        }
        expectGoodFileOpens(std::to_string(c.memoryMb) + " MB");
    }
}

TEST_F(PdfEngineProcessTest, PasswordTravelsOverTheChannelOnly) {
    const QString locked = dir_.filePath(QStringLiteral("locked.pdf"));
    ASSERT_EQ(qm::test::executeTool(QStringLiteral("qpdf"),
                                    {QStringLiteral("--encrypt"), QStringLiteral("pw-7f3a9"),
                                     QStringLiteral("owner-pw"), QStringLiteral("256"),
                                     QStringLiteral("--"), good_, locked}),
              0)
        << "qpdf";
    PdfUtils pdf(
        locked, [](int) { return pdfEngineProcessGivePassword(QStringLiteral("pw-7f3a9")); },
        kAmple);
    auto count = awaitTask(pdf.pageCount());
    ASSERT_TRUE(count.value);
    EXPECT_EQ(*count.value, 1);
    const auto engines = pdfEngineProcessEngineProcesses();
    ASSERT_FALSE(engines.empty());
    for (pid_t pid : engines) {
        for (const char* where : {"cmdline", "environ"}) {
            const QByteArray text = pdfEngineProcessProcFile(pid, where);
            EXPECT_FALSE(text.isEmpty()) << where;
            EXPECT_FALSE(text.contains("pw-7f3a9")) << where;
        }
        EXPECT_TRUE(pdfEngineProcessProcFile(pid, "cmdline").contains("--memory-mb"));
    }
}

// Run by EngineEndsWhenTheProgramIsKilled in a process of its own: opens a file that hangs the
// engine, with a limit far beyond the test, and waits to be killed.
TEST(PdfEngineHelper, HoldsAHangingOpen) {
    const QByteArray file = qgetenv("QM_PDF_ENGINE_HELPER_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "run by EngineEndsWhenTheProgramIsKilled";
    PdfUtils pdf(QString::fromLocal8Bit(file), {}, PdfEngineLimits{.callMs = 3600000});
    qm::test::Running<int> count(pdf.pageCount());
    for (;;) count.wait();
}

TEST_F(PdfEngineProcessTest, EngineEndsWhenTheProgramIsKilled) {
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM_PDF_ENGINE_HELPER_FILE"),
               pdfEngineProcessCorpus("loop-name-escape.pdf"));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                 {QStringLiteral("--gtest_filter=PdfEngineHelper.HoldsAHangingOpen")});
    ASSERT_TRUE(helper.waitForStarted());
    const pid_t helperPid = pid_t(helper.processId());
    std::vector<pid_t> engines;
    ASSERT_TRUE(pdfEngineProcessWithin(
        [&] { return !(engines = pdfEngineProcessEngineProcesses(helperPid)).empty(); }));
    // The engine is in the file (it never answers); the program goes without a word.
    ::kill(helperPid, SIGKILL);
    ASSERT_TRUE(helper.waitForFinished());
    for (pid_t engine : engines)
        EXPECT_TRUE(pdfEngineProcessWithin([&] { return pdfEngineProcessEnded(engine); }))
            << engine;
}

TEST_F(PdfEngineProcessTest, ProgramExitEndsAnEngineBusyInAFile) {
    // An idle engine kept from an earlier test, if any, goes as well.
    const std::vector<pid_t> before = pdfEngineProcessEngineProcesses();
    PdfUtils pdf(pdfEngineProcessCorpus("loop-name-escape.pdf"), {},
                 PdfEngineLimits{.callMs = 3600000});
    qm::test::Running<int> count(pdf.pageCount());
    std::vector<pid_t> engines;
    ASSERT_TRUE(qm::test::pumpUntil([&] {
        engines = pdfEngineProcessEngineProcesses();
        return std::any_of(engines.begin(), engines.end(), [&](pid_t p) {
            return std::find(before.begin(), before.end(), p) == before.end();
        });
    }));
    PdfEngineProcess::endAll();
    const auto& result = count.wait();
    ASSERT_TRUE(result.finished);
    const auto error = result.errorAs<PdfError>();
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find("the PDF engine stopped"), std::string::npos)
        << error->what();
    for (pid_t engine : engines) EXPECT_TRUE(pdfEngineProcessEnded(engine)) << engine;
    // A file opened afterwards gets an engine of its own.
    PdfUtils good(good_, {}, PdfEngineLimits{.callMs = kAmple.callMs + 1});
    const auto pages = awaitTask(good.renderAllPdfPages());
    const auto failure = pages.errorAs<PdfError>();
    EXPECT_TRUE(pages.value) << (failure ? failure->what() : "");
}

// A page tree whose /Kids name hides a loop the engine never returns from, behind object
// streams that each inflate to 12 MB of blanks: the page-tree check inflates them first.
QByteArray pdfEngineProcessObjectStreamsThenHang(int streams) {
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /K#69ds [2 0 R] /Count 1 >>"};
    const QByteArray blanks(12 * 1024 * 1024, ' ');
    const QByteArray zipped = qCompress("3 0 " + blanks, 9).mid(4);  // zlib without Qt's length
    for (int i = 0; i < streams; ++i) {
        objects << "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                       QByteArray::number(zipped.size()) + " >>\nstream\n" + zipped + "\nendstream";
    }
    return pdfOf(objects);
}

TEST_F(PdfEngineProcessTest, CancelEndsACallThatWouldNeverEndAndTheNextCallRuns) {
    const QString hostile = dir_.filePath(QStringLiteral("streams-then-hang.pdf"));
    {
        QFile f(hostile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdfEngineProcessObjectStreamsThenHang(40));
    }
    ASSERT_LT(QFileInfo(hostile).size(), 2 * 1024 * 1024);
    // An hour's limit: only the cancel can end the call. Cancelled before the open is sent,
    // while the engine starts, in the page-tree check or in the engine's own loop, the
    // outcome is the same.
    const PdfEngineLimits limits{.callMs = 3600000, .memoryMb = 1536};
    for (const bool waitForTheEngine : {true, false}) {
        PdfUtils pdf(hostile, {}, limits);
        qm::test::Running<int> count(pdf.pageCount());
        if (waitForTheEngine) {
            // A busy engine (its check or its loop takes the processor); an idle one sleeps.
            ASSERT_TRUE(qm::test::pumpUntil([&] {
                for (pid_t p : pdfEngineProcessEngineProcesses()) {
                    const QByteArray stat = pdfEngineProcessProcFile(p, "stat");
                    const qsizetype close = stat.lastIndexOf(')');
                    if (close > 0 && stat.mid(close + 2, 1) == "R") return true;
                }
                return false;
            }));
        }
        pdf.cancel();
        const auto& result = count.wait();
        ASSERT_TRUE(result.finished);
        ASSERT_TRUE(result.errorAs<PdfCancelled>()) << "a cancel, not a failure";
        // Every later call of the cancelled file ends without the engine.
        EXPECT_TRUE(awaitTask(pdf.getPdfPage(0)).errorAs<PdfCancelled>());
        // The engine it was in is gone; the next file, with the same limits, gets one.
        PdfUtils good(good_, {}, limits);
        const auto pages = awaitTask(good.renderAllPdfPages());
        const auto failure = pages.errorAs<PdfError>();
        ASSERT_TRUE(pages.value) << (failure ? failure->what() : "");
        EXPECT_EQ(pages.value->size(), 1u);
    }
}

// The idle engine kept for the next file was killed by endAll: it is not handed that file,
// however soon the file comes.
TEST_F(PdfEngineProcessTest, EngineKeptIdleIsNotReusedAfterEndAll) {
    const PdfEngineLimits limits{.callMs = kAmple.callMs + 2, .memoryMb = 1536};
    for (int round = 0; round < 20; ++round) {
        {
            PdfUtils first(good_, {}, limits);
            ASSERT_TRUE(awaitTask(first.pageCount()).value) << round;
        }  // closed: its engine is kept idle
        PdfEngineProcess::endAll();
        PdfUtils next(good_, {}, limits);
        const auto count = awaitTask(next.pageCount());
        const auto failure = count.errorAs<PdfError>();
        ASSERT_TRUE(count.value) << "round " << round << ": " << (failure ? failure->what() : "");
        EXPECT_EQ(*count.value, 1);
    }
}

TEST(PdfEngineProgram, FoundBesideTheProgramOrInTheBuild) {
    const QString program = PdfEngineProcess::program();
    ASSERT_FALSE(program.isEmpty());
    EXPECT_TRUE(program.endsWith(QStringLiteral("/quillmark_pdf_engine"))) << program.toStdString();
}

// A request the engine does not take (it is stopped, its channel full) ends at the call's
// deadline or at the cancel, as an answer that does not come does: the caller is never held.
TEST(PdfEngineRequest, ARequestNotTakenEndsAtTheDeadlineOrTheCancel) {
    namespace protocol = rj::dithers::pdf_engine;
    const QByteArray close = (protocol::Writer() << protocol::Op::close).frame();
    // Far more than the channel holds.
    const QByteArray large =
        (protocol::Writer() << protocol::Op::close << QByteArray(16 << 20, 'x')).frame();
    for (const bool cancelIt : {false, true}) {
        PdfEngineProcess engine(
            PdfEngineLimits{.callMs = cancelIt ? 3600000 : 500, .memoryMb = 1536});
        const std::vector<pid_t> before = pdfEngineProcessEngineProcesses();
        engine.call(close, QStringLiteral("close"));
        std::vector<pid_t> mine;
        for (const pid_t p : pdfEngineProcessEngineProcesses())
            if (std::find(before.begin(), before.end(), p) == before.end()) mine.push_back(p);
        ASSERT_EQ(mine.size(), 1u) << cancelIt;
        ::kill(mine[0], SIGSTOP);
        PdfCallCancel cancel;
        std::thread user;
        if (cancelIt)
            user = std::thread([&] {
                QThread::msleep(200);
                cancel.cancel();
            });
        std::string outcome;
        try {
            engine.call(large, QStringLiteral("a large request"), &cancel);
            outcome = "answered";
        } catch (const PdfCancelled&) {
            outcome = "cancelled";
        } catch (const PdfError& e) {
            outcome = std::string(e.what()).find("no answer within") != std::string::npos
                          ? "late"
                          : e.what();
        }
        if (user.joinable()) user.join();
        EXPECT_EQ(outcome, cancelIt ? "cancelled" : "late");
        EXPECT_FALSE(engine.running()) << "the engine is stopped";
    }
}

}  // namespace
