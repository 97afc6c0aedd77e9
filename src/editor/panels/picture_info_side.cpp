/*
 * Builds the side panels for a material or border element and for a picture, plus the slider that
 * tunes one filter parameter. The panels read the element once, while they are being built, and
 * send every edit to the PanelEditor, either as a dither algorithm or as a change of scale mode.
 * The slider moves in whole positions counted from 0 and converts them to real values, so the
 * handle, the held value and the label must be kept in step. A drag changes the held value quietly
 * and reports it on release.
 */
#include "editor/panels/picture_info_side.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "editor/panels/code_info_side.h"
#include "editor/panels/item_info_base_side.h"
#include "l10n/translate_keys.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/switch_row.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

using l10n::translate;
using rj::dithers::DitherParams;

// The result is also the slider's highest position, so at 0 the handle cannot move. If the step
// does not divide the range evenly, the maximum is out of reach: 0 to 1 by 0.3 gives 3, and
// position 3 stands for 0.9.
int FilterParamsSlider::divisions(const DitherParams& p) {
    const double step = p.step.value_or(1);
    if (step <= 0) return 0;
    // A small tolerance keeps 1 / 0.005 at 200 despite binary fractions.
    return int(std::floor((p.maxValue - p.minValue) / step + 1e-9));
}

// Strips from the right: 0.50 becomes 0.5, and 200.00 loses both zeros and then the point.
// Requiring a point protects the zeros of the whole number, so 200 does not shrink to 2.
QString FilterParamsSlider::valueText(double v) {
    QString s = QString::number(v, 'f', 2);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) {
        const bool point = s.endsWith('.');
        s.chop(1);
        if (point) break;
    }
    return s;
}

FilterParamsSlider::FilterParamsSlider(DitherParams params, std::function<void(double)> onReleased,
                                       QWidget* parent)
    : QWidget(parent), params_(std::move(params)), onReleased_(std::move(onReleased)) {
    setObjectName(QStringLiteral("filterParamsSlider"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    slider_ = new QSlider(Qt::Horizontal, this);
    label_ = new QLabel(this);
    label_->setMinimumWidth(36);
    row->addWidget(slider_, 1);
    row->addWidget(label_);
    // Taken from the descriptor and not from the handle, so a value lying between two steps is
    // held unchanged until the user moves the slider.
    value_ = params_.currentValue;
    sync();
    // Reads params_ at each call, so it follows setParams. The cap keeps a rounding error at the
    // last position from passing the maximum.
    const auto toValue = [this](int pos) {
        return std::min(params_.maxValue, params_.minValue + pos * params_.step.value_or(1));
    };
    // Emitted only while the handle is held down; the new value waits in value_ for the release.
    connect(slider_, &QSlider::sliderMoved, this, [this, toValue](int pos) {
        value_ = toValue(pos);
        label_->setText(valueText(value_));
    });
    connect(slider_, &QSlider::valueChanged, this, [this, toValue](int pos) {
        // Only a change that is not a drag reports at once (keys, clicks on the track).
        if (slider_->isSliderDown()) return;
        const double v = toValue(pos);
        if (v == value_) return;
        value_ = v;
        label_->setText(valueText(value_));
        if (onReleased_) onReleased_(value_);
    });
    // Reports even if the handle was pressed and let go without moving, since nothing is compared
    // with the value before the drag.
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (onReleased_) onReleased_(value_);
    });
}

void FilterParamsSlider::setParams(const DitherParams& p) {
    if (p == params_) return;
    params_ = p;
    // Must come before sync, which places the handle and writes the label from value_.
    value_ = p.currentValue;
    sync();
}

void FilterParamsSlider::sync() {
    // setRange and setValue emit valueChanged; unblocked, its handler would take the snapped
    // position for a user's change, overwrite value_ and report it.
    const QSignalBlocker block(slider_);
    // The range goes first because setValue clamps to the range in force.
    slider_->setRange(0, divisions(params_));
    const double step = params_.step.value_or(1);
    // Rounds to the nearest position, as cutting off would slip a step: 0.3 / 0.1 comes out just
    // under 3 in binary and would land on 2.
    slider_->setValue(step > 0 ? int(std::lround((value_ - params_.minValue) / step)) : 0);
    label_->setText(valueText(value_));
}

