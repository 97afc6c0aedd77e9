/*
 * Plays the editor's part while a panel is under test and builds the elements to put into it. A
 * test fills the public fields, builds a panel on the editor, acts on the panel and then reads
 * calls; the queries hand the fields back as they are. The element edits leave selection
 * untouched, so a panel goes on showing the old values until the test changes selection and emits
 * changed() or rebuilds it. The free helpers make elements and drive number fields through real
 * focus and key events.
 */
#pragma once
// A recording editor for the panels: it holds a selection and a canvas record and writes
// every call a panel makes as one line of text, so a test compares what was asked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

#include "editor/panels/panel_editor.h"
#include "support/widget_app.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_number_field.h"

namespace qm::panels::test {

using model::DrawAttributeItem;
using model::DrawList;
using model::EditType;

// Twelve significant digits hide binary rounding noise and drop trailing zeros, so 110.0 is
// written as 110 and 0.1 + 0.2 as 0.3, and expected lines can be plain literals.
inline QString num(double v) {
    return QString::number(v, 'g', 12);
}

// Each line is a word for the command and then the values in a fixed order, so whole lines can be
// compared. An edit with nothing set still leaves its word and the blank after it.
class RecordingEditor : public PanelEditor {
public:
    DrawList selection;
    model::PatternCanvasInfoModel info;
    double paperMax = 10;
    // Oldest first, growing until the test clears it; a test that compares the whole list clears
    // it just before the action.
    QStringList calls;

    QString tabId() const override { return QStringLiteral("recording"); }
    DrawList selectedList() const override { return selection; }
    model::PatternCanvasInfoModel canvasInfo() const override { return info; }
    double paperMaxStrokeWidth(const DrawAttributeItem&) const override { return paperMax; }
    QStringList fonts;
    QStringList labelFontPaths() const override { return fonts; }
    // The label's texts together, as the running editor counts them after each edit.
    qsizetype textLength = 0;
    qsizetype labelTextLength() const override { return textLength; }
    void upDataFontName(bool clear, const QStringList& paths,
                        std::optional<model::KelFontRef> ref) override {
        // The flag is written as 0 or 1. A font reference is added to the same line, so one call
        // stays one entry.
        calls << QStringLiteral("font clear=%1 %2").arg(clear).arg(paths.join(','));
        if (ref) calls.last() += " ref=" + ref->toDebugString();
    }

