// Workbench pages at a printer's own dots. A 21-up FNSKU sheet of vector Code 128 labels
// (0.3 mm modules) cut on the PDF workbench and put on 50 x 30 mm labels: through the job
// runner to ippeveprinter listing resolutions the model's is not among, every page is drawn
// again at the printer's dots, read back by libcups, decoded by zxing-cpp and its bars measured
// against the code's own module pattern; at the byte languages' 8 and 12 dots a millimetre the
// page is drawn once at those dots. A label and a workbench picture on the same paper reach the
// printer as pages of the same size, for a table of papers and resolutions.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include "canvas_kit/painter_fixtures.h"
#include "core/settings/storage_service.h"
#include "element_model/pictures/image_print_render.h"
#include "pages/image/image_workbench_page.h"
#include "pages/image/workbench_print_item.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/print_job_connection.h"
#include "print_job/print_progress_bloc.h"
#include "ribbonjet/commands/commands_test_support.h"
#include "ribbonjet/commands/ipp_eve_peer.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "ribbonjet/commands/ipp_printer_commands.h"
#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/pdf/pdf_fixtures.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/bar_runs.h"
#include "support/outside_tool.h"
#include "support/raster_pages.h"
#include "support/widget_app.h"

namespace qm::pages {
// Named, not anonymous: the tests of this executable are compiled in batches.
namespace workbench_ipp_test {

namespace fx = rj::dithers::test_support;
using rj::commands::test::IppEvePeer;

const bool kAppForWorkbenchIppTest = (qm::test::widgetApp(), true);

constexpr double kModuleMm = 0.3;

// The text of label k of the sheet, counted column by column as the workbench cuts them.
std::string labelText(int k) {
    return "X00QM" + std::to_string(10000 + 137 * k);
}

// The widths in modules of the bars and spaces of a Code 128 of text, first bar to last.
std::vector<int> code128Runs(const std::string& text) {
    const ZXing::BitMatrix m =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(text, 0, 1);
    std::vector<int> runs;
    for (int x = 0; x < m.width(); ++x) {
        if (x > 0 && m.get(x, 0) == m.get(x - 1, 0)) {
            ++runs.back();
        } else {
            runs.push_back(1);
        }
    }
    return runs;
}

// A 21-up sheet of 63.5 x 38.1 mm labels on A4, 3 across and 7 down: each label a line above
// and below and between them its own Code 128, drawn as vector bars, with quiet zones.
void drawFnskuSheet(QPainter& p) {
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 7; ++r) {
            const QRectF cell(7.25 + c * 66.0 + 3, 15.15 + r * 38.1 + 4, 57.5, 30.1);
            p.fillRect(fx::mm(cell.x(), cell.y(), cell.width(), 0.5), Qt::black);
            p.fillRect(fx::mm(cell.x(), cell.bottom() - 0.5, cell.width(), 0.5), Qt::black);
            const std::vector<int> runs = code128Runs(labelText(c * 7 + r));
            int modules = 0;
            for (const int n : runs) modules += n;
            double x = cell.x() + (cell.width() - modules * kModuleMm) / 2;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (i % 2 == 0)
                    p.fillRect(fx::mm(x, cell.y() + 4, runs[i] * kModuleMm, 18), Qt::black);
                x += runs[i] * kModuleMm;
            }
        }
    }
}

// The runs of dark and light dots between the first and the last dark dot of a line.
std::vector<int> runsOf(const cv::Mat& line) {
    const cv::Mat dark = line.reshape(1, 1) < 128;
    return qm::test::runsBetweenMarks(dark.ptr<uchar>(0), dark.cols);
}

