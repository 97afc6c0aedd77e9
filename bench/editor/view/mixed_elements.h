#pragma once
// The element mix of the editor benchmarks: texts, codes (Code 128 and QR in turn), rounded
// rectangles and dates, one kind after another, in the benchmarks' own font.

#include <QApplication>
#include <QFile>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>

#include "editor/view/edit_main_screen.h"
#include "element_model/fonts/font_registry.h"
#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/draw_attributes_list.h"
#include "support/program_setup.h"

namespace qm::bench {

// The font the mix's texts name, registered once before the benchmarks run.
inline void registerBenchFont() {
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (font.open(QIODevice::ReadOnly))
        model::FontRegistry::registerFont(QStringLiteral("BenchSans"), font.readAll());
}

// main() of the editor's widget benchmarks: set up as the program, an offscreen application,
// the mix's font.
inline int runWidgetBenchmarks(int argc, char** argv) {
    setUpAsProgram(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBenchFont();
    return runBenchmarks(argc, argv);
}

inline model::DrawAttributeItem mixedElement(int i, QPointF origin, QSizeF size) {
    using namespace qm::model;
    DrawAttributeItem e;
    e.id = QStringLiteral("e%1").arg(i);
    e.color = qm::Color::black();
    e.origin = origin;
    e.size = size;
    KELTextItem t;
    t.textStyle.fontFamily = QStringLiteral("BenchSans");
    t.textStyle.fontSize = 2;
    t.sizeCalcMode = TextCalcMode::scaled;
    switch (i % 4) {
        case 0:
            e.editType = EditType::text;
            t.content = QStringLiteral("Item %1").arg(i);
            e.textItem = t;
            break;
        case 1: {
            e.editType = i % 8 == 1 ? EditType::oneCode : EditType::twoCode;
            t.content = QStringLiteral("QM%1").arg(1000 + i);
            e.textItem = t;
            KELCodeItem c;
            c.barCodeType = i % 8 == 1 ? CodeEncodingType::code128 : CodeEncodingType::qrCode;
            e.codeItem = c;
            break;
        }
        case 2: {
            e.editType = EditType::shape;
            KELShapeItem s;
            s.shapeType = ShapeType::roundedRectangle;
            s.strokeWidth = 0.3;
            e.shapeItem = s;
            break;
        }
        default:
            e.editType = EditType::date;
            e.dateItem = KELDateItem{};
            t.content = QStringLiteral("2026-12-15");
            e.textItem = t;
            break;
    }
    return e;
}

// `count` elements of the mix in a grid filling a 100 × 150 mm label.
inline model::DrawList mixedGrid(int count) {
    model::DrawList list;
    const int columns = count <= 10 ? 5 : count <= 200 ? 10 : 25;
    const double w = 96.0 / columns;
    const int rows = (count + columns - 1) / columns;
    const double h = 146.0 / rows;
    for (int i = 0; i < count; ++i) {
        list.append(mixedElement(i, QPointF(2 + (i % columns) * w, 2 + (i / columns) * h),
                                 QSizeF(w * 0.9, h * 0.9)));
    }
    return list;
}

// `count` text elements in a grid filling a 100 × 150 mm label, each with a text of its own.
inline model::DrawList distinctTextGrid(int count) {
    model::DrawList list;
    const int columns = count <= 200 ? 10 : count <= 1000 ? 25 : 40;
    const double w = 96.0 / columns;
    const int rows = (count + columns - 1) / columns;
    const double h = 146.0 / rows;
    for (int i = 0; i < count; ++i) {
        // Every fourth element of the mix is a text; its text is the element's own.
        model::DrawAttributeItem e = mixedElement(
            0, QPointF(2 + (i % columns) * w, 2 + (i / columns) * h), QSizeF(w * 0.9, h * 0.9));
        e.id = QStringLiteral("e%1").arg(i);
        e.textItem->content = QStringLiteral("T%1").arg(i);
        list.append(e);
    }
    return list;
}

// The editor screen on a 100 × 150 mm label holding `count` elements of the mix (or, with
// `distinctTexts`, `count` texts of their own), shown, with its first turns of the event loop
// done.
inline std::unique_ptr<editor::EditMainScreen> showMixedLabel(const QString& tabId, int count,
                                                              bool distinctTexts = false) {
    auto arg = editor::EditMainScreen::newLabel(QSizeF(100, 150));
    arg.patternModel.drawInfo = distinctTexts ? distinctTextGrid(count) : mixedGrid(count);
    auto screen = std::make_unique<editor::EditMainScreen>(tabId, arg);
    screen->resize(1280, 720);
    screen->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return screen;
}

}  // namespace qm::bench
