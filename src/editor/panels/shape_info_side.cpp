#include "editor/panels/shape_info_side.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editor/model/shape_sizing.h"
#include "editor/panels/item_info_base_side.h"
#include "l10n/translate_keys.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/switch_row.h"
#include "widgets/helpers/key_stop.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::panels {

using l10n::translate;

namespace {

double floorTenth(double v) {
    return std::floor(v * 10 + 1e-9) / 10;
}

// The radius the element holds, whatever its size leaves room for.
double storedRoundedCorner(const model::DrawAttributeItem& e) {
    if (!e.shapeItem) return 0;
    return std::max(
        0.0, editor::ShapeItemCompatibility::normalizeLoadedShape(*e.shapeItem).roundedCorner);
}

// A horizontal line in a dash pattern; a tap anywhere on it picks the style.
class DashPreview : public QWidget {
public:
    DashPreview(QString pattern, bool current, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), pattern_(std::move(pattern)), current_(current), onTap_(onTap) {
        setFixedSize(30, 20);
        setCursor(Qt::PointingHandCursor);
        setProperty("current", current);
        // A Tab stop: Space or Enter picks the style as a tap does.
        widgets::KeyStop::install(this, [this] {
            if (onTap_) onTap_();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPen pen(QColor::fromRgba(current_ ? widgets::Ui::kAccent : 0xFF4D4D4D), 2);
        if (!pattern_.isEmpty()) {
            QList<qreal> dashes;
            for (const QString& s : pattern_.split(',')) dashes << s.toDouble() / 2;
            pen.setDashPattern(dashes);
            // Square caps would close the one- and two-pixel gaps.
            pen.setCapStyle(Qt::FlatCap);
        }
        p.setPen(pen);
        p.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
        if (hasFocus()) widgets::paintFocusRing(p, QRectF(rect()), 4);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    QString pattern_;
    bool current_;
    std::function<void()> onTap_;
};

}  // namespace

const std::array<DashStyle, 5>& ShapeInfoSide::dashStyles() {
    static const std::array<DashStyle, 5> s{{
        {QString(), QString()},
        {QStringLiteral("1,1,1,1"), QStringLiteral("6,2")},
        {QStringLiteral("0.5,0.5,0.5,0.5"), QStringLiteral("3,1")},
        {QStringLiteral("2,1,0.5,1"), QStringLiteral("20,1,2,1")},
        {QStringLiteral("2,1,0.5,1,0.5,1"), QStringLiteral("17,1,2,1,2,1")},
    }};
    return s;
}

std::optional<int> ShapeInfoSide::currentDashStyle(const model::KELShapeItem& shape) {
    const QString v =
        shape.dashValues.isEmpty() && shape.isDash ? QStringLiteral("1,1,1,1") : shape.dashValues;
    for (int i = 0; i < int(dashStyles().size()); ++i)
        if (dashStyles()[i].stored == v) return i;
    return std::nullopt;
}

// Strokes and corners are set in millimetres whatever the label's unit: a tenth of a
// millimetre is finer than the two decimals an inch is shown with.
const QString ShapeInfoSide::kMillimetres = QStringLiteral(" (mm)");

double ShapeInfoSide::lineThicknessMax(double paperMax, double current) {
    return std::max(floorTenth(paperMax), current);
}

double ShapeInfoSide::roundedCornerMax(const model::DrawAttributeItem& e) {
    const double stroke = e.shapeItem ? e.shapeItem->strokeWidth : 0;
    return std::max(floorTenth(editor::ShapeSizingConfig::maxRoundedCorner(e.size, stroke)),
                    storedRoundedCorner(e));
}

ShapeInfoSide::ShapeInfoSide(const model::DrawAttributeItem& e, PanelEditor* editor,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("shapeInfoSide"));
    QPointer<PanelEditor> ed(editor);
    const model::KELShapeItem shape = e.shapeItem.value_or(model::KELShapeItem{});
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        ItemInfoBaseSide::buildTitleWithPadding(translate(QStringLiteral("Shape")), this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(24);
    col->addLayout(body);

    auto* dashes = new QWidget(this);
    auto* dashRow = new QHBoxLayout(dashes);
    dashRow->setContentsMargins(0, 0, 0, 0);
    const auto cur = currentDashStyle(shape);
    for (int i = 0; i < int(dashStyles().size()); ++i) {
        const QString stored = dashStyles()[i].stored;
        auto* pv = new DashPreview(
            dashStyles()[i].preview, cur == i,
            [ed, stored] {
                if (ed) ed->upDataDrawShape({}, stored, {});
            },
            dashes);
        pv->setObjectName(QStringLiteral("dashStyle%1").arg(i));
        // A line drawn, no words: said as the style's title and its place.
        widgets::showText(pv, "accessibleName",
                          l10n::uiText("Style") + QStringLiteral(" %1").arg(i + 1));
        if (i) dashRow->addStretch();
        dashRow->addWidget(pv);
    }
    body->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Style")), .child = dashes}, this));

    if (shape.shapeType != model::ShapeType::line) {
        auto* ratio = new widgets::SwitchRow(
            translate(QStringLiteral("Equal Radio Stretch")),
            e.scaleMode == model::ScaleMode::equal,
            [ed](bool on) {
                BasicEdit b;
                b.changes.scaleMode = on ? model::ScaleMode::equal : model::ScaleMode::nonEqual;
                if (ed) ed->upDataBasic(b);
            },
            24, this);
        ratio->setObjectName(QStringLiteral("equalRatioSwitch"));
        body->addWidget(ratio);
    }

    const double thickMax =
        lineThicknessMax(editor ? editor->paperMaxStrokeWidth(e) : 10, shape.strokeWidth);
    auto* thick = ItemInfoBaseSide::buildNumberField(
        l10n::uiText("Line Thickness") + kMillimetres, {0.2, thickMax, 0.1, 1}, shape.strokeWidth,
        [ed](double v) {
            if (ed) ed->upDataDrawShape(v, {}, {});
        },
        this);
    thick->setObjectName(QStringLiteral("lineThicknessField"));
    body->addWidget(thick);

    // The row follows the kind of shape, not its size: a size passing through while one is
    // typed (1 mm wide) neither hides the row nor changes the radius it shows, which is cut
    // to the size only where it is drawn.
    if (shape.shapeType == model::ShapeType::roundedRectangle) {
        auto* corner = ItemInfoBaseSide::buildNumberField(
            l10n::uiText("Rounded Corner") + kMillimetres, {0.0, roundedCornerMax(e), 0.1, 1},
            storedRoundedCorner(e),
            [ed](double v) {
                if (ed) ed->upDataDrawShape({}, {}, v);
            },
            this);
        corner->setObjectName(QStringLiteral("roundedCornerField"));
        body->addWidget(corner);
    }
}

}  // namespace qm::panels

#include "moc_shape_info_side.cpp"