// The worst distance in dots of a bar or space across the middle of a page from its whole
// modules in `want`, read either way (the head may get the page turned); -1 when the middle
// row and column both lose or split a run.
double worstBar(const cv::Mat& page, const std::vector<int>& want) {
    int modules = 0;
    for (const int n : want) modules += n;
    const std::vector<int> reversed(want.rbegin(), want.rend());
    const cv::Mat across = page.row(page.rows / 2).clone();
    const cv::Mat down = cv::Mat(page.col(page.cols / 2).t());
    double best = -1;
    for (const cv::Mat* line : {&across, &down}) {
        const std::vector<int> runs = runsOf(*line);
        if (runs.size() != want.size()) continue;
        int extent = 0;
        for (const int r : runs) extent += r;
        const double module = double(extent) / modules;
        for (const auto* order : {&want, &reversed}) {
            double worst = 0;
            for (std::size_t i = 0; i < runs.size(); ++i)
                worst = std::max(worst, std::abs(runs[i] - (*order)[i] * module));
            if (best < 0 || worst < best) best = worst;
        }
    }
    return best;
}

// As worstBar, over every line of the symbol that the middle one crosses, its first and last
// included: the lines beside the middle one holding ink within its bars' extent. Measured
// against the middle line's module; -1 when no way of reading the page keeps every line's runs.
double worstBarOnEveryLine(const cv::Mat& page, const std::vector<int>& want) {
    int modules = 0;
    for (const int n : want) modules += n;
    const std::vector<int> reversed(want.rbegin(), want.rend());
    const cv::Mat dark = page < 128;
    const cv::Mat turned = dark.t();
    double best = -1;
    for (const cv::Mat* lines : {&dark, &turned}) {
        const int middle = lines->rows / 2;
        const uchar* m = lines->ptr<uchar>(middle);
        const std::vector<int> runs = qm::test::runsBetweenMarks(m, lines->cols);
        if (runs.size() != want.size()) continue;
        int first = 0;
        while (m[first] == 0) ++first;
        int extent = 0;
        for (const int r : runs) extent += r;
        const double module = double(extent) / modules;
        const auto inSymbol = [&](int line) {
            const uchar* p = lines->ptr<uchar>(line);
            return std::any_of(p + std::max(0, first - 2),
                               p + std::min(lines->cols, first + extent + 2),
                               [](uchar v) { return v != 0; });
        };
        int top = middle, bottom = middle;
        while (top > 0 && inSymbol(top - 1)) --top;
        while (bottom + 1 < lines->rows && inSymbol(bottom + 1)) ++bottom;
        for (const auto* order : {&want, &reversed}) {
            double worst = 0;
            for (int line = top; line <= bottom && worst >= 0; ++line) {
                const std::vector<int> r =
                    qm::test::runsBetweenMarks(lines->ptr<uchar>(line), lines->cols);
                if (r.size() != want.size()) {
                    worst = -1;
                    break;
                }
                for (std::size_t i = 0; i < r.size(); ++i)
                    worst = std::max(worst, std::abs(r[i] - (*order)[i] * module));
            }
            if (worst >= 0 && (best < 0 || worst < best)) best = worst;
        }
    }
    return best;
}

std::string readCode(const cv::Mat& page) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    hints.setTryHarder(true);
    const auto read = ZXing::ReadBarcode(
        {page.data, page.cols, page.rows, ZXing::ImageFormat::Lum, int(page.step)}, hints);
    return read.isValid() ? read.text() : std::string();
}

// The text zbar reads from the page, under a locale of its own; none when it reads nothing.
// Without zbarimg on the machine, an empty optional.
std::optional<std::string> zbarRead(const cv::Mat& page, const QTemporaryDir& dir) {
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (program.isEmpty()) return std::nullopt;
    const QString file = dir.filePath(QStringLiteral("zbar.pgm"));
    const QImage image(page.data, page.cols, page.rows, int(page.step), QImage::Format_Grayscale8);
    if (!image.save(file, "PGM")) return std::string();
    QProcess p;
    qm::test::useToolLocale(p);
    p.start(program, {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                      QStringLiteral("-Scode128.enable"), file});
    if (!p.waitForFinished(60000)) return std::string();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString();
}