    void upDateDrawText(const TextEdit& e) override {
        QStringList parts;
        if (e.string) parts << "string=" + *e.string;
        if (e.lineHeight) parts << "lineHeight=" + num(*e.lineHeight);
        if (e.reverseWrite) parts << QStringLiteral("reverse=%1").arg(*e.reverseWrite);
        if (e.alignment) parts << "align=" + num(e.alignment->x) + "," + num(e.alignment->y);
        calls << "text " + parts.join(' ');
    }
    void upDataTextStyle(const model::TextStyle& s) override {
        QStringList parts;
        if (s.fontSize) parts << "fontSize=" + num(*s.fontSize);
        if (s.letterSpacing) parts << "letterSpacing=" + num(*s.letterSpacing);
        calls << "style " + parts.join(' ');
    }
    void upDataFontStyle(bool on, editor::FontStyleType t) override {
        calls << QStringLiteral("fontStyle %1 %2").arg(int(t)).arg(on);
    }
    void upDataCode(std::optional<model::CodeEncodingType> type,
                    std::optional<model::PTextPosition> pos,
                    std::optional<model::CodeTextAlignment> align) override {
        // All three parts are written, with -1 for one not given: a change of the text position
        // alone reads code type=-1 pos=2 align=-1.
        calls << QStringLiteral("code type=%1 pos=%2 align=%3")
                     .arg(type ? int(*type) : -1)
                     .arg(pos ? int(*pos) : -1)
                     .arg(align ? int(*align) : -1);
    }
    void upDataBasic(const BasicEdit& b) override {
        QStringList parts;
        if (b.checkedItem) parts << "checked=" + b.checkedItem->id;
        if (b.changes.scaleMode)
            parts << QStringLiteral("scaleMode=%1").arg(int(*b.changes.scaleMode));
        if (const auto& c = b.changes.codeItem) {
            parts << QStringLiteral("contentType=%1").arg(int(c->contentType));
            // The bars keep empty parts visible: no prefix, start 00001, interval 1 and no suffix
            // give serial=|00001|1|.
            if (const auto& s = c->serialNumberItem)
                parts << "serial=" + s->prefixStr + "|" + s->startNumber + "|" +
                             QString::number(s->interval) + "|" + s->suffixStr;
        }
        calls << "basic " + parts.join(' ');
    }
    void upDateDrawDate(const model::KELDateItem::Changes& c) override {
        QStringList parts;
        if (c.isRealTime) parts << QStringLiteral("live=%1").arg(*c.isRealTime);
        if (c.timeOffset) parts << QStringLiteral("offset=%1").arg(*c.timeOffset);
        if (c.ymdFormat) parts << "ymd=" + *c.ymdFormat;
        if (c.hmsFormat) parts << "hms=" + *c.hmsFormat;
        // Only the presence of the two moments is written, since a value taken from the clock
        // would differ from run to run.
        if (c.ymdDateTime) parts << QStringLiteral("ymdDateTime");
        if (c.hmsDateTime) parts << QStringLiteral("hmsDateTime");
        calls << "date " + parts.join(' ');
    }
    void upDateDrawSerialNumber(std::optional<QString> prefix, std::optional<QString> suffix,
                                std::optional<QString> start,
                                std::optional<std::int64_t> interval) override {
        QStringList parts;
        // A given empty string still leaves its part: a cleared prefix reads prefix= while an
        // untouched one is missing from the line.
        if (prefix) parts << "prefix=" + *prefix;
        if (suffix) parts << "suffix=" + *suffix;
        if (start) parts << "start=" + *start;
        if (interval) parts << QStringLiteral("interval=%1").arg(*interval);
        calls << "serial " + parts.join(' ');
    }
    void upDataDitherOrParams(std::shared_ptr<const rj::dithers::DitherAlg> alg) override {
        QString p;
        // alg is read without a check, so the caller must pass an algorithm.
        for (const auto& d : alg->getAlgParams()) p += " " + d.key + "=" + num(d.currentValue);
        calls << "dither " + alg->key() + p;
    }
    void upDataDrawShape(std::optional<double> stroke, std::optional<QString> dash,
                         std::optional<double> corner) override {
        QStringList parts;
        if (stroke) parts << "stroke=" + num(*stroke);
        if (dash) parts << "dash=" + *dash;
        if (corner) parts << "corner=" + num(*corner);
        calls << "shape " + parts.join(' ');
    }
    void changeCanvasInfo(const model::PatternCanvasInfoModel& i) override {
        // Stored before changed() goes out, so a listener that reads canvasInfo() in answer gets
        // the new record.
        info = i;
        calls << QStringLiteral("canvas %1x%2 %3")
                     .arg(num(i.size.width()), num(i.size.height()))
                     .arg(i.shapeType == model::CanvasShape::circle ? "circle" : "rectangle");
        emit changed();
    }
};

// A new id per call keeps two elements of one kind distinct. The result is marked selected; a test
// that hands it to a real draw manager clears the mark and selects through the manager.
inline DrawAttributeItem element(EditType kind, QSizeF size = QSizeF(20, 10)) {
    DrawAttributeItem e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.editType = kind;
    e.size = size;
    e.selected = true;
    switch (kind) {
        case EditType::text:
        case EditType::date:
        case EditType::serialNumber:
            e.textItem = model::KELTextItem{.content = QStringLiteral("abc")};
            break;
        case EditType::oneCode:
        case EditType::twoCode:
            e.textItem = model::KELTextItem{.content = QStringLiteral("123456")};
            e.codeItem = model::KELCodeItem{};
            break;
        case EditType::shape:
            e.shapeItem =
                model::KELShapeItem{.strokeWidth = 0.4, .shapeType = model::ShapeType::rectangle};
            break;
        default:
            break;
    }
    // These two kinds need their own item besides the text item set in the switch.
    if (kind == EditType::date) e.dateItem = model::KELDateItem{};
    if (kind == EditType::serialNumber) e.serialNumberItem = model::KELSerialNumberItem{};
    return e;
}

// Types into a number field and ends the edit, as a user leaving the field does.
inline void typeAndLeave(widgets::FormNumberField* f, const QString& text) {
    // Selecting all makes the typed text replace the old value. The window must be active, or the
    // line has no focus to lose at the end.
    QLineEdit* line = f->field()->lineEdit();
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, text);
    line->clearFocus();
}

// The name belongs to the row around the field, and the search looks below that row, not at the
// row itself. Null comes back when either is missing.
inline widgets::FormNumberField* numberIn(QWidget* root, const QString& name) {
    auto* holder = root->findChild<QWidget*>(name);
    if (!holder) return nullptr;
    return holder->findChild<widgets::FormNumberField*>();
}

}  // namespace qm::panels::test
