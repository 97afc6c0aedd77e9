#pragma once
// What the tests that print one label through every printer road share: the label, the page
// as the head gets it, the task for it, the network printer's client and the socket link, and
// the checks that every page a printer got is that label.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <opencv2/core.hpp>
#include <random>

#include "../canvas_kit/painter_fixtures.h"
#include "canvas_kit/shape_painter.h"
#include "commands_test_support.h"
#include "emulator_connection.h"
#include "ipp_eve_peer.h"
#include "print_job/canvas_page_renderer.h"
#include "print_job/ip_base_item.h"
#include "print_job/print_preview_bloc.h"
#include "print_job/print_progress_bloc.h"
#include "print_job/print_start.h"
#include "printer_emulator.h"
#include "ribbonjet/commands/ipp_network_printer.h"
#include "ribbonjet/commands/ipp_printer_commands.h"
#include "ribbonjet/commands/ribbonjet.h"
#include "ribbonjet/connector/socket_connector.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/isa/vtl/vtl.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"
#include "support/frame_sides.h"
#include "support/gui_app.h"
#include "support/raster_pages.h"

namespace qm::print::road_test {

using rj::test::connectToEmulator;

template <class F>
bool waitFor(F done, qint64 ms = qm::test::kWaitGuard.count()) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

inline QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture of greys and edges, so a dither or a place that is off cannot pass.
inline QImage pictureSource() {
    QImage img(60, 45, QImage::Format_RGB32);
    std::mt19937 rng(57);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const int v = x < 8 ? 0 : int((x * 4 + y * 2 + rng() % 90) % 256);
            img.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return img;
}

// Text, a QR code and a picture, each in its own part of a w x h mm label; the picture carries
// its dithered result at the editor's resolution, as a saved label does.
inline std::shared_ptr<const model::DrawList> labelElements(double w, double h) {
    auto list = std::make_shared<model::DrawList>();
    list->push_back(test::textElement(QStringLiteral("Q7"), QPointF(0.5, 0.5),
                                      QSizeF(w * 0.45, h * 0.35), h * 0.25));
    const double side = std::min(w, h) * 0.45;
    list->push_back(test::codeElement(model::CodeEncodingType::qrCode, QStringLiteral("QM-57"),
                                      QPointF(w * 0.5, 0.5), QSizeF(side, side)));
    model::DrawAttributeItem pic;
    pic.id = QStringLiteral("picture");
    pic.editType = model::EditType::picture;
    pic.origin = QPointF(0.5, h * 0.5);
    pic.size = QSizeF(w * 0.4, h * 0.45);
    model::KELPictureItem p;
    const QByteArray source = png(pictureSource());
    p.imageModel.originImageModel = rj::models::RjFileImage{source, 60, 45};
    p.imageModel.editImageModel = p.imageModel.originImageModel;
    const auto alg = std::make_shared<const rj::dithers::StandardDither>(128);
    p.imageModel.ditherAlg = alg;
    const cv::Mat stored = alg->ditherImageBytes(source, pic.size, 12).mat();
    const QImage storedImage(stored.data, stored.cols, stored.rows, int(stored.step),
                             QImage::Format_Grayscale8);
    p.imageModel.afterDitherImageModel =
        rj::models::RjFileImage{png(storedImage.copy()), stored.cols, stored.rows};
    pic.pictureItem = p;
    list->push_back(pic);
    return list;
}

// The page as the printer's head gets it: turned a further half turn from the device rotation.
inline cv::Mat forTheHead(const cv::Mat& page, rj::models::PrintRotateType device) {
    using rj::models::PrintRotateType;
    cv::Mat out;
    switch (device) {
        case PrintRotateType::rotate0:
            cv::rotate(page, out, cv::ROTATE_180);
            break;
        case PrintRotateType::rotate90:
            cv::rotate(page, out, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        case PrintRotateType::rotate180:
            out = page.clone();
            break;
        case PrintRotateType::rotate270:
            cv::rotate(page, out, cv::ROTATE_90_CLOCKWISE);
            break;
    }
    return out;
}

// The label of labelElements as the preview keeps it, at a model's dots.
inline std::shared_ptr<IpLabelItem> labelItem(double w, double h, int dotsPerMm) {
    auto item = std::make_shared<IpLabelItem>(
        labelElements(w, h), model::CanvasGeometry::rectangle(QSizeF(w, h)), canvasPageRenderer());
    item->setDpi(dotsPerMm);
    return item;
}

// A frame of `stroke` mm whose outline runs `inset` mm in from the edges of a w x h mm label.
inline model::DrawAttributeItem frameAround(double w, double h, double stroke, double inset) {
    const double pad = canvas::ShapeSizingConfig::renderPadding(false, stroke).left();
    return test::shapeElement(model::ShapeType::rectangle, QPointF(inset - pad, inset - pad),
                              QSizeF(w - 2 * inset + 2 * pad, h - 2 * inset + 2 * pad), stroke);
}

// A label of these elements at a model's dots.
inline std::shared_ptr<IpLabelItem> itemOf(model::DrawList elements, double w, double h,
                                           int dotsPerMm) {
    auto item = std::make_shared<IpLabelItem>(
        std::make_shared<const model::DrawList>(std::move(elements)),
        model::CanvasGeometry::rectangle(QSizeF(w, h)), canvasPageRenderer());
    item->setDpi(dotsPerMm);
    return item;
}

// The page as the preview shows it at its item's dots, or drawn anew at a printer's own, from a
// fresh item: nothing the job draws is reused.
inline cv::Mat drawnPage(const std::shared_ptr<IpLabelItem>& fresh,
                         std::optional<double> printerDotsPerMm) {
    if (printerDotsPerMm) {
        test::Running<std::optional<rj::dithers::ImageAfterDither>> drawn(
            fresh->ditherResultAtAsync(*printerDotsPerMm));
        const auto& r = drawn.wait();
        EXPECT_FALSE(r.error);
        return r.value && *r.value ? (*r.value)->mat().clone() : cv::Mat();
    }
    test::Running<rj::dithers::ImageAfterDither> page(fresh->ditherResultAsync());
    const auto& r = page.wait();
    EXPECT_FALSE(r.error);
    return r.value ? r.value->mat().clone() : cv::Mat();
}

// The label as the preview shows it at the model's dots, or drawn anew at a printer's own.
inline cv::Mat previewOf(double w, double h, int dotsPerMm,
                         std::optional<double> printerDotsPerMm) {
    return drawnPage(labelItem(w, h, dotsPerMm), printerDotsPerMm);
}

// The job as the print dialog makes it from the preview: its pages with the copies and their
// order set there, each task made when the job reaches it.
inline PrintTaskList dialogTasks(const ItemList& pages, int copies, bool collate) {
    PrintPreviewBloc preview(pages, {});
    preview.add(PrintPreviewInitialEvent{});
    preview.add(PrintPreviewPrintCountChanged{copies});
    preview.add(PrintPreviewEventUpdatePrintByCollate{collate});
    const bool set = waitFor([&] {
        const PrintPreviewState& s = preview.state();
        return s.kind == PrintPreviewState::Kind::normal && s.printCount == copies &&
               s.printByCollate == collate;
    });
    EXPECT_TRUE(set) << "the preview did not take its copies";
    test::Running<PrintTaskList> building(printTaskList(preview.state(), std::nullopt, nullptr));
    const auto& built = building.wait();
    EXPECT_FALSE(built.error);
    return built.value ? *built.value : PrintTaskList();
}

// The page of each task of a job of `pages` pages, `copies` times, collated or page by page.
inline std::vector<int> pageOrder(int pages, int copies, bool collate) {
    std::vector<int> order;
    for (int i = 0; i < pages * copies; ++i) order.push_back(collate ? i % pages : i / copies);
    return order;
}

// The dots of an image the printer emulator decoded, cut to `size` (dark dots 255).
inline cv::Mat imageDots(const rj::test::EmulatedImage& image, cv::Size size) {
    cv::Mat out(size, CV_8U, cv::Scalar(0));
    for (int y = 0; y < std::min(size.height, image.height); ++y) {
        for (int x = 0; x < std::min(size.width, image.rowBytes * 8); ++x) {
            const auto byte = uchar(image.rows[qsizetype(y) * image.rowBytes + x / 8]);
            if (byte & (0x80 >> (x % 8))) out.at<uchar>(y, x) = 255;
        }
    }
    return out;
}

// The frame of a page the printer got (dark dots 255): its four sides whole, each within
// `band` dots of the dark dots' box.
inline test::FrameSides frameOf(const cv::Mat& page, int band) {
    return test::frameSides(
        page.cols, page.rows, [&](int x, int y) { return page.at<uchar>(y, x) != 0; }, band);
}

// Every page is the label: the same dots, dark where the preview is dark (pages and want
// hold 255 for a dark dot).
inline void expectEveryPage(const std::vector<cv::Mat>& pages, const cv::Mat& want) {
    ASSERT_GT(cv::countNonZero(want), 0) << "an empty label";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_EQ(pages[i].size(), want.size());
        EXPECT_GT(cv::countNonZero(pages[i]), 0) << "a blank page";
        EXPECT_EQ(cv::countNonZero(pages[i] != want), 0) << "the page is not the preview's";
    }
}

// Every image the printer emulator decoded from index `from` on is the page its head gets
// (8-bit, dark below mid grey).
inline void expectEveryImage(const std::vector<rj::test::EmulatedImage>& images, std::size_t from,
                             const cv::Mat& head) {
    ASSERT_GT(cv::countNonZero(head < 128), 0) << "an empty label";
    const int perRow = (head.cols + 7) / 8;
    const QByteArray want = rj::commands::test::pack(head);
    for (std::size_t i = from; i < images.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        ASSERT_GE(images[i].rowBytes, perRow);
        ASSERT_EQ(images[i].height, head.rows);
        EXPECT_EQ(images[i].rowsCut(perRow), want) << "the printed page is not the preview's";
    }
}

// The whole pages of a job as ippeveprinter spooled them, read by libcups once the document
// stops growing (a cancelled or cut job's last page may be short, and is left out); dark dots
// 255.
inline std::vector<cv::Mat> spooledPages(const rj::commands::test::IppEvePeer& peer, int jobId) {
    QStringList documents;
    waitFor([&] { return !(documents = peer.documents(jobId)).isEmpty(); }, 30000);
    if (documents.size() != 1) {
        ADD_FAILURE() << documents.size() << " documents for job " << jobId;
        return {};
    }
    qint64 size = -1;
    waitFor(
        [&] {
            const qint64 now = QFileInfo(documents.front()).size();
            if (now == size) return true;
            size = now;
            QThread::msleep(200);
            return false;
        },
        30000);
    std::vector<cv::Mat> pages =
        test::readRasterPages(documents.front(), nullptr, nullptr, test::RasterPages::wholeOnly);
    for (cv::Mat& page : pages) page = page < 128;
    return pages;
}

inline PrintTaskModel taskFor(const std::shared_ptr<IpLabelItem>& item) {
    PrintTaskModel t;
    t.printerSetting.paperWidth = item->geometry().width;
    t.printerSetting.paperHeight = item->geometry().height;
    t.printerSetting.density = 8;
    t.printerSetting.speed = 3;
    t.imagePrintPreviewModel = item;
    return t;
}

// An access-point connection of the model to the network printer at port, through the
// program's own client maker: the dialect comes from the printer's answers.
inline std::shared_ptr<rj::commands::IppPrinterCommands> ippCommands(
    const rj::models::PrinterInfoTemplatePtr& model, int port) {
    rj::commands::NetworkIppPrinter::install();
    rj::models::PrinterDeviceModel device(model, {rj::enums::ConnectType::wifiAp});
    device.ippDeviceModel =
        rj::models::IppDeviceModel{"LabelTest", "127.0.0.1", port, "u", "LabelTest"};
    auto connector =
        std::make_shared<rj::commands::test::FakeConnector>(rj::enums::ConnectType::wifiAp);
    return rj::commands::IppPrinterCommands::create(connector, device);
}

// A test over the socket transport: the built-in templates loaded, the facade's connector the
// test's own.
template <class Param>
class SocketLinkTest : public ::testing::TestWithParam<Param> {
protected:
    static void SetUpTestSuite() {
        test::guiApp();
        rj::templates::PrinterTemplatesUtil::init();
    }
    static void TearDownTestSuite() { rj::templates::PrinterTemplatesUtil::clear(); }
    void SetUp() override {
        rj::isa::VTL::instance()->reset();
        rj::commands::Ribbonjet::rjConnectors().reset();
        rj::commands::Ribbonjet::rjConnectors().socketConnector = link_;
    }
    void TearDown() override {
        test::Running<bool> done([]() -> QCoro::Task<bool> {
            co_await rj::commands::Ribbonjet::disconnect();
            co_return true;
        }());
        done.wait();
        QThreadPool::globalInstance()->waitForDone();
        rj::commands::Ribbonjet::rjConnectors().reset();
        rj::isa::VTL::instance()->reset();
    }

    std::shared_ptr<rj::connector::SocketConnector> link_ =
        std::make_shared<rj::connector::SocketConnector>();
};

}  // namespace qm::print::road_test