cv::Size dotsAt(QSizeF mm, double dotsPerMm) {
    return cv::Size(int(std::ceil(mm.width() * dotsPerMm - 1e-9)),
                    int(std::ceil(mm.height() * dotsPerMm - 1e-9)));
}

print::PrintTaskModel taskFor(std::shared_ptr<print::IpBaseItem> item, QSizeF paper) {
    print::PrintTaskModel t;
    t.printerSetting.paperWidth = paper.width();
    t.printerSetting.paperHeight = paper.height();
    t.printerSetting.density = 8;
    t.printerSetting.speed = 3;
    t.imagePrintPreviewModel = std::move(item);
    return t;
}

// The workbench's settings a sheet is opened with; none: as a user who never changed it.
struct Setting {
    const char* name;
    std::optional<bool> whiteBorder;
    std::optional<std::optional<model::RotateOptions>> turn;
    bool cropped = false;
};
const Setting kPlain{"no white border, no turn", false, std::optional<model::RotateOptions>()};

class WorkbenchIppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rj::templates::PrinterTemplatesUtil::init(); }
    static void TearDownTestSuite() { rj::templates::PrinterTemplatesUtil::clear(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        core::StorageService::instance().open(dir.filePath("settings.json"));
    }
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    static rj::models::PrinterInfoTemplatePtr modelNamed(const char* name) {
        return rj::templates::PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(
            QString::fromLatin1(name));
    }

    // The model reaching the network printer at port through the program's own client.
    static std::shared_ptr<rj::commands::IppPrinterCommands> ippCommands(
        const rj::models::PrinterInfoTemplatePtr& m, int port) {
        rj::commands::NetworkIppPrinter::install();
        rj::models::PrinterDeviceModel device(m, {rj::enums::ConnectType::wifiAp});
        device.ippDeviceModel =
            rj::models::IppDeviceModel{"LabelTest", "127.0.0.1", port, "u", "LabelTest"};
        auto connector =
            std::make_shared<rj::commands::test::FakeConnector>(rj::enums::ConnectType::wifiAp);
        return rj::commands::IppPrinterCommands::create(connector, device);
    }

    // The preview's Print button to the printer at the peer: the check before the job, the
    // runner until it ends; the pages the printer kept of the job, or none when it failed.
    static std::vector<cv::Mat> printToPeer(
        const IppEvePeer& peer, const rj::models::PrinterInfoTemplatePtr& m,
        std::vector<print::PrintTaskModel> tasks,
        std::vector<std::pair<unsigned, unsigned>>* points = nullptr) {
        const auto ipp = ippCommands(m, peer.port());
        if (!ipp) return {};
        const print::ConnectionSource source = [ipp] {
            return std::make_shared<print::CommandsConnection>(ipp);
        };
        qm::test::Running<std::optional<QString>> check(
            print::checkPrinterBeforeJob(source, tasks.front().printerSetting));
        const auto& checked = check.wait();
        if (checked.error || !checked.value || *checked.value) {
            ADD_FAILURE() << "the printer was refused before the job";
            return {};
        }
        print::PrintProgressBloc::Options options;
        options.connection = source;
        std::optional<print::PrintProgressState> end;
        {
            print::PrintProgressBloc runner(std::move(tasks), options);
            StreamSubscription sub =
                runner.stream().listen([&end](const print::PrintProgressState& s) {
                    if (s.kind == print::PrintProgressState::Kind::update &&
                        (s.stateType == print::PrintProgressStateType::done ||
                         s.stateType == print::PrintProgressStateType::failed))
                        end = s;
                });
            EXPECT_TRUE(qm::test::pumpUntil([&] { return end.has_value(); }));
            EXPECT_TRUE(qm::test::runToEnd(runner.close()));
        }
        if (!end || end->stateType != print::PrintProgressStateType::done) {
            ADD_FAILURE() << "the job did not end as done: "
                          << (end ? end->message.toStdString() : std::string("no end"));
            return {};
        }
        QStringList documents;
        const int job = ipp->taskStream() ? ipp->taskStream()->jobId() : 1;
        EXPECT_TRUE(
            qm::test::pumpUntil([&] { return !(documents = peer.documents(job)).isEmpty(); }));
        return documents.size() == 1 ? qm::test::readRasterPages(documents.front(), points)
                                     : std::vector<cv::Mat>();
    }

    // The PDF workbench with the sheet cut into its 21 labels on 50 x 30 mm paper (or
    // `paper`), with the workbench's own default algorithm and the setting's options.
    void openSheet(const Setting& setting = kPlain, QSizeF paper = QSizeF(50, 30)) {
        const QString sheet = dir.filePath("21-up labels 63.5 x 38.1 mm on A4.pdf");
        ASSERT_TRUE(fx::writePdf(sheet, {{QPageSize(QPageSize::A4), drawFnskuSheet}}));
        ImageState& state = ImageWorkbenchPage::sharedState(ImageFromType::pdf);
        state.close();
        state.setDitherer(ImageState::defaultDitherer());
        // The shared state may hold another test's options: it is given the setting's, or the
        // defaults of a user who never changed them.
        core::Storage::remove(PdfStorage::kAiBorder);
        core::Storage::remove(PdfStorage::kRotateOptions);
        PdfStorage::setAiBorder(setting.whiteBorder.value_or(PdfStorage::aiBorder()));
        PdfStorage::setRotateOptions(setting.turn.value_or(PdfStorage::rotateOptions()));
        state.applyStoredPdfOptions();
        page_ = std::make_unique<ImageWorkbenchPage>(ImageFromType::pdf);
        state.applyPaperSize(paper);
        ASSERT_TRUE(qm::test::runToEnd(page_->dropFiles({sheet})));
        ASSERT_EQ(state.items().size(), 21);
        const auto settled = [&] {
            return qm::test::pumpUntil([&] {
                if (state.isLoading()) return false;
                for (const auto& item : state.items())
                    if (!item.currentResult) return false;
                return true;
            });
        };
        ASSERT_TRUE(settled());
        if (setting.cropped) {
            // Each label cropped in the editor into its margins, its code and lines whole (the
            // crop of every page leaves a sheet's labels as cut).
            model::ImageTransformOptions crop;
            crop.cropRect = QRectF(QPointF(0.03, 0.06), QPointF(0.97, 0.94));
            for (int i = 0; i < state.items().size(); ++i) {
                state.setCurrentIndex(i);
                const cv::Mat mat = model::applyTransformations(
                    rj::dithers::PictureCodec::decode(state.items().at(i).image.fileBytes), crop);
                const rj::models::RjFileImage edited{rj::dithers::PictureCodec::encodePng(mat),
                                                     mat.cols, mat.rows,
                                                     rj::models::RjFileImageType::png};
                ASSERT_TRUE(qm::test::runToEnd(state.applyEditedImage(edited, crop)));
                ASSERT_EQ(state.items().at(i).pdfOrigin->edits.size(), 1u);
            }
            ASSERT_TRUE(settled());
        }
        items_ = workbenchPrintItems(state);
    }
    void closeSheet() {
        items_.clear();
        ImageWorkbenchPage::sharedState(ImageFromType::pdf).close();
        page_.reset();
    }

    QTemporaryDir dir;
    std::unique_ptr<ImageWorkbenchPage> page_;
    QList<std::shared_ptr<WorkbenchPrintItem>> items_;
};

