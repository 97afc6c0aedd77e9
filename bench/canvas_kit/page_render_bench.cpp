// One print page of 100 × 150 mm holding 50 mixed elements (texts, reversed texts, 1-D and
// 2-D codes, solid and dashed shapes, dates, serial numbers) rendered at 8 and 12 dots/mm.
// Codes and dashed outlines come from their caches after the first page, as they do when a
// job prints page after page.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>

#include "canvas_kit/page_renderer.h"
#include "element_model/fonts/font_registry.h"
#include "support/program_setup.h"

using namespace qm::model;

namespace {

TextStyle benchStyle(double size) {
    TextStyle s = TextStyle::defaultStyle();
    s.fontFamily = QStringLiteral("BenchSans");
    s.fontSize = size;
    return s;
}

// Builds the same page on each call, since content, position and kind all follow from the index
// alone.
DrawList mixedPage() {
    DrawList list;
    for (int i = 0; i < 50; ++i) {
        DrawAttributeItem e;
        e.id = QString::number(i);
        e.color = qm::Color::black();
        // Five columns and ten rows: element 49 sits in column 4 of row 9, at 81 × 135.5 mm, and
        // with its 17 × 12 mm ends at 98 × 147.5, still inside the page.
        e.origin = QPointF(5 + (i % 5) * 19, 5 + (i / 5) * 14.5);
        e.size = QSizeF(17, 12);
        KELTextItem t;
        t.textStyle = benchStyle(3);
        t.sizeCalcMode = TextCalcMode::scaled;
        // Remainders 0 and 1 both give texts, so the 50 elements come to 15 texts and 7 of each
        // other kind.
        switch (i % 7) {
            case 0:
            case 1:
                e.editType = EditType::text;
                t.content = QStringLiteral("Item %1 € 3.50").arg(i);
                // True for 1, 15, 29 and 43, so four of the texts are reversed.
                e.reverseWrite = i % 14 == 1;
                e.textItem = t;
                break;
            case 2: {
                e.editType = EditType::oneCode;
                // The index makes each code's content different (QM1002, QM1009 and so on), so no
                // two codes on the page can share one cached picture.
                t.content = QStringLiteral("QM%1").arg(1000 + i);
                e.textItem = t;
                KELCodeItem c;
                c.barCodeType = CodeEncodingType::code128;
                e.codeItem = c;
                break;
            }
            case 3: {
                e.editType = EditType::twoCode;
                t.content = QStringLiteral("https://example.org/item/%1").arg(i);
                e.textItem = t;
                KELCodeItem c;
                c.barCodeType = CodeEncodingType::qrCode;
                e.codeItem = c;
                break;
            }
            case 4: {
                e.editType = EditType::shape;
                KELShapeItem s;
                // The shapes are elements 4, 11, 18, 25, 32, 39 and 46: the odd ones become
                // rounded rectangles, the even ones ellipses. Only 18 and 39 divide by 3 and stay
                // solid; the other five are dashed.
                s.shapeType = i % 2 ? ShapeType::roundedRectangle : ShapeType::ellipse;
                s.strokeWidth = 0.4;
                s.dashValues = i % 3 ? QStringLiteral("1,1") : QString();
                e.shapeItem = s;
                e.angle = 15;
                break;
            }
            case 5: {
                e.editType = EditType::date;
                KELDateItem d;
                e.dateItem = d;
                t.content = QStringLiteral("2026-12-14 10:%1").arg(i);
                e.textItem = t;
                break;
            }
            default: {
                e.editType = EditType::serialNumber;
                KELSerialNumberItem s;
                s.startNumber = QStringLiteral("%1").arg(i);
                e.serialNumberItem = s;
                t.content = QStringLiteral("SN-%1").arg(i);
                e.textItem = t;
                break;
            }
        }
        list.append(e);
    }
    return list;
}

void BM_RenderPage(benchmark::State& state) {
    const double dpmm = double(state.range(0));
    // The page is built once, outside the loop, so the timing covers rendering alone. 100 × 150 mm
    // is 800 × 1200 dots at 8 dots/mm and 1200 × 1800 at 12, which is 2.25 times as many.
    const auto request = qm::canvas::CaptureDataItem::print(
        mixedPage(), CanvasGeometry::rectangle(QSizeF(100, 150)), 0, dpmm);
    for (auto _ : state) benchmark::DoNotOptimize(qm::canvas::CanvasToImageWidget::render(request));
    state.SetLabel(QStringLiteral("%1 dots/mm").arg(dpmm).toStdString());
}
BENCHMARK(BM_RenderPage)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qm::bench::setUpAsProgram(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes the options it knows out of argc and argv here, and runBenchmarks gets what is
    // left.
    QGuiApplication app(argc, argv);
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // Has to come before the first render, because benchStyle asks for the family by this name.
    if (font.open(QIODevice::ReadOnly))
        FontRegistry::registerFont(QStringLiteral("BenchSans"), font.readAll());
    // QM_BENCH_PAGE_PNG=file keeps one page at 12 dots/mm to look at.
    if (const QByteArray out = qgetenv("QM_BENCH_PAGE_PNG");
        !out.isEmpty() && !qm::bench::isFirstOpenRun()) {
        // Rendered and saved ahead of the benchmarks, so writing the file is not part of any
        // measured time.
        qm::canvas::CanvasToImageWidget::render(
            qm::canvas::CaptureDataItem::print(mixedPage(),
                                               CanvasGeometry::rectangle(QSizeF(100, 150)), 0, 12))
            .save(QString::fromLocal8Bit(out));
    }
    return qm::bench::runBenchmarks(argc, argv);
}