namespace {

// Shared by both panels. The edit sets the scale mode alone, and the guarded pointer turns a
// toggle into a no-op once the editor is gone.
QWidget* ratioRow(const model::DrawAttributeItem& e, PanelEditor* editor, QWidget* parent) {
    QPointer<PanelEditor> ed(editor);
    auto* row = new widgets::SwitchRow(
        translate(QStringLiteral("Equal Radio Stretch")), e.scaleMode == model::ScaleMode::equal,
        [ed](bool on) {
            BasicEdit b;
            b.changes.scaleMode = on ? model::ScaleMode::equal : model::ScaleMode::nonEqual;
            if (ed) ed->upDataBasic(b);
        },
        24, parent);
    row->setObjectName(QStringLiteral("equalRatioSwitch"));
    return row;
}

}  // namespace

MaterialInfoSide::MaterialInfoSide(const model::DrawAttributeItem& e, PanelEditor* editor,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("materialInfoSide"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(ItemInfoBaseSide::buildTitleWithPadding(
        translate(e.editType == model::EditType::border ? QStringLiteral("Border")
                                                        : QStringLiteral("Material")),
        this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(ratioRow(e, editor, this));
    col->addLayout(body);
}

// Position in the list also numbers the buttons' object names, styleTab0 to styleTab2. Picking a
// tab applies the algorithm exactly as constructed here, so B/W goes back to 200 whatever was set
// on the slider.
std::vector<PictureInfoSide::StyleTab> PictureInfoSide::filterTabs() {
    return {
        {translate(QStringLiteral("Original Image")),
         std::make_shared<rj::dithers::AdaptiveIntegralDither>(15, 0.125)},
        {translate(QStringLiteral("B/W")), std::make_shared<rj::dithers::StandardDither>(200)},
        {translate(QStringLiteral("Dither Image")),
         std::make_shared<rj::dithers::AtkinsonDither>()},
    };
}

// The integral filter is recognised by its key, so its own settings do not matter. An empty result
// means the panel shows no slider.
std::optional<DitherParams> PictureInfoSide::currentDitherParams(
    const rj::dithers::DitherAlg* alg) {
    if (!alg || alg->key() == rj::dithers::AdaptiveIntegralDither().key()) return std::nullopt;
    const auto ps = alg->getAlgParams();
    if (ps.empty()) return std::nullopt;
    return ps.front();
}

PictureInfoSide::PictureInfoSide(const model::DrawAttributeItem& e, PanelEditor* editor,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pictureInfoSide"));
    QPointer<PanelEditor> ed(editor);
    // Without a picture item this stays null: no tab is checked and no slider appears, but the
    // tabs can still be clicked.
    const std::shared_ptr<const rj::dithers::DitherAlg> alg =
        e.pictureItem ? e.pictureItem->imageModel.ditherAlg : nullptr;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        ItemInfoBaseSide::buildTitleWithPadding(translate(QStringLiteral("Image")), this));
    col->addWidget(ItemInfoBaseSide::divider(this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(16);
    col->addLayout(body);

    auto* tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    const auto styleTabs = filterTabs();
    bool found = false;
    for (int i = 0; i < int(styleTabs.size()); ++i) {
        const auto& t = styleTabs[i];
        auto* b = new QToolButton(tabs);
        b->setObjectName(QStringLiteral("styleTab%1").arg(i));
        widgets::showText(b, "text", t.title);
        b->setCheckable(true);
        // Compares keys and not parameters, so a picture with an adjusted threshold still lights
        // its tab. At most one tab, the first match, is checked.
        const bool same = !found && alg && alg->key() == t.alg->key();
        found = found || same;
        b->setChecked(same);
        // The lambda holds its own shared pointer, because styleTabs is gone when the constructor
        // returns.
        connect(b, &QToolButton::clicked, this, [ed, a = t.alg] {
            if (ed) ed->upDataDitherOrParams(a);
        });
        tabRow->addWidget(b, 1);
    }
    body->addWidget(new widgets::FormItemContainer(
        {.title = translate(QStringLiteral("Style")), .child = tabs}, this));

    if (const auto p = currentDitherParams(alg.get())) {
        auto* slider = new FilterParamsSlider(
            *p,
            [ed, alg, p](double v) {
                if (!ed || !alg) return;
                // The element's algorithm is const and shared, so the new value goes into a clone
                // and reaches the element only through the editor.
                std::shared_ptr<rj::dithers::DitherAlg> copy = alg->clone();
                copy->setParams({p->copyWith(v)});
                ed->upDataDitherOrParams(copy);
            },
            this);
        body->addWidget(new widgets::FormItemContainer(
            {.title = translate(QStringLiteral("Threshold")), .child = slider}, this));
    }
    body->addWidget(ratioRow(e, editor, this));
}

}  // namespace qm::panels

#include "moc_picture_info_side.cpp"