// A label as the job gets it at `d` dots a millimetre: at whole dots the page made 1-bit at
// the item's own resolution, else drawn again at the printer's. Empty when it was not drawn.
cv::Mat labelAt(WorkbenchPrintItem& item, double d) {
    if (d == std::round(d)) {
        item.setDpi(int(d));
        qm::test::Running<rj::dithers::ImageAfterDither> drawing(item.ditherResultAsync());
        const auto& r = drawing.wait();
        return r.value ? r.value->mat() : cv::Mat();
    }
    qm::test::Running<std::optional<rj::dithers::ImageAfterDither>> drawing(
        item.ditherResultAtAsync(d));
    const auto& r = drawing.wait();
    return r.value && *r.value ? (*r.value)->mat() : cv::Mat();
}

// Labels of every column and of rows top to bottom.
constexpr int kPicked[] = {0, 4, 8, 12, 16, 20};

// An 8 and a 12 dots/mm model to printers that list none of their resolutions: six labels
// printed, six pages of the label's size at the resolution the printer takes, each code read
// and each bar and space about a dot at most from its whole modules (resampled by nearest
// dots, none was read at 200 dpi).
TEST_F(WorkbenchIppTest, FnskuLabelsDrawnAgainAtThePrintersOwnDots) {
    ASSERT_NO_FATAL_FAILURE(openSheet());
    ASSERT_EQ(items_.size(), 21);
    const struct {
        const char* model;
        QByteArray listed;
        int dpi;
    } cases[] = {
        {"KC33", "200dpi,300dpi", 200},
        {"KC33", "300dpi", 300},
        {"KJ71", "200dpi,300dpi", 300},
        {"KJ71", "200dpi", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " to " + c.listed.toStdString());
        IppEvePeer peer(IppEvePeer::standardAttributes(c.listed), IppEvePeer::Announce::no,
                        IppEvePeer::Jobs::endAtOnce);
        if (!peer.ready())
            GTEST_SKIP() << "ippeveprinter did not start: " << peer.log().toStdString();
        const auto m = modelNamed(c.model);
        ASSERT_TRUE(m);
        std::vector<print::PrintTaskModel> tasks;
        for (const int k : kPicked) {
            // As the preview sets it: the model's own resolution.
            items_[k]->setDpi(m->fields().dotsPerMM);
            tasks.push_back(taskFor(items_[k], QSizeF(50, 30)));
        }
        const std::vector<cv::Mat> pages = printToPeer(peer, m, std::move(tasks));
        ASSERT_EQ(pages.size(), std::size(kPicked));
        const cv::Size want = dotsAt(QSizeF(50, 30), c.dpi / 25.4);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("label " + std::to_string(kPicked[i]));
            const cv::Mat& page = pages[i];
            EXPECT_TRUE(page.size() == want || page.size() == cv::Size(want.height, want.width))
                << page.cols << " x " << page.rows;
            const std::string text = labelText(kPicked[i]);
            EXPECT_EQ(readCode(page), text) << "the printed code cannot be read";
            const double worst = worstBar(page, code128Runs(text));
            EXPECT_GE(worst, 0) << "bars or spaces lost or split";
            EXPECT_LE(worst, 1.0) << "a bar or space off its whole modules";
        }
    }
    closeSheet();
}

// The byte languages print the page the preview shows at the model's 8 or 12 dots a
// millimetre: each label drawn from the sheet once at those dots, never drawn at a scale of its
// own and resized again, so its bars keep within a dot of whole modules and it reads. At 600
// dpi, where the label drawn finest would pass the engine's bounds, it is drawn less fine.
TEST_F(WorkbenchIppTest, FnskuLabelsDrawnOnceAtTheByteLanguagesDots) {
    ASSERT_NO_FATAL_FAILURE(openSheet());
    ASSERT_EQ(items_.size(), 21);
    for (const double d : {8.0, 12.0, 600 / 25.4}) {
        for (const int k : kPicked) {
            SCOPED_TRACE(std::to_string(d) + " dots/mm, label " + std::to_string(k));
            const cv::Mat label = labelAt(*items_[k], d);
            ASSERT_FALSE(label.empty()) << "the page was not drawn";
            if (d != std::round(d)) {
                EXPECT_EQ(label.cols, int(std::ceil(50 * d - 1e-9)));
            }
            const std::string text = labelText(k);
            EXPECT_EQ(readCode(label), text);
            const double worst = worstBar(label, code128Runs(text));
            EXPECT_GE(worst, 0) << "bars or spaces lost or split";
            EXPECT_LE(worst, 1.0) << "a bar or space off its whole modules";
        }
    }
    closeSheet();
}

// The road users take: with the workbench's settings as never changed (white border on, the
// turn that saves paper) and with each setting changed, on the sheet's own label paper and on
// 100 x 150 mm, the byte languages' 8 and 12 dots a millimetre and an IPP printer's 200, 203, 300
// and 600 dpi (the page drawn again at the printer's dots) draw each label once as the rectangle
// the workbench shows, at its dots. Each code reads (zxing, and zbar where installed) and every
// bar and space is within a dot of its whole modules.
TEST_F(WorkbenchIppTest, FnskuLabelsWithinADotOnEveryRoadAndSetting) {
    const Setting settings[] = {
        {"as never changed", std::nullopt, std::nullopt},
        {"white border off", false, std::nullopt},
        {"white border on, no turn", true, std::optional<model::RotateOptions>()},
        {"turned right", true, model::RotateOptions::clockwise90},
        {"cropped", std::nullopt, std::nullopt, true},
    };
    const double roads[] = {8, 12, 200 / 25.4, 203 / 25.4, 300 / 25.4, 600 / 25.4};
    const int labels[] = {0, 10, 20};
    for (const QSizeF paper : {QSizeF(50, 30), QSizeF(100, 150)}) {
        for (const Setting& setting : settings) {
            SCOPED_TRACE(std::string(setting.name) + " on " + std::to_string(int(paper.width())) +
                         " x " + std::to_string(int(paper.height())) + " mm");
            ASSERT_NO_FATAL_FAILURE(openSheet(setting, paper));
            if (!setting.whiteBorder && !setting.turn) {
                const DitherSettings s =
                    ImageWorkbenchPage::sharedState(ImageFromType::pdf).settings();
                EXPECT_TRUE(s.isAi);
                EXPECT_EQ(s.rotateOptions, model::RotateOptions::counterClockwise90);
            }
            for (const double d : roads) {
                for (const int k : labels) {
                    SCOPED_TRACE(std::to_string(d * 25.4) + " dpi, label " + std::to_string(k));
                    const cv::Mat label = labelAt(*items_[k], d);
                    ASSERT_FALSE(label.empty()) << "the page was not drawn";
                    const std::string text = labelText(k);
                    EXPECT_EQ(readCode(label), text) << "zxing cannot read it";
                    if (const auto zbar = zbarRead(label, dir)) {
                        EXPECT_EQ(*zbar, text) << "zbar cannot read it";
                    }
                    // Every line across the bars, the first and the last too.
                    const double worst = worstBarOnEveryLine(label, code128Runs(text));
                    EXPECT_GE(worst, 0) << "bars or spaces lost or split on some line";
                    // Each edge is rounded to its nearest dot from a drawing sixteen times
                    // finer, so a run is within a dot and the thirty-second of a dot either
                    // edge may be misjudged by.
                    EXPECT_LE(worst, 1.0 + 1.0 / 16) << "a bar or space off its whole modules";
                }
            }
            closeSheet();
        }
    }
}

// One paper, one page: a label and a workbench picture printed on the same paper to a network
// printer reach it as pages of one size, ceil(mm × dots/mm) at the resolution it takes and the
// paper's size in whole points; where the printer lists one within a dot of the model's, the
// model's page whole (a standard printer has no rows to spare).
TEST_F(WorkbenchIppTest, ALabelAndAWorkbenchPageOfOnePaperAreOnePageSize) {
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 10; x < 290; x += 6)
        for (int y = 10; y < 190; ++y) picture.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const rj::models::RjFileImage image{png, picture.width(), picture.height(),
                                        rj::models::RjFileImageType::png};
    // The papers the printer lists.
    const QSizeF papers[] = {{50, 30}, {40, 30}};
    const struct {
        const char* model;
        QByteArray listed;
        std::optional<int> dpi;  // none: the model's own resolution
    } cases[] = {
        {"KC33", "200dpi,300dpi", 200}, {"KC33", "300dpi", 300}, {"KC33", "203dpi,300dpi", {}},
        {"KC33", "600dpi", 600},        {"KJ71", "200dpi", 200}, {"KJ71", "300dpi", 300},
    };
    for (const auto& c : cases) {
        IppEvePeer peer(IppEvePeer::standardAttributes(c.listed), IppEvePeer::Announce::no,
                        IppEvePeer::Jobs::endAtOnce);
        if (!peer.ready())
            GTEST_SKIP() << "ippeveprinter did not start: " << peer.log().toStdString();
        const auto m = modelNamed(c.model);
        ASSERT_TRUE(m);
        const int d = m->fields().dotsPerMM;
        for (const QSizeF& paper : papers) {
            SCOPED_TRACE(std::string(c.model) + " to " + c.listed.toStdString() + ", paper " +
                         std::to_string(paper.width()) + " x " + std::to_string(paper.height()));
            auto list = std::make_shared<model::DrawList>();
            list->push_back(test::codeElement(model::CodeEncodingType::code128,
                                              QStringLiteral("QM-57"), QPointF(1, 1),
                                              QSizeF(paper.width() - 2, paper.height() - 2)));
            auto label = std::make_shared<print::IpLabelItem>(
                list, model::CanvasGeometry::rectangle(paper), print::canvasPageRenderer());
            label->setDpi(d);
            ImageState state(ImageConfig::picture());
            state.applyPaperSize(paper);
            ASSERT_TRUE(qm::test::runToEnd(state.addImages({image})));
            const auto pictures = workbenchPrintItems(state);
            ASSERT_EQ(pictures.size(), 1);
            pictures.front()->setDpi(d);
            std::vector<std::pair<unsigned, unsigned>> points;
            const std::vector<cv::Mat> pages = printToPeer(
                peer, m, {taskFor(label, paper), taskFor(pictures.front(), paper)}, &points);
            ASSERT_EQ(pages.size(), 2u);
            const std::pair<unsigned, unsigned> paperPoints(
                unsigned(std::lround(paper.width() * 72 / 25.4)),
                unsigned(std::lround(paper.height() * 72 / 25.4)));
            // Drawn again at a printer's dpi, the page's whole dots may make a point more.
            const int slack = c.dpi ? 1 : 0;
            const auto near = [&](unsigned w, unsigned h) {
                return std::abs(int(w) - int(paperPoints.first)) <= slack &&
                       std::abs(int(h) - int(paperPoints.second)) <= slack;
            };
            for (const auto& [w, h] : points) {
                EXPECT_TRUE(near(w, h) || near(h, w)) << w << " x " << h << " pt";
            }
            EXPECT_EQ(pages[0].size(), pages[1].size())
                << "label " << pages[0].cols << " x " << pages[0].rows << ", workbench "
                << pages[1].cols << " x " << pages[1].rows;
            const cv::Size want = dotsAt(paper, c.dpi ? *c.dpi / 25.4 : double(d));
            for (const cv::Mat& page : pages) {
                EXPECT_TRUE(page.size() == want || page.size() == cv::Size(want.height, want.width))
                    << page.cols << " x " << page.rows << ", not " << want.width << " x "
                    << want.height;
            }
            // The picture's bars are on its page, not lost.
            EXPECT_GT(pages[1].total() - std::size_t(cv::countNonZero(pages[1])), 0u);
            state.close();
        }
    }
}

}  // namespace workbench_ipp_test
}  // namespace qm::pages
